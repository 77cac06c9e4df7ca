// One file per frame, written in one go.
#include "QorCmd/FileSequenceWriter.h"

#include "Output/FileWriter.h"
#include "Result.h"
#include "Utils/IoUtils.h"

#include <utility>

namespace QorLib::Output {

// Builds the file name from pattern and frame number, then opens, writes and closes within one
// call.
FileSequenceWriter::FileSequenceWriter(std::string pattern) : m_pattern(std::move(pattern)) {}

void FileSequenceWriter::write(span<const std::uint8_t> bytes, std::uint64_t frame) const {
    FileWriter file(getFullSequencePath(m_pattern, frame));
    if (file.good())
        file.write(span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (file.good())
        file.close();
    // The steps above are skipped after a failure, so this one test reports whichever failed
    // first.
    if (!file.good())
        throw ErrorValue(file.lastError());
}

} // namespace QorLib::Output
