// Bit packing of raw photosite rows: the stand-in's own 12-bit, 12-bit reverse and 13-bit layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ZorvImageSdk::Transform::Pixel {

// How the photosites of one row are stored. Every row starts on a byte boundary and holds
// ceil(width * bits / 8) bytes.
// - Packed12: 12-bit samples in one little-endian bit stream (sample 0 in the low bits of byte 0).
// - Packed12Reverse: 12-bit samples in one big-endian bit stream (sample 0 in the high bits of byte 0).
// - Packed13: 13-bit samples in one little-endian bit stream.
// - Unpacked16: one 16-bit word per photosite in host byte order, the value in the low bits.
enum class RawPacking : uint8_t { Packed12, Packed12Reverse, Packed13, Unpacked16 };

uint32_t rawBitDepth(RawPacking packing) noexcept;
// Largest photosite value of the coding the packing belongs to (4095 or 8191).
uint16_t rawMaxValue(RawPacking packing) noexcept;
std::size_t rawRowBytes(RawPacking packing, uint32_t width) noexcept;

// The packing of an uncompressed essence coding and bit-packing text; empty for other codings.
std::optional<RawPacking> rawPackingFor(std::string_view essenceCoding, std::string_view bitPacking);

// One row: `src` holds rawRowBytes(packing, width) bytes, `dst` width samples. Unpacked words are
// copied as they are; whoever maps them to colour clamps values above the coding's maximum.
void unpackRawRow(RawPacking packing, const uint8_t* src, uint32_t width, uint16_t* dst) noexcept;
// The inverse, for fixtures: samples above the bit depth keep only their low bits.
void packRawRow(RawPacking packing, const uint16_t* src, uint32_t width, uint8_t* dst) noexcept;

} // namespace ZorvImageSdk::Transform::Pixel
