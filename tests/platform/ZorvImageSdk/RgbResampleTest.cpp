// Resampling of rgb float rows: exact copies at equal size, mirrored rows, and results that stay
// within the range of their source samples at any scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ZorvImageSdk/Transform/Pixel/RgbResample.h"

using namespace ZorvImageSdk::Transform::Pixel;

namespace {

std::vector<float> resample(const std::vector<float>& src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                            bool flip = false, bool flop = false) {
    std::vector<float> dst(std::size_t(dw) * dh * 3);
    const ConstRgbImage in{src.data(), std::size_t(sw) * 3, sw, sh};
    const RgbImage out{dst.data(), std::size_t(dw) * 3, dw, dh};
    for (uint32_t y = 0; y < dh; ++y)
        resampleRgbRow(in, out, y, flip, flop);
    return dst;
}

std::vector<float> noise(uint32_t w, uint32_t h) {
    std::vector<float> v(std::size_t(w) * h * 3);
    uint32_t state = 12345;
    for (float& f : v) {
        state = state * 1664525u + 1013904223u;
        f = float(state >> 8) / float(1u << 24) * 2.0f - 0.5f;
    }
    return v;
}

} // namespace

TEST(RgbResampleTest, EqualSizeCopiesAndMirrorsExactly) {
    const auto src = noise(5, 3);
    EXPECT_EQ(resample(src, 5, 3, 5, 3), src);
    const auto turned = resample(src, 5, 3, 5, 3, true, true);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(turned[(y * 5 + x) * 3 + c], src[((2 - y) * 5 + (4 - x)) * 3 + c]);
}

TEST(RgbResampleTest, AnyScaleStaysWithinTheSourceRange) {
    const auto src = noise(37, 21);
    const auto [low, high] = std::minmax_element(src.begin(), src.end());
    for (auto [dw, dh] : {std::pair{74u, 42u}, {16u, 9u}, {3u, 100u}, {1u, 1u}}) {
        const auto dst = resample(src, 37, 21, dw, dh);
        for (float v : dst) {
            ASSERT_GE(v, *low) << dw << "x" << dh;
            ASSERT_LE(v, *high) << dw << "x" << dh;
        }
    }
    const std::vector<float> flat(8 * 8 * 3, 0.25f);
    for (float v : resample(flat, 8, 8, 13, 5))
        EXPECT_FLOAT_EQ(v, 0.25f);
}
