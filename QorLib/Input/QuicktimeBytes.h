// Big-endian reads (QuickTime atoms, MXF partition packs) and the bounds checks of the QuickTime decoders.
#pragma once

#include "Result.h"
#include "Span.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace QorLib::Input {

inline std::uint16_t readBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t readBe32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint64_t readBe64(const std::uint8_t* p) {
    return (std::uint64_t(readBe32(p)) << 32) | readBe32(p + 4);
}

// Every fixed layout is checked against the content before a field is read: atom contents come
// straight from the file and may be shorter than their layout.
inline void requireContent(ByteSpan content, std::uint64_t end, std::string_view atomType) {
    if (content.size() < end)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime reader: '" << atomType << "' content too short ("
                                                                       << content.size() << " bytes, needs "
                                                                       << end << ").");
}

inline std::string readChars(ByteSpan content, std::size_t pos, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(content.data()) + pos, count);
}

} // namespace QorLib::Input
