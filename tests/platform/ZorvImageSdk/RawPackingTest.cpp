// Raw row packing: byte layouts of the three packings, round trips at odd widths, coding lookup.
#include <gtest/gtest.h>

#include <vector>

#include "ZorvImageSdk/Transform/Pixel/RawPacking.h"

using namespace ZorvImageSdk::Transform::Pixel;

TEST(RawPackingTest, PacksTwoSamplesIntoTheDocumentedBytes) {
    struct Case {
        RawPacking packing;
        std::vector<uint8_t> bytes;
    };
    // Samples 0xABC and 0x123 (and 0x1ABC, 0x0123 for 13 bits).
    const Case cases[] = {
        {RawPacking::Packed12, {0xBC, 0x3A, 0x12}},
        {RawPacking::Packed12Reverse, {0xAB, 0xC1, 0x23}},
        {RawPacking::Packed13, {0xBC, 0x7A, 0x24, 0x00}},
    };
    for (const auto& c : cases) {
        const std::vector<uint16_t> samples = c.packing == RawPacking::Packed13
                                                  ? std::vector<uint16_t>{0x1ABC, 0x0123}
                                                  : std::vector<uint16_t>{0xABC, 0x123};
        std::vector<uint8_t> packed(rawRowBytes(c.packing, 2));
        packRawRow(c.packing, samples.data(), 2, packed.data());
        EXPECT_EQ(packed, c.bytes) << rawBitDepth(c.packing);
        std::vector<uint16_t> back(2);
        unpackRawRow(c.packing, c.bytes.data(), 2, back.data());
        EXPECT_EQ(back, samples) << rawBitDepth(c.packing);
    }
}

TEST(RawPackingTest, RoundTripsEveryPackingAtOddWidths) {
    for (RawPacking packing :
         {RawPacking::Packed12, RawPacking::Packed12Reverse, RawPacking::Packed13, RawPacking::Unpacked16}) {
        for (uint32_t width : {1u, 7u, 64u, 4097u}) {
            std::vector<uint16_t> row(width);
            for (uint32_t x = 0; x < width; ++x)
                row[x] = uint16_t((x * 2654435761u >> 7) % (rawMaxValue(packing) + 1u));
            // One guard byte past the row catches a write past its end.
            std::vector<uint8_t> packed(rawRowBytes(packing, width) + 1, 0xEE);
            packRawRow(packing, row.data(), width, packed.data());
            EXPECT_EQ(packed.back(), 0xEE);
            std::vector<uint16_t> back(width);
            unpackRawRow(packing, packed.data(), width, back.data());
            EXPECT_EQ(back, row) << "bits " << rawBitDepth(packing) << " width " << width;
        }
    }
}

TEST(RawPackingTest, PackingFollowsTheCodingAndBitPackingTexts) {
    EXPECT_EQ(rawPackingFor("zorvraw_uncompressed_12bit", "packed"), RawPacking::Packed12);
    EXPECT_EQ(rawPackingFor("zorvraw_uncompressed_12bit_reverse", "packed"), RawPacking::Packed12Reverse);
    EXPECT_EQ(rawPackingFor("zorvraw_uncompressed_13bit", ""), RawPacking::Packed13);
    EXPECT_EQ(rawPackingFor("zorvraw_uncompressed_13bit", "unpacked_LSB_16bit"), RawPacking::Unpacked16);
    EXPECT_FALSE(rawPackingFor("zorvraw_compressed_12bit_hde", "packed"));
    EXPECT_EQ(rawMaxValue(RawPacking::Packed13), 8191);
    EXPECT_EQ(rawRowBytes(RawPacking::Packed13, 3), 5u);
}
