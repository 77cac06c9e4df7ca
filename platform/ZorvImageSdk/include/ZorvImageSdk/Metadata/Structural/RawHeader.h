// The 4096-byte header of a raw frame file (format version 3), its frame-line record, and the SDK's
// translation of the header into a raw picture-track element.
//
// The header is a packed little-endian file layout with fields at odd offsets, so it is kept as its
// bytes and every field is read and written by byte offset; no packed struct is ever overlaid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvRawMeta {

namespace detail {
// Offsets are fixed by the layout; one outside the record is a programming error, never a read.
inline void checkRange(std::size_t offset, std::size_t length, std::size_t size) {
    if (offset > size || length > size - offset)
        throw std::out_of_range("raw header field outside the record");
}
} // namespace detail

// A fixed-size little-endian byte record with typed access by offset.
template <std::size_t Size> struct LittleEndianRecord {
    static constexpr std::size_t size = Size;
    std::array<std::uint8_t, Size> bytes;

    // A new record has every byte 0xFF, the layout's mark of an unset field.
    LittleEndianRecord() { bytes.fill(0xFF); }

    std::span<const std::uint8_t> field(std::size_t offset, std::size_t length) const {
        detail::checkRange(offset, length, Size);
        return {bytes.data() + offset, length};
    }
    // True when every byte of the field is 0xFF.
    bool isUnset(std::size_t offset, std::size_t length) const {
        for (const std::uint8_t b : field(offset, length))
            if (b != 0xFF)
                return false;
        return true;
    }

    std::uint8_t u8(std::size_t offset) const { return field(offset, 1)[0]; }
    std::uint16_t u16(std::size_t offset) const { return static_cast<std::uint16_t>(unsignedAt(offset, 2)); }
    std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::uint32_t u32(std::size_t offset) const { return static_cast<std::uint32_t>(unsignedAt(offset, 4)); }
    std::uint64_t u64(std::size_t offset) const { return unsignedAt(offset, 8); }
    float f32(std::size_t offset) const {
        const std::uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    void setU8(std::size_t offset, std::uint8_t value) { setUnsigned(offset, 1, value); }
    void setU16(std::size_t offset, std::uint16_t value) { setUnsigned(offset, 2, value); }
    void setU32(std::size_t offset, std::uint32_t value) { setUnsigned(offset, 4, value); }
    void setF32(std::size_t offset, float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        setU32(offset, bits);
    }
    // Copies data into the field; a shorter text leaves the rest of the field as it was.
    void setBytes(std::size_t offset, std::span<const std::uint8_t> data) {
        detail::checkRange(offset, data.size(), Size);
        std::memcpy(bytes.data() + offset, data.data(), data.size());
    }

private:
    std::uint64_t unsignedAt(std::size_t offset, std::size_t width) const {
        const auto f = field(offset, width);
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = (value << 8) | f[i];
        return value;
    }
    void setUnsigned(std::size_t offset, std::size_t width, std::uint64_t value) {
        detail::checkRange(offset, width, Size);
        for (std::size_t i = 0; i < width; ++i)
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
};

// The frame-file header. Besides the fields the host reads, the SDK's translation below uses:
//   0x004 byte-order marker (0x78563412), 0x008 header size (4096), 0x00C version (3);
//   0x014, 0x018 u32 width and height of the recorded image (the stored image);
//   0x074 u32 exposure index; 0x0C8 u32 image reversal (bit 0 horizontal, bit 1 vertical);
//   0x078, 0x07C, 0x080, 0x084 u32 display rectangle x, y, width, height (unset: the whole image);
//   0x088 u32 picture coding (1 12-bit, 2 12-bit reversed, 3 13-bit; unset: 1);
//   0x08C u32 colour-filter layout (1 GRBG, 2 GBRG, 3 BGGR, 4 RGGB; unset: RGGB);
//   0x090 u32 image-processing generation (1 to 3; unset: 2);
//   0x140 u32 sensor type code (colorimetric data set); 0x1AC u32 first frame number.
struct ZorvFileHeaderV3 : LittleEndianRecord<4096> {};

// One frame-line rectangle as the header stores it (48 bytes).
struct FramelineRect : LittleEndianRecord<48> {
    static FramelineRect at(const ZorvFileHeaderV3& header, std::size_t offset) {
        FramelineRect rect;
        const auto source = header.field(offset, size);
        std::memcpy(rect.bytes.data(), source.data(), size);
        return rect;
    }
    std::uint32_t usage() const { return u32(0); }
    std::span<const std::uint8_t> name() const { return field(4, 32); }
    std::uint16_t left() const { return u16(36); }
    std::uint16_t top() const { return u16(38); }
    std::uint16_t width() const { return u16(40); }
    std::uint16_t height() const { return u16(42); }
};

} // namespace ZorvRawMeta

namespace ZorvImageSdk::Metadata::Structural {

// Makes a zorvRawPictureTrackDescriptor element from the header: geometry, colour space
// (GMX3/D65/Kurv3), coding, layout, colorimetric data set, generation with its texture child.
// Fails (out unchanged) for a header of another byte order, size or version, without image size,
// with a display rectangle outside the image, or with a code it does not know.
Result translateZorvRawPictureTrack(const ZorvRawMeta::ZorvFileHeaderV3& header,
                                    SharedPtr<IMetaElement>& out);

} // namespace ZorvImageSdk::Metadata::Structural
