// Decoding of the stand-in's own ZORVCORE intra frames at full, half or quarter size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorvImageSdk/Result.h"

namespace ZorvImageSdk::Transform::Pixel {

// A frame of 12-bit rgb code values, coded in two levels of a lossless 2 x 2 transform, so a half
// or quarter picture decodes without the finer levels (the proxy modes). The bitstream is ours:
// real camera ZORVCORE frames do not decode.
class ZorvCoreFrame {
public:
    // Checks the header and the row table against `size`; the data is not copied and must outlive
    // the frame. Fails with InvalidFormat and a text naming what is wrong.
    static Result parse(const uint8_t* data, std::size_t size, ZorvCoreFrame& out);

    uint32_t width() const noexcept { return width_; }
    uint32_t height() const noexcept { return height_; }
    // Size at a reduction of 0 (full), 1 (half) or 2 (quarter): the full size divided, rounded up.
    uint32_t width(unsigned reduction) const noexcept {
        return (width_ + (1u << reduction) - 1) >> reduction;
    }
    uint32_t height(unsigned reduction) const noexcept {
        return (height_ + (1u << reduction) - 1) >> reduction;
    }
    // Groups of rows that decode independently of each other: 4 >> reduction output rows each.
    uint32_t groupCount() const noexcept;

    // Decodes group `group` at `reduction` into interleaved 16-bit rgb rows of `out` (rows
    // `pitch` samples apart, width(reduction) x height(reduction); rows past the picture are not
    // written). Values are clamped to 0..4095. False when the group's coded rows are corrupt.
    bool decodeGroup(uint32_t group, unsigned reduction, uint16_t* out, std::size_t pitch) const noexcept;

private:
    const uint8_t* rowData(uint32_t index, std::size_t& size) const noexcept;
    bool decodeBandRow(uint32_t plane, uint32_t band, uint32_t row, uint32_t count,
                       int32_t* out) const noexcept;

    const uint8_t* table_ = nullptr;
    const uint8_t* data_ = nullptr;
    uint32_t width_ = 0, height_ = 0, paddedWidth_ = 0, paddedHeight_ = 0;
};

} // namespace ZorvImageSdk::Transform::Pixel
