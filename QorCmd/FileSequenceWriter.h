// Writes each frame of a numbered sequence as its own file, named from one pattern.
#pragma once

#include "Span.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace QorLib::Output {

class FileSequenceWriter {
public:
    // The pattern holds one frame-number conversion in its file name, such as "dir/frame%07d.bin".
    explicit FileSequenceWriter(std::string pattern);

    // Creates or truncates the frame's file, writes all bytes and closes it; nothing stays open.
    // A file that cannot be created or written raises FILE_IO_ERROR.
    void write(span<const std::uint8_t> bytes, std::uint64_t frame) const;

    std::string_view pattern() const { return m_pattern; }

private:
    std::string m_pattern;
};

} // namespace QorLib::Output
