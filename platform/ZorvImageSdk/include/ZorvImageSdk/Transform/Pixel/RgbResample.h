// Scaling and mirroring of interleaved rgb float pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZorvImageSdk::Transform::Pixel {

struct RgbImage {
    float* data;
    std::size_t pitch; // floats from one row to the next
    uint32_t width, height;
};

struct ConstRgbImage {
    const float* data;
    std::size_t pitch;
    uint32_t width, height;
};

// Row `row` of `dst` sampled from `src`: bilinear at pixel centres, so equal sizes copy exactly
// and the edges never read outside `src`. With `flip` the rows come bottom up, with `flop` each
// row comes right to left. The result never leaves the range of its source samples.
void resampleRgbRow(const ConstRgbImage& src, const RgbImage& dst, uint32_t row, bool flip,
                    bool flop) noexcept;

} // namespace ZorvImageSdk::Transform::Pixel
