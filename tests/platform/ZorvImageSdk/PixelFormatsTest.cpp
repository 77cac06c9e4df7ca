// Pixel formats: names and sizes, round trips through rgb float, clamping, video-range Y'CbCr.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ZorvImageSdk/Transform/Pixel/PixelFormats.h"

using namespace ZorvImageSdk::Transform::Pixel;

namespace {

std::vector<float> toRgb(PixelFormat format, const std::vector<uint8_t>& bytes, uint32_t w, uint32_t h) {
    std::vector<float> rgb(std::size_t(w) * h * 3);
    const PlanarView view{bytes.data(), w * pixelFormatBytes(format), w, h};
    for (uint32_t y = 0; y < h; ++y)
        rowToRgbFloat(format, view, y, rgb.data() + std::size_t(y) * w * 3);
    return rgb;
}

std::vector<uint8_t> fromRgb(PixelFormat format, const std::vector<float>& rgb, uint32_t w, uint32_t h) {
    const std::size_t pitch = w * pixelFormatBytes(format);
    std::vector<uint8_t> bytes(pitch * h);
    for (uint32_t y = 0; y < h; ++y)
        rowFromRgbFloat(format, rgb.data() + std::size_t(y) * w * 3, w, y, bytes.data() + y * pitch);
    return bytes;
}

} // namespace

TEST(PixelFormatsTest, TextsAndSizesMatchTheHostsTable) {
    EXPECT_STREQ(pixelFormatText(PixelFormat::RgbUShortInterleaved), "rgb/ushort/interleaved");
    EXPECT_STREQ(pixelFormatText(PixelFormat::AycbcrUShortInterleaved), "aycbcr/ushort/interleaved");
    EXPECT_EQ(pixelFormatFor("bayer/gbrg/ushort"), PixelFormat::BayerGbrgUShort);
    EXPECT_FALSE(pixelFormatFor("rgb/half"));
    EXPECT_EQ(pixelFormatBytes(PixelFormat::RgbaFloatInterleaved), 16u);
    EXPECT_EQ(pixelFormatBytes(PixelFormat::BayerRggbUShort), 2u);
    for (PixelFormat f : allPixelFormats)
        EXPECT_EQ(pixelFormatFor(pixelFormatText(f)), f);
}

TEST(PixelFormatsTest, ColourFormatsRoundTripAGreyRampAndColours) {
    // Grey survives every format (also monochrome and Bayer); colours every colour format.
    const uint32_t w = 6, h = 4;
    std::vector<float> grey(w * h * 3), colour(w * h * 3);
    for (uint32_t i = 0; i < w * h; ++i) {
        for (int c = 0; c < 3; ++c)
            grey[3 * i + c] = float(i) / float(w * h);
        colour[3 * i] = 0.9f;
        colour[3 * i + 1] = 0.2f + 0.01f * i;
        colour[3 * i + 2] = 0.4f;
    }
    for (PixelFormat f : allPixelFormats) {
        const bool keepsColour =
            f != PixelFormat::MonochromeUShort && f != PixelFormat::MonochromeFloat && !isBayer(f);
        const float tolerance = f == PixelFormat::AycbcrUShortInterleaved ? 1e-4f : 2e-5f;
        const auto back = toRgb(f, fromRgb(f, grey, w, h), w, h);
        // A Bayer picture of a ramp interpolates the ramp: the debayer tests check that.
        if (!isBayer(f)) {
            for (std::size_t i = 0; i < grey.size(); ++i)
                ASSERT_NEAR(back[i], grey[i], tolerance) << pixelFormatText(f) << " " << i;
        }
        if (keepsColour) {
            const auto c = toRgb(f, fromRgb(f, colour, w, h), w, h);
            for (std::size_t i = 0; i < colour.size(); ++i)
                ASSERT_NEAR(c[i], colour[i], tolerance) << pixelFormatText(f) << " " << i;
        }
    }
}

TEST(PixelFormatsTest, IntegerFormatsClampInsteadOfWrapping) {
    const std::vector<float> rgb = {1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN()};
    const auto bytes = fromRgb(PixelFormat::RgbUShortInterleaved, rgb, 1, 1);
    const auto* p = reinterpret_cast<const uint16_t*>(bytes.data());
    EXPECT_EQ(p[0], 65535);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    const auto rgba = fromRgb(PixelFormat::RgbaUShortInterleaved, {0.5f, 0.5f, 0.5f}, 1, 1);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(rgba.data())[3], 65535);
}

TEST(PixelFormatsTest, YCbCrUsesVideoRangeInAlphaLumaCbCrOrder) {
    // Black is the box fill pattern 0x808080800010FFFF but for the chroma's low bytes.
    const auto black = fromRgb(PixelFormat::AycbcrUShortInterleaved, {0.0f, 0.0f, 0.0f}, 1, 1);
    const auto* b = reinterpret_cast<const uint16_t*>(black.data());
    EXPECT_EQ(b[0], 0xFFFF);
    EXPECT_EQ(b[1], 0x1000);
    EXPECT_EQ(b[2], 0x8000);
    EXPECT_EQ(b[3], 0x8000);
    const auto white = fromRgb(PixelFormat::AycbcrUShortInterleaved, {1.0f, 1.0f, 1.0f}, 1, 1);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(white.data())[1], 60160);
    const auto red = toRgb(PixelFormat::AycbcrUShortInterleaved,
                           fromRgb(PixelFormat::AycbcrUShortInterleaved, {1.0f, 0.0f, 0.0f}, 1, 1), 1, 1);
    EXPECT_NEAR(red[0], 1.0f, 1e-4f);
    EXPECT_NEAR(red[1], 0.0f, 1e-4f);
}
