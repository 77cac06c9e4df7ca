// Raw development kernels: colour gains, code tables, binning and the bilinear debayer.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"

using namespace ZorvImageSdk::Transform::Pixel;

namespace {

// A mosaic whose photosites hold a fixed code per colour.
std::vector<uint16_t> flatMosaic(CfaLayout layout, uint32_t w, uint32_t h, std::array<uint16_t, 3> codes) {
    std::vector<uint16_t> m(std::size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            m[std::size_t(y) * w + x] = codes[cfaColour(layout, x, y)];
    return m;
}

std::vector<float> debayer(const std::vector<uint16_t>& m, uint32_t w, uint32_t h, CfaLayout layout,
                           const DevelopTables& t, bool quad = false, bool flop = false) {
    std::vector<float> rgb(std::size_t(w) * h * 3);
    const MosaicWindow window{m.data(), w, w, h, layout, 0, 0, w};
    for (uint32_t y = 0; y < h; ++y)
        debayerRow(window, t, y, quad, flop, rgb.data() + std::size_t(y) * w * 3);
    return rgb;
}

} // namespace

TEST(RawDevelopTest, FlatColourFieldDebayersToThatColourEverywhereForEveryLayout) {
    const DevelopTables tables(4095, {1, 1, 1}, EncodingCurve::Linear);
    for (CfaLayout layout : {CfaLayout::Rggb, CfaLayout::Grbg, CfaLayout::Gbrg, CfaLayout::Bggr}) {
        for (bool quad : {false, true}) {
            const uint32_t w = 7, h = 5; // odd sizes exercise the mirrored edges
            const auto rgb = debayer(flatMosaic(layout, w, h, {4095, 2047, 819}), w, h, layout, tables, quad);
            for (std::size_t i = 0; i < rgb.size(); i += 3) {
                ASSERT_NEAR(rgb[i], 1.0f, 1e-6f) << int(layout) << " pixel " << i / 3;
                ASSERT_NEAR(rgb[i + 1], 2047.0f / 4095.0f, 1e-6f);
                ASSERT_NEAR(rgb[i + 2], 0.2f, 1e-6f);
            }
        }
    }
}

TEST(RawDevelopTest, DebayerInterpolatesAHorizontalRampAndFlopsRows) {
    // Every photosite holds 100 * x: interpolated channels land on the same ramp.
    const uint32_t w = 8, h = 4;
    std::vector<uint16_t> m(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            m[y * w + x] = uint16_t(100 * x);
    const DevelopTables tables(4095, {1, 1, 1}, EncodingCurve::Linear);
    const auto rgb = debayer(m, w, h, CfaLayout::Rggb, tables);
    const auto flopped = debayer(m, w, h, CfaLayout::Rggb, tables, false, true);
    for (uint32_t x = 1; x + 1 < w; ++x)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(rgb[(w + x) * 3 + c] * 4095.0f, 100.0f * x, 1e-2f) << x << " " << c;
            EXPECT_EQ(flopped[(w + (w - 1 - x)) * 3 + c], rgb[(w + x) * 3 + c]);
        }
}

TEST(RawDevelopTest, TablesApplyGainsAndCurveAndClampCodesAboveTheMaximum) {
    const DevelopTables tables(4095, {2.0f, 1.0f, 0.5f}, EncodingCurve::Kurv4);
    EXPECT_FLOAT_EQ(tables.value(0, 4095), encodeCurve(EncodingCurve::Kurv4, 2.0f));
    EXPECT_FLOAT_EQ(tables.value(2, 4095), encodeCurve(EncodingCurve::Kurv4, 0.5f));
    EXPECT_FLOAT_EQ(tables.value(1, 65535), tables.value(1, 4095));
}

TEST(RawDevelopTest, WhiteBalanceAndExposureFollowTheColourModel) {
    const auto native = whiteBalanceGains(nativeColorTemperature, 0.0f);
    EXPECT_FLOAT_EQ(native[0], 1.0f);
    EXPECT_FLOAT_EQ(native[1], 1.0f);
    EXPECT_FLOAT_EQ(native[2], 1.0f);
    const auto tungsten = whiteBalanceGains(3200, 0.0f);
    EXPECT_LT(tungsten[0], 1.0f);
    EXPECT_GT(tungsten[2], 1.0f);
    EXPECT_LT(whiteBalanceGains(5600, 10.0f)[1], 1.0f);
    EXPECT_FLOAT_EQ(exposureGain(1600), 2.0f);
    EXPECT_GT(exposureGain(0), 0.0f);
}

TEST(RawDevelopTest, BinningAveragesSameColourPhotositesAndKeepsTheLayout) {
    const uint32_t w = 8, h = 8;
    std::vector<uint16_t> m = flatMosaic(CfaLayout::Grbg, w, h, {400, 200, 100});
    // Raise one red photosite of the first group: its binned red is the rounded mean of four.
    m[0 * w + 1] = 1000;
    std::vector<uint16_t> binned(binnedSize(w) * binnedSize(h));
    binBayerRows(m.data(), w, w, binned.data(), binnedSize(w), 0, binnedSize(h));
    EXPECT_EQ(binnedSize(w), 4u);
    EXPECT_EQ(binnedSize(10), 4u);
    EXPECT_EQ(binned[1], (1000 + 400 * 3 + 2) / 4);
    const std::array<uint16_t, 3> codes = {400, 200, 100};
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            if (x != 1 || y != 0) {
                EXPECT_EQ(binned[y * 4 + x], codes[cfaColour(CfaLayout::Grbg, x, y)]);
            }
        }
    }
}

TEST(RawDevelopTest, MappedMosaicDebayersExactlyLikeTheTableLookups) {
    const uint32_t w = 11, h = 9;
    std::vector<uint16_t> m(w * h);
    for (uint32_t i = 0; i < w * h; ++i)
        m[i] = uint16_t((i * 2654435761u >> 9) % 5000); // some above the maximum, which clamps
    const DevelopTables tables(4095, {1.3f, 1.0f, 0.7f}, EncodingCurve::Kurv3);
    for (CfaLayout layout : {CfaLayout::Rggb, CfaLayout::Grbg, CfaLayout::Gbrg, CfaLayout::Bggr}) {
        std::vector<float> mapped(w * h);
        for (uint32_t y = 0; y < h; ++y)
            mapMosaicRow(m.data() + y * w, w, y, layout, tables, mapped.data() + y * w);
        // A window off the left and top edges and one touching the right and bottom ones.
        for (auto [x0, y0, ow, rows] : {std::tuple{0u, 0u, 6u, 4u}, {3u, 5u, 8u, 4u}}) {
            const MosaicWindow byTable{m.data(), w, w, h, layout, x0, y0, ow};
            const MappedWindow byMap{mapped.data(), w, w, h, layout, x0, y0, ow};
            for (bool quad : {false, true})
                for (uint32_t r = 0; r < rows; ++r) {
                    std::vector<float> a(ow * 3), b(ow * 3);
                    debayerRow(byTable, tables, r, quad, true, a.data());
                    debayerRow(byMap, r, quad, true, b.data());
                    ASSERT_EQ(a, b) << int(layout) << " window " << x0 << "," << y0 << " row " << r
                                    << " quad " << quad;
                }
        }
    }
}
