// Lanczos scaler: band split, range clamping, alpha and degenerate sizes.
#include "Utils/Lanczos.h"
#include "Utils/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace QorLib;

namespace {

std::vector<argb> pattern(std::uint32_t w, std::uint32_t h) {
    std::vector<argb> image(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            auto& p = image[static_cast<std::size_t>(y) * w + x];
            p.a = 0xFFFF;
            p.r = static_cast<std::uint16_t>((x * 2971u + y * 613u) % 65536u);
            p.g = static_cast<std::uint16_t>(((x ^ y) * 257u) % 65536u);
            p.b = static_cast<std::uint16_t>((x * y * 31u) % 65536u);
        }
    }
    return image;
}

std::vector<argb> scale(const std::vector<argb>& src, std::uint32_t sw, std::uint32_t sh, std::uint32_t dw,
                        std::uint32_t dh) {
    std::vector<argb> dst(static_cast<std::size_t>(dw) * dh, argb{1, 1, 1, 1});
    scaleImage(reinterpret_cast<const std::uint8_t*>(src.data()), reinterpret_cast<std::uint8_t*>(dst.data()),
               sw, sh, dw, dh);
    return dst;
}

bool samePixels(const std::vector<argb>& a, const std::vector<argb>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(argb)) == 0;
}

} // namespace

TEST(LanczosTest, BandsGiveTheSameImageAsOneBand) {
    struct Case {
        std::uint32_t sw, sh, dw, dh;
    };
    for (const auto& c :
         std::vector<Case>{{64, 48, 29, 17}, {40, 30, 97, 61}, {50, 50, 7, 1}, {33, 9, 120, 2}}) {
        const auto src = pattern(c.sw, c.sh);
        std::vector<argb> single(static_cast<std::size_t>(c.dw) * c.dh);
        resizeLanczos(src.data(), single.data(), c.sw, c.sh, c.dw, c.dh, 0, static_cast<std::int32_t>(c.dh));
        EXPECT_TRUE(samePixels(scale(src, c.sw, c.sh, c.dw, c.dh), single)) << c.dw << "x" << c.dh;
    }
    EXPECT_GE(processThreadPool().max_concurrency(), 1);
}

TEST(LanczosTest, AlphaIsZeroAndNeverRead) {
    auto src = pattern(20, 12);
    const auto first = scale(src, 20, 12, 31, 9);
    for (auto& p : src)
        p.a = 0x1234;
    const auto second = scale(src, 20, 12, 31, 9);
    EXPECT_TRUE(samePixels(first, second));
    for (const auto& p : first)
        EXPECT_EQ(p.a, 0);
}

TEST(LanczosTest, FlatFieldStaysExact) {
    // Truncating S / W would turn many of these into 999.
    for (const std::uint16_t level : {std::uint16_t{1000}, std::uint16_t{65535}, std::uint16_t{0}}) {
        std::vector<argb> src(37 * 23, argb{0, level, level, level});
        for (const auto& p : scale(src, 37, 23, 80, 51)) {
            ASSERT_EQ(p.r, level);
            ASSERT_EQ(p.g, level);
            ASSERT_EQ(p.b, level);
        }
    }
}

TEST(LanczosTest, IdentitySizeKeepsPixels) {
    const auto src = pattern(17, 11);
    const auto out = scale(src, 17, 11, 17, 11);
    for (std::size_t i = 0; i < src.size(); ++i) {
        ASSERT_EQ(out[i].r, src[i].r) << i;
        ASSERT_EQ(out[i].g, src[i].g) << i;
        ASSERT_EQ(out[i].b, src[i].b) << i;
    }
}

TEST(LanczosTest, RingingAtHardEdgesIsClampedNotWrapped) {
    // Black left half, white right half, upscaled four times: the kernel overshoots on both sides.
    const std::uint32_t sw = 16, sh = 4;
    std::vector<argb> src(sw * sh);
    for (std::uint32_t y = 0; y < sh; ++y)
        for (std::uint32_t x = 0; x < sw; ++x)
            src[y * sw + x] = x < sw / 2 ? argb{0, 0, 0, 0} : argb{0, 65535, 65535, 65535};
    const std::uint32_t dw = sw * 4, dh = sh;
    const auto out = scale(src, sw, sh, dw, dh);
    bool sawClampLow = false, sawClampHigh = false;
    for (std::uint32_t y = 0; y < dh; ++y) {
        for (std::uint32_t x = 0; x < dw; ++x) {
            const auto r = out[y * dw + x].r;
            if (x < dw / 2 - 4) {
                EXPECT_LT(r, 4096) << x;
            } else if (x >= dw / 2 + 4) {
                EXPECT_GT(r, 61439) << x;
            }
            sawClampLow |= r == 0;
            sawClampHigh |= r == 65535;
        }
    }
    EXPECT_TRUE(sawClampLow);
    EXPECT_TRUE(sawClampHigh);
}

TEST(LanczosTest, DegenerateSizes) {
    // No source pixels: every destination pixel is zero.
    const auto empty = scale({}, 0, 0, 5, 3);
    for (const auto& p : empty)
        EXPECT_TRUE(p.a == 0 && p.r == 0 && p.g == 0 && p.b == 0);

    // A zero destination size writes nothing.
    const auto src = pattern(8, 8);
    std::vector<argb> canary(4, argb{7, 7, 7, 7});
    scaleImage(reinterpret_cast<const std::uint8_t*>(src.data()),
               reinterpret_cast<std::uint8_t*>(canary.data()), 8, 8, 0, 4);
    scaleImage(reinterpret_cast<const std::uint8_t*>(src.data()),
               reinterpret_cast<std::uint8_t*>(canary.data()), 8, 8, 4, 0);
    for (const auto& p : canary)
        EXPECT_EQ(p.r, 7);
}
