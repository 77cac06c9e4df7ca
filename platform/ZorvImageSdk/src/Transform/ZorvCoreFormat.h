// Layout of the stand-in's ZORVCORE frames, shared by the decoder and the fixture encoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZorvImageSdk::Transform::ZorvCoreFormat {

// Header (little-endian): "ZCR1", u16 version, u8 levels (2), u8 bit depth (12), u32 width,
// u32 height, u32 coded-row count N, u32 0; then N + 1 u32 row offsets from the start of the data
// that follows the table (the last one is the data's length); then the coded rows.
constexpr char magic[4] = {'Z', 'C', 'R', '1'};
constexpr uint16_t version = 1;
constexpr uint8_t levels = 2;
constexpr uint8_t bitDepth = 12;
constexpr uint16_t maxValue = 4095;
constexpr std::size_t headerSize = 24;
constexpr uint32_t maxSide = 32768;
// A coded row: one byte n (bits per value, at most 16), then the row's zig-zag values in n bits
// each, one little-endian bit stream.
constexpr unsigned maxBits = 16;

// The picture is padded to whole 4 x 4 groups; each colour plane is split twice by the lossless
// 2 x 2 S-transform. Per plane the bands come in this order, each row after row: LL2, HL2, LH2,
// HH2 (a quarter of the padded size), then HL1, LH1, HH1 (half the padded size).
constexpr uint32_t planes = 3;
constexpr uint32_t bandsPerPlane = 7;

inline uint32_t paddedSize(uint32_t size) noexcept {
    return (size + 3) / 4 * 4;
}

// Rows of all bands of one plane, for a padded height H: 4 bands of H/4 rows and 3 of H/2.
inline uint32_t rowsPerPlane(uint32_t paddedHeight) noexcept {
    return 4 * (paddedHeight / 4) + 3 * (paddedHeight / 2);
}

// Index of row `row` of band `band` (0..6 as above) of plane `plane` in the row table.
inline uint32_t rowIndex(uint32_t paddedHeight, uint32_t plane, uint32_t band, uint32_t row) noexcept {
    const uint32_t quarter = paddedHeight / 4, half = paddedHeight / 2;
    const uint32_t bandStart = band < 4 ? band * quarter : 4 * quarter + (band - 4) * half;
    return plane * rowsPerPlane(paddedHeight) + bandStart + row;
}

inline uint32_t zigzag(int32_t v) noexcept {
    return (uint32_t(v) << 1) ^ uint32_t(v >> 31);
}

inline int32_t unzigzag(uint32_t z) noexcept {
    return int32_t(z >> 1) ^ -int32_t(z & 1);
}

inline uint32_t readU32(const uint8_t* p) noexcept {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One 2 x 2 step of the S-transform: s = floor((a + b) / 2), d = a - b, and back.
inline void forwardPair(int32_t a, int32_t b, int32_t& s, int32_t& d) noexcept {
    s = (a + b) >> 1;
    d = a - b;
}

inline void inversePair(int32_t s, int32_t d, int32_t& a, int32_t& b) noexcept {
    a = s + ((d + 1) >> 1);
    b = a - d;
}

} // namespace ZorvImageSdk::Transform::ZorvCoreFormat
