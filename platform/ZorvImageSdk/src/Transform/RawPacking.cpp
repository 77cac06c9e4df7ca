// Raw row packing: the fast paths for 12-bit pairs and a general bit-stream loop for 13 bits.
#include "ZorvImageSdk/Transform/Pixel/RawPacking.h"

#include <cstring>

#include "ZorvImageSdk/Metadata/Structural.h"

namespace ZorvImageSdk::Transform::Pixel {

namespace {

namespace Coding = Metadata::Structural::PictureEssenceCoding;
namespace Packing = Metadata::Structural::BitPackingType;

// Two samples in three bytes, low bits first: BC 3A 12 (hex) gives ABC and 123.
void unpack12(const uint8_t* src, uint32_t width, uint16_t* dst) noexcept {
    uint32_t x = 0;
    for (; x + 1 < width; x += 2, src += 3) {
        dst[x] = uint16_t(src[0] | (src[1] & 0x0F) << 8);
        dst[x + 1] = uint16_t(src[1] >> 4 | src[2] << 4);
    }
    // An odd last sample takes two bytes, which is what rawRowBytes allows for: 5 samples are 60
    // bits, so 8 bytes.
    if (x < width)
        dst[x] = uint16_t(src[0] | (src[1] & 0x0F) << 8);
}

// The same pairs with high bits first: AB C1 23 (hex) gives ABC and 123.
void unpack12Reverse(const uint8_t* src, uint32_t width, uint16_t* dst) noexcept {
    uint32_t x = 0;
    for (; x + 1 < width; x += 2, src += 3) {
        dst[x] = uint16_t(src[0] << 4 | src[1] >> 4);
        dst[x + 1] = uint16_t((src[1] & 0x0F) << 8 | src[2]);
    }
    if (x < width)
        dst[x] = uint16_t(src[0] << 4 | src[1] >> 4);
}

// Samples follow each other without gaps, lowest bits first, so 8 of them fill 13 bytes. The
// buffer never holds more than 20 bits.
void unpack13(const uint8_t* src, uint32_t width, uint16_t* dst) noexcept {
    uint64_t bits = 0;
    unsigned count = 0;
    for (uint32_t x = 0; x < width; ++x) {
        // Fetches a byte only when a sample needs it, so reading ends with the row's last byte: 3
        // samples take 5 bytes.
        while (count < 13) {
            bits |= uint64_t(*src++) << count;
            count += 8;
        }
        dst[x] = uint16_t(bits & 0x1FFF);
        bits >>= 13;
        count -= 13;
    }
}

// Inverse of unpack12. The masks keep stray high bits of one sample from spilling into its
// neighbour.
void pack12(const uint16_t* src, uint32_t width, uint8_t* dst) noexcept {
    uint32_t x = 0;
    for (; x + 1 < width; x += 2, dst += 3) {
        const unsigned a = src[x] & 0xFFF, b = src[x + 1] & 0xFFF;
        dst[0] = uint8_t(a);
        dst[1] = uint8_t(a >> 8 | (b & 0x0F) << 4);
        dst[2] = uint8_t(b >> 4);
    }
    // The unused upper half of the last byte is written as zero.
    if (x < width) {
        const unsigned a = src[x] & 0xFFF;
        dst[0] = uint8_t(a);
        dst[1] = uint8_t(a >> 8);
    }
}

void pack12Reverse(const uint16_t* src, uint32_t width, uint8_t* dst) noexcept {
    uint32_t x = 0;
    for (; x + 1 < width; x += 2, dst += 3) {
        const unsigned a = src[x] & 0xFFF, b = src[x + 1] & 0xFFF;
        dst[0] = uint8_t(a >> 4);
        dst[1] = uint8_t((a & 0x0F) << 4 | b >> 8);
        dst[2] = uint8_t(b);
    }
    if (x < width) {
        const unsigned a = src[x] & 0xFFF;
        dst[0] = uint8_t(a >> 4);
        dst[1] = uint8_t((a & 0x0F) << 4);
    }
}

// Inverse of unpack13. At most 7 bits wait from the sample before, so the buffer stays within 20
// bits.
void pack13(const uint16_t* src, uint32_t width, uint8_t* dst) noexcept {
    uint64_t bits = 0;
    unsigned count = 0;
    for (uint32_t x = 0; x < width; ++x) {
        bits |= uint64_t(src[x] & 0x1FFF) << count;
        count += 13;
        while (count >= 8) {
            *dst++ = uint8_t(bits);
            bits >>= 8;
            count -= 8;
        }
    }
    // Writes the rest with zero bits on top. A single sample fills one byte and leaves 5 bits for
    // this one.
    if (count > 0)
        *dst = uint8_t(bits);
}

} // namespace

// Bits of storage per sample, not of picture data: unpacked words count as 16 although their
// samples use fewer.
uint32_t rawBitDepth(RawPacking packing) noexcept {
    switch (packing) {
    case RawPacking::Packed13:
        return 13;
    case RawPacking::Unpacked16:
        return 16;
    default:
        return 12;
    }
}

uint16_t rawMaxValue(RawPacking packing) noexcept {
    return packing == RawPacking::Packed13 ? 8191 : 4095;
}

// Rounds up to whole bytes and adds no other row padding. The product is formed in size_t so wide
// rows do not overflow 32 bits.
std::size_t rawRowBytes(RawPacking packing, uint32_t width) noexcept {
    return (std::size_t(width) * rawBitDepth(packing) + 7) / 8;
}

// The packing text matters only when it names 16-bit words; with any other text the coding alone
// decides. An unknown coding gives nullopt.
std::optional<RawPacking> rawPackingFor(std::string_view essenceCoding, std::string_view bitPacking) {
    const bool unpacked = bitPacking == Packing::unpacked_LSB_16bit();
    if (essenceCoding == Coding::zorvraw_uncompressed_12bit())
        return unpacked ? RawPacking::Unpacked16 : RawPacking::Packed12;
    if (essenceCoding == Coding::zorvraw_uncompressed_12bit_reverse())
        return unpacked ? RawPacking::Unpacked16 : RawPacking::Packed12Reverse;
    if (essenceCoding == Coding::zorvraw_uncompressed_13bit())
        return unpacked ? RawPacking::Unpacked16 : RawPacking::Packed13;
    return std::nullopt;
}

// src must hold rawRowBytes for this packing and width, and dst must hold width samples.
void unpackRawRow(RawPacking packing, const uint8_t* src, uint32_t width, uint16_t* dst) noexcept {
    switch (packing) {
    case RawPacking::Packed12:
        return unpack12(src, width, dst);
    case RawPacking::Packed12Reverse:
        return unpack12Reverse(src, width, dst);
    case RawPacking::Packed13:
        return unpack13(src, width, dst);
    case RawPacking::Unpacked16:
        // Copying bytes works for any alignment of src. The words are taken in the machine's own
        // byte order.
        std::memcpy(dst, src, std::size_t(width) * 2);
        return;
    }
}

// Inverse of unpackRawRow. The packed forms cut samples to 12 or 13 bits, while unpacked words are
// copied with all their bits.
void packRawRow(RawPacking packing, const uint16_t* src, uint32_t width, uint8_t* dst) noexcept {
    switch (packing) {
    case RawPacking::Packed12:
        return pack12(src, width, dst);
    case RawPacking::Packed12Reverse:
        return pack12Reverse(src, width, dst);
    case RawPacking::Packed13:
        return pack13(src, width, dst);
    case RawPacking::Unpacked16:
        std::memcpy(dst, src, std::size_t(width) * 2);
        return;
    }
}

} // namespace ZorvImageSdk::Transform::Pixel
