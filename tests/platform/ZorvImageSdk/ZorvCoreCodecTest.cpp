// ZORVCORE frames: lossless round trip, proxy sizes, padding, and refusal of damaged frames.
#include <gtest/gtest.h>

#include <vector>

#include "ZorvCoreEncoder.h"
#include "ZorvImageSdk/Transform/Pixel/ZorvCoreCodec.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Transform::Pixel;

namespace {

// Fills interleaved RGB with codes below 4096, the range of 12 bits. Each channel has its own
// formula, so swapped channels or rows show up: the pixel at (1, 1) is 48, 12, 0.
std::vector<uint16_t> testPicture(uint32_t w, uint32_t h) {
    std::vector<uint16_t> rgb(std::size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            auto* p = &rgb[(std::size_t(y) * w + x) * 3];
            p[0] = uint16_t((x * 37 + y * 11) % 4096);
            p[1] = uint16_t((x * y * 7 + 5) % 4096);
            p[2] = uint16_t(((x ^ y) * 131) % 4096);
        }
    return rgb;
}

// Decodes group after group into one shared picture. The start value 0xFFFF lies above the 12-bit
// range, so a sample that no group writes cannot pass for a decoded one.
std::vector<uint16_t> decodeAll(const ZorvCoreFrame& frame, unsigned reduction) {
    const uint32_t w = frame.width(reduction), h = frame.height(reduction);
    std::vector<uint16_t> out(std::size_t(w) * h * 3, 0xFFFF);
    // The stride is counted in 16-bit values, not in bytes: three for each pixel of the reduced
    // width.
    for (uint32_t g = 0; g < frame.groupCount(); ++g)
        EXPECT_TRUE(frame.decodeGroup(g, reduction, out.data(), std::size_t(w) * 3));
    return out;
}

} // namespace

TEST(ZorvCoreCodecTest, FullSizeDecodeIsLosslessAtOddSizes) {
    // 13 x 7 and 1 x 1 cannot be halved evenly, and 130 x 66 can be halved once but not twice, so
    // the edges of the coded picture need care.
    for (auto [w, h] : {std::pair{16u, 8u}, {13u, 7u}, {1u, 1u}, {130u, 66u}}) {
        const auto picture = testPicture(w, h);
        const auto bytes = Testing::encodeZorvCore(picture, w, h);
        ZorvCoreFrame frame;
        ASSERT_TRUE(ZorvCoreFrame::parse(bytes.data(), bytes.size(), frame)) << w << "x" << h;
        EXPECT_EQ(frame.width(), w);
        EXPECT_EQ(decodeAll(frame, 0), picture) << w << "x" << h;
    }
}

TEST(ZorvCoreCodecTest, ProxyReductionsGiveHalfAndQuarterPicturesOfBlockMeans) {
    // A picture flat within every 4 x 4 block reduces to exactly those block values.
    const uint32_t w = 16, h = 12;
    std::vector<uint16_t> rgb(w * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * w + x) * 3 + c] = uint16_t(100 * (x / 4) + 1000 * (y / 4) + c);
    const auto bytes = Testing::encodeZorvCore(rgb, w, h);
    ZorvCoreFrame frame;
    ASSERT_TRUE(ZorvCoreFrame::parse(bytes.data(), bytes.size(), frame));
    for (unsigned reduction : {1u, 2u}) {
        const uint32_t rw = frame.width(reduction), rh = frame.height(reduction);
        EXPECT_EQ(rw, w >> reduction);
        EXPECT_EQ(rh, h >> reduction);
        const auto out = decodeAll(frame, reduction);
        // A source block of 4 pixels covers 2 at half size and 1 at quarter size. At half size
        // column 5 lies in block 5 / 2 = 2, the same block as source column 10.
        const uint32_t block = 4 >> reduction;
        for (uint32_t y = 0; y < rh; ++y)
            for (uint32_t x = 0; x < rw; ++x)
                ASSERT_EQ(out[(y * rw + x) * 3 + 2], 100 * (x / block) + 1000 * (y / block) + 2) << reduction;
    }
    EXPECT_EQ(frame.width(2), 4u);
}

TEST(ZorvCoreCodecTest, PaddedConstantSizeFramesDecodeTheSame) {
    const auto picture = testPicture(20, 10);
    const auto plain = Testing::encodeZorvCore(picture, 20, 10);
    // The last argument is the total size wanted, not the number of bytes to add.
    const auto padded = Testing::encodeZorvCore(picture, 20, 10, plain.size() + 100);
    EXPECT_EQ(padded.size(), plain.size() + 100);
    ZorvCoreFrame frame;
    ASSERT_TRUE(ZorvCoreFrame::parse(padded.data(), padded.size(), frame));
    EXPECT_EQ(decodeAll(frame, 0), picture);
}

TEST(ZorvCoreCodecTest, DamagedFramesAreRefusedWithoutReadingPastThem) {
    const auto good = Testing::encodeZorvCore(testPicture(24, 16), 24, 16);
    // Header, then a row table of 3 planes x (4 bands x 4 rows + 3 bands x 8 rows) + 1 entries.
    const std::size_t firstRow = 24 + 4 * (3 * (4 * 4 + 3 * 8) + 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Tells which stage has to notice the damage: false means parse refuses the frame, true
        // means parse accepts it and decodeGroup must fail.
        bool parses;
    };
    // Changes one byte in a copy, so the cases do not affect each other.
    auto with = [&](std::size_t at, uint8_t value) {
        auto b = good;
        b[at] = value;
        return b;
    };
    // Cutting at 40 bytes leaves the header and only 4 of the 121 table entries. The out-of-order
    // case changes one byte in the entry with index 3. The last two cases leave the table intact
    // and damage only the coded row.
    std::vector<Case> cases = {
        {"empty", {}, false},
        {"magic", with(0, 'X'), false},
        {"huge width", with(11, 0x7F), false},
        {"truncated table", std::vector<uint8_t>(good.begin(), good.begin() + 40), false},
        {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 10), false},
        {"row table out of order", with(24 + 4 * 3 + 1, 0xFF), false},
        // The first coded row claims 16 bits per value: more than its bytes hold.
        {"row bit width", with(firstRow, 16), true},
        {"row bit width above 16", with(firstRow, 17), true},
    };
    for (const auto& c : cases) {
        ZorvCoreFrame frame;
        const Result parsed = ZorvCoreFrame::parse(c.bytes.data(), c.bytes.size(), frame);
        ASSERT_EQ(bool(parsed), c.parses) << c.what;
        // A refused frame is not decoded further; only its error code is checked.
        if (!parsed) {
            EXPECT_EQ(parsed.code(), Result::InvalidFormat) << c.what;
            continue;
        }
        std::vector<uint16_t> out(24 * 16 * 3);
        // Group 0 contains the first coded row, which is the damaged one, so decoding this single
        // group is enough.
        EXPECT_FALSE(frame.decodeGroup(0, 0, out.data(), 24 * 3)) << c.what;
    }
}
