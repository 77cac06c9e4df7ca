// One file read per frame; nothing is kept open between frames.
#include "QorCmd/FileSequenceReader.h"

#include "Input/FileReader.h"
#include "Result.h"
#include "Utils/IoUtils.h"

#include <filesystem>
#include <utility>

namespace QorLib::Input {

// Maps a frame number to a file name through the pattern and opens that file anew for each read,
// while the range found here at construction is not refreshed when files come or go.
FileSequenceReader::FileSequenceReader(std::string pattern) : m_pattern(std::move(pattern)) {
    std::tie(m_firstNumber, m_fileCount) = getFileSequenceRange(m_pattern);
}

void FileSequenceReader::read(std::uint64_t frame, span<std::uint8_t> buffer) const {
    // The number is used as given; m_firstNumber is not added.
    FileReader file(getFullSequencePath(m_pattern, frame));
    if (!file.good())
        throw ErrorValue(file.lastError());
    file.read(span<char>(reinterpret_cast<char*>(buffer.data()), buffer.size()));
    // End of file passes here so that the count below reports a short file.
    if (!file.good() && !file.eof())
        throw ErrorValue(file.lastError());
    if (file.gcount() < buffer.size())
        QORLIB_THROW(ErrorCode::INVALID_STATE, "File too small for data");
}

std::uint64_t FileSequenceReader::size(std::uint64_t frame) const {
    return std::filesystem::file_size(getFullSequencePath(m_pattern, frame));
}

} // namespace QorLib::Input
