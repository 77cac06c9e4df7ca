// Layout of our HDE bitstream, shared by the decoder and the fixture encoder (see README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace CodexHde::Format {

constexpr char magic[4] = {'H', 'D', 'E', 'B'};
constexpr std::uint16_t version = 1;
constexpr std::size_t headerSize = 24;
constexpr std::uint32_t nativeTypeCount = 3;
// Output image types are the native coding plus this base, so that 0 is never a valid type.
constexpr std::uint32_t outputTypeBase = 16;
constexpr unsigned riceParameterBits = 4;
// A quotient this long is an escape: the stored value follows in rawValueBits bits.
constexpr unsigned escapeQuotient = 24;
constexpr unsigned rawValueBits = 16;

inline std::uint16_t maxValue(std::uint32_t nativeType) {
    return nativeType == 2 ? 8191 : 4095;
}

inline bool isReverse(std::uint32_t nativeType) {
    return nativeType == 1;
}

// Prediction of a sample from its decoded neighbours: the same Bayer colour two to the left, else
// the sample above within the band, else 0. Bands never look outside themselves, so any job can
// decode any band.
inline std::uint16_t predict(const std::uint16_t* row, const std::uint16_t* above, std::uint32_t x) {
    if (x >= 2) {
        return row[x - 2];
    }
    return above ? above[x] : 0;
}

inline std::uint32_t readU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint16_t readU16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace CodexHde::Format
