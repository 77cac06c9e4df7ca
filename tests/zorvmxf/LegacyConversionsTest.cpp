// Conversions between the maker's legacy forms and RDD 55: colour spaces, 3D LUT items, the look note, the
// aspect ratio and the Bayer pattern.
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mxftest;

TEST(LegacyConversions, ColourSpaceIndexRoundTrips)
{
    initLibrary();
    for (uint32_t index : {0u, 1u, 2u, 6u, 7u, 0x30323032u}) {
        zorvmxf_color_encoding_t e{};
        ASSERT_EQ(zorvmxf_color_space_index_to_color_encoding(index, &e), 0);
        uint32_t back = 99;
        ASSERT_EQ(zorvmxf_color_encoding_to_color_space_index(&e, &back), 0);
        EXPECT_EQ(back, index);
    }
    zorvmxf_color_encoding_t fallback{}, kurv{};
    zorvmxf_color_space_index_to_color_encoding(42, &fallback);
    zorvmxf_color_space_index_to_color_encoding(2, &kurv);
    EXPECT_EQ(std::memcmp(&fallback, &kurv, sizeof kurv), 0);
}

TEST(LegacyConversions, ColourSpaceNamesMatchWholeNamesOnly)
{
    initLibrary();
    struct Case {
        const char* name;
        int32_t code;
    } cases[] = {{"com.apple.proapps.colorspace.rec2100.d65.pq", 0}, {"dci.p3.gamma26", 0}, {"rec1886", 0},
                 {"", -9},                                            {"rec2100", -9},        {"rec1886x", -9}};
    for (const Case& c : cases) {
        zorvmxf_color_encoding_t e{};
        EXPECT_EQ(zorvmxf_color_space_name_to_color_encoding(c.name, std::strlen(c.name), &e), c.code) << c.name;
    }
    zorvmxf_color_encoding_t e{};
    ASSERT_EQ(zorvmxf_color_space_name_to_color_encoding("p3.d60.gamma26", 14, &e), 0);
    char name[64];
    uint32_t length = 0;
    ASSERT_EQ(zorvmxf_color_encoding_to_color_space_name(&e, name, &length), 0);
    EXPECT_EQ(std::string(name, length), "com.apple.proapps.colorspace.p3.d60.gamma26");
}

TEST(LegacyConversions, LutItemRoundTripAndBounds)
{
    initLibrary();
    const std::string space = "rec1886";
    const uint16_t n = 2;
    std::vector<uint8_t> item((space.size() + 31) / 4 * 4 + n * n * n * 6, 0);
    item[12] = 0;
    item[15] = 7; // scaling factor 7
    item[24] = 0;
    item[25] = n;
    item[27] = static_cast<uint8_t>(space.size());
    std::memcpy(item.data() + 28, space.data(), space.size());
    const uint32_t offset = zorvmxf_zorv_lut_data_offset_get(item.data());
    for (uint32_t i = 0; i < n * n * n * 3; ++i) {
        item[offset + 2 * i] = static_cast<uint8_t>(i >> 8);
        item[offset + 2 * i + 1] = static_cast<uint8_t>(i * 3);
    }
    zorvmxf_color_encoding_t source{};
    zorvmxf_color_space_index_to_color_encoding(2, &source);
    std::vector<uint8_t> data(n * n * n * 6);
    zorvmxf_3d_lut_t lut{};
    lut.lut_3d_data = {static_cast<uint32_t>(data.size()), data.data()};
    ASSERT_EQ(zorvmxf_lut3d_legacy_to_rdd55(item.data(), item.size(), 3, &source, &lut), 0);
    EXPECT_EQ(lut.scaling_factor, 7u);
    EXPECT_EQ(lut.mesh_points_per_channel, n);
    EXPECT_EQ(lut.identifier_present, 1);
    EXPECT_EQ(data[1 * 2], static_cast<uint8_t>(3)); // little-endian now
    // The legacy item is written with the prefixed colour-space name, so its data starts later.
    std::vector<uint8_t> back(128 + n * n * n * 6, 0);
    uint32_t index = 0;
    ASSERT_EQ(zorvmxf_lut3d_rdd55_to_legacy(&lut, &index, back.data(), back.size()), 0);
    EXPECT_EQ(index, 3u);
    const uint32_t backOffset = zorvmxf_zorv_lut_data_offset_get(back.data());
    EXPECT_EQ(std::memcmp(back.data() + backOffset, item.data() + offset, n * n * n * 6), 0);
    EXPECT_EQ(zorvmxf_lut3d_rdd55_to_legacy(&lut, &index, back.data(), 40), -12);

    // An item too short for its mesh, or a mesh beyond the limit, is refused before anything is read.
    EXPECT_EQ(zorvmxf_lut3d_legacy_to_rdd55(item.data(), item.size() - 1, 0, &source, &lut), -9);
    item[24] = 0xFF;
    item[25] = 0xFF;
    EXPECT_EQ(zorvmxf_lut3d_legacy_to_rdd55(item.data(), item.size(), 0, &source, &lut), -9);
}

TEST(LegacyConversions, LookNoteAndAspectRatio)
{
    initLibrary();
    std::vector<uint8_t> info(76 + 5, 0);
    info[75] = 5;
    std::memcpy(info.data() + 76, "hello", 5);
    zorvmxf_color_processing_t cp{};
    ASSERT_EQ(zorvmxf_look_file_information_to_rdd55(info.data(), info.size(), &cp), 0);
    EXPECT_EQ(cp.look_note_present, 1);
    std::vector<uint8_t> out(100, 0);
    EXPECT_EQ(zorvmxf_rdd55_to_look_file_information(&cp, out.data(), out.size()), 81);
    EXPECT_EQ(std::memcmp(out.data() + 76, "hello", 5), 0);
    EXPECT_EQ(zorvmxf_look_file_information_to_rdd55(info.data(), 40, &cp), -9);
    // A note length beyond the item takes only the bytes that are there.
    info[75] = 200;
    ASSERT_EQ(zorvmxf_look_file_information_to_rdd55(info.data(), info.size(), &cp), 0);
    EXPECT_EQ(cp.look_note.length, 10u);

    uint8_t header[4096] = {};
    const float aspect = 1.0f;
    std::memcpy(header + 196, &aspect, 4);
    header[44] = 0x80; // 1920
    header[45] = 0x07;
    header[48] = 0x38; // 1080
    header[49] = 0x04;
    zorvmxf_rational r{};
    ASSERT_EQ(zorvmxf_aspect_ratio_from_4k_legacy(header, &r), 0);
    EXPECT_EQ(r.num, 16);
    EXPECT_EQ(r.den, 9u);
    std::memset(header + 44, 0, 8);
    EXPECT_EQ(zorvmxf_aspect_ratio_from_4k_legacy(header, &r), -9);
}

TEST(LegacyConversions, BayerPatternCodes)
{
    initLibrary();
    uint8_t label[16];
    zorvmxf_metadata_convert_bayer_pattern_to_cfa_layout(0x4d4f4e4f, label); // "MONO"
    uint32_t code = 0;
    ASSERT_EQ(zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(label, &code), 0);
    EXPECT_EQ(code, 0x4d4f4e4fu);
    zorvmxf_metadata_convert_bayer_pattern_to_cfa_layout(0x12345678, label);
    ASSERT_EQ(zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(label, &code), 0);
    EXPECT_EQ(code, 0x42474752u); // "BGGR", the default
    const uint8_t other[16] = {};
    EXPECT_EQ(zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(other, &code), -9);
}
