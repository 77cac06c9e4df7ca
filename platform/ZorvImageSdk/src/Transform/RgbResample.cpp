// Bilinear resampling of rgb float rows, with optional vertical and horizontal mirroring.
#include "ZorvImageSdk/Transform/Pixel/RgbResample.h"

#include <algorithm>
#include <cmath>

namespace ZorvImageSdk::Transform::Pixel {

namespace {

// Computes one output row of a scaled rgb picture from at most two source rows. resampleRgbRow
// asks tapFor once for the vertical position and then once per output pixel for the horizontal
// one, and a Tap carries the two source indices with the weight of the second. Mirroring changes
// only which position is looked up, so output is still written in order from the start of the row.
// Rows share no state and can be computed in any order.
struct Tap {
    uint32_t i0, i1;
    float f;
};

// `scale` is srcSize / dstSize.
inline Tap tapFor(uint32_t i, uint32_t dstSize, uint32_t srcSize, double scale) noexcept {
    // Equal sizes map straight across with weight 0, which lets the row copy below recognise an
    // unscaled height.
    if (dstSize == srcSize)
        return {i, i, 0.0f};
    // Pixel centres are aligned, not edges: going from 4 to 2 pixels the scale is 2, so output 0
    // lands at 0.5 and blends sources 0 and 1 equally.
    const double pos = (double(i) + 0.5) * scale - 0.5;
    // Enlarging 2 pixels to 4 puts output 0 at -0.25, so positions outside the source are held at
    // its edge pixels.
    const double clamped = std::clamp(pos, 0.0, double(srcSize - 1));
    const auto i0 = uint32_t(clamped);
    // At the last source pixel both indices are the same, so nothing past the row is read.
    const uint32_t i1 = std::min(i0 + 1, srcSize - 1);
    return {i0, i1, float(clamped - double(i0))};
}

} // namespace

void resampleRgbRow(const ConstRgbImage& src, const RgbImage& dst, uint32_t row, bool flip,
                    bool flop) noexcept {
    const uint32_t y = flip ? dst.height - 1 - row : row;
    const Tap ty = tapFor(y, dst.height, src.height, double(src.height) / double(dst.height));
    const double scaleX = double(src.width) / double(dst.width);
    const float* a = src.data + std::size_t(ty.i0) * src.pitch;
    const float* b = src.data + std::size_t(ty.i1) * src.pitch;
    float* out = dst.data + std::size_t(row) * dst.pitch;

    // A plain copy is exact only if no blending or mirroring is left to do in either direction;
    // with ty.f at 0 row b has no influence.
    if (dst.width == src.width && ty.f == 0.0f && !flop) {
        std::copy(a, a + 3 * std::size_t(src.width), out);
        return;
    }
    for (uint32_t i = 0; i < dst.width; ++i) {
        const uint32_t x = flop ? dst.width - 1 - i : i;
        const Tap tx = tapFor(x, dst.width, src.width, scaleX);
        const float* a0 = a + 3 * std::size_t(tx.i0);
        const float* a1 = a + 3 * std::size_t(tx.i1);
        const float* b0 = b + 3 * std::size_t(tx.i0);
        const float* b1 = b + 3 * std::size_t(tx.i1);
        for (int c = 0; c < 3; ++c) {
            const float top = a0[c] + (a1[c] - a0[c]) * tx.f;
            const float bottom = b0[c] + (b1[c] - b0[c]) * tx.f;
            out[3 * std::size_t(i) + c] = top + (bottom - top) * ty.f;
        }
    }
}

} // namespace ZorvImageSdk::Transform::Pixel
