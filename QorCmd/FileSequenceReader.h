// Reads the frames of one numbered file sequence, one file per frame.
#pragma once

#include "Span.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace QorLib::Input {

class FileSequenceReader {
public:
    // Learns the file count once; a sequence with gaps raises INVALID_STATE.
    explicit FileSequenceReader(std::string pattern);

    // Fills the buffer from the start of frame n's file: FILE_IO_ERROR when it cannot be opened or
    // read, INVALID_STATE "File too small for data" when it holds fewer bytes than the buffer.
    void read(std::uint64_t frame, span<std::uint8_t> buffer) const;
    // Size in bytes of frame n's file; a missing file raises the filesystem error.
    std::uint64_t size(std::uint64_t frame) const;

    std::uint64_t fileCount() const { return m_fileCount; }
    std::uint64_t firstNumber() const { return m_firstNumber; }
    std::string_view pattern() const { return m_pattern; }

private:
    std::string m_pattern;
    std::uint64_t m_firstNumber = 0;
    std::uint64_t m_fileCount = 0;
};

} // namespace QorLib::Input
