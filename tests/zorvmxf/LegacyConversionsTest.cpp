// Conversions between the maker's legacy forms and RDD 55: colour spaces, 3D LUT items, the look note, the
// aspect ratio and the Bayer pattern.
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mxftest;

TEST(LegacyConversions, ColourSpaceIndexRoundTrips) {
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

TEST(LegacyConversions, ColourSpaceNamesMatchWholeNamesOnly) {
    initLibrary();
    struct Case {
        const char* name;
        int32_t code;
    } cases[] = {{"com.apple.proapps.colorspace.rec2100.d65.pq", 0},
                 {"dci.p3.gamma26", 0},
                 {"rec1886", 0},
                 {"", -9},
                 {"rec2100", -9},
                 {"rec1886x", -9}};
    for (const Case& c : cases) {
        zorvmxf_color_encoding_t e{};
        EXPECT_EQ(zorvmxf_color_space_name_to_color_encoding(c.name, std::strlen(c.name), &e), c.code)
            << c.name;
    }
    zorvmxf_color_encoding_t e{};
    ASSERT_EQ(zorvmxf_color_space_name_to_color_encoding("p3.d60.gamma26", 14, &e), 0);
    char name[64];
    uint32_t length = 0;
    ASSERT_EQ(zorvmxf_color_encoding_to_color_space_name(&e, name, &length), 0);
    EXPECT_EQ(std::string(name, length), "com.apple.proapps.colorspace.p3.d60.gamma26");
}

TEST(LegacyConversions, LutItemRoundTripAndBounds) {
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
    EXPECT_EQ(zorvmxf_lut3d_legacy_to_rdd55(item.data(), item.size() - 1, 0, &source, &lut),
              ZORVMXF_ERR_INVALID);
    item[24] = 0xFF;
    item[25] = 0xFF;
    EXPECT_EQ(zorvmxf_lut3d_legacy_to_rdd55(item.data(), item.size(), 0, &source, &lut), ZORVMXF_ERR_INVALID);
}

TEST(LegacyConversions, LookNoteAndAspectRatio) {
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
    EXPECT_EQ(zorvmxf_look_file_information_to_rdd55(info.data(), 40, &cp), ZORVMXF_ERR_INVALID);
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
    EXPECT_EQ(zorvmxf_aspect_ratio_from_4k_legacy(header, &r), ZORVMXF_ERR_INVALID);
}

TEST(LegacyConversions, BayerPatternCodes) {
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
    EXPECT_EQ(zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(other, &code), ZORVMXF_ERR_INVALID);
}

namespace {

void putLe32(std::vector<uint8_t>& h, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        h[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t le32(const std::vector<uint8_t>& h, size_t at) {
    return uint32_t(h[at]) | (uint32_t(h[at + 1]) << 8) | (uint32_t(h[at + 2]) << 16) |
           (uint32_t(h[at + 3]) << 24);
}

std::vector<uint8_t> header4k(uint32_t cameraType) {
    std::vector<uint8_t> h(4096, 0);
    std::memcpy(h.data(), "ZORV", 4);
    putLe32(h, 4, 0x78563412);
    putLe32(h, 12, 3);
    putLe32(h, 308, 0xFFFFFFFF);
    putLe32(h, 356, cameraType);
    return h;
}

// A descriptor with its three sub-descriptor records attached.
struct Descriptor {
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
    zorvmxf_picture_essence_descriptor_t d{};
    Descriptor() {
        d.image_essence_processing_subdescriptor = &processing;
        d.texture_processing_subdescriptor = &texture;
        d.clip_subdescriptor = &clip;
    }
};

bool labelIs(const uint8_t* label, const char* name) {
    uint8_t ul[16];
    return zorvmxf_ul_from_item_name_get(ul, name) == 0 && std::memcmp(ul, label, 16) == 0;
}

std::string ascii(const zorvmxf_utf16_string_t& s) {
    char out[300] = {};
    zorvmxf_utf16_to_cstr_ascii(&s, out, sizeof out);
    return out;
}

} // namespace

TEST(LegacyConversions, CameraHeaderToDescriptorAndBack) {
    initLibrary();
    struct Case {
        uint32_t type;
        const char* sensor;
        const char* dataSet;
        const char* generation;
        uint32_t backType; // what the descriptor converts back to
    } cases[] = {
        {2, "SENVA III", "Colorimetric Data Set S3RevC", "Image Processing Generation 1", 2},
        {3, "SENVA III S3Z", "Colorimetric Data Set S3Z", "Image Processing Generation 2", 3},
        {4, "SENVA III", "Colorimetric Data Set S3RevC-FSND", "Image Processing Generation 2", 5},
        {9, "SENVA III S2Z", "Colorimetric Data Set S2Z-FSND", "Image Processing Generation 2", 9},
        {10, "SENVA IV 4:3", "Colorimetric Data Set S4-FSND", "Image Processing Generation 3", 10},
        {11, "SENVA III S3Z", "Colorimetric Data Set Camera Specific", "Image Processing Generation 3", 11},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> h = header4k(c.type);
        putLe32(h, 44, 2880);
        putLe32(h, 48, 2160);
        float aspect = 2.0f;
        std::memcpy(&h[196], &aspect, 4);
        putLe32(h, 200, 8); // flip
        putLe32(h, 60, 0x10000 + 4096);
        putLe32(h, 112, 5);
        Descriptor x;
        ASSERT_EQ(zorvmxf_4k_to_rdd55_descriptor(h.data(), 0, &x.d), 0) << c.type;
        EXPECT_EQ(ascii(x.clip.sensor_characteristics.sensor_name), c.sensor) << c.type;
        EXPECT_TRUE(labelIs(x.processing.colorimetric_data_set_identifier, c.dataSet)) << c.type;
        EXPECT_TRUE(labelIs(x.processing.image_processing_model, c.generation)) << c.type;
        EXPECT_TRUE(
            labelIs(x.processing.subdescriptor_ul, "ZORVRAW Picture Essence Processing SubDescriptor"));
        EXPECT_TRUE(labelIs(x.clip.color_processing.scene_color_encoding.transfer_function,
                            c.type >= 10 ? "ZORV Kurv4" : "ZORV Kurv3"));
        EXPECT_EQ(x.clip.image_checksum_type_present, 1); // raw essence without a checksum type gets type 1
        EXPECT_EQ(x.clip.image_checksum_type, 1);
        EXPECT_EQ(x.clip.sensor_characteristics.acquisition_rectangle.width, 4096); // low 16 bits only
        EXPECT_EQ(x.clip.color_processing.white_balance_applied, 1);
        EXPECT_EQ(x.processing.flip, 1);
        EXPECT_EQ(x.processing.flop, 0);

        x.d.display_width = 2880;
        x.d.display_height = 2160;
        x.d.aspect_ratio = {8, 3};
        std::vector<uint8_t> back(4096, 0);
        ASSERT_EQ(zorvmxf_rdd55_descriptor_to_4k(&x.d, back.data()), 0) << c.type;
        EXPECT_EQ(std::memcmp(back.data(), "ZORV", 4), 0);
        EXPECT_EQ(le32(back, 356), c.backType);
        EXPECT_EQ(le32(back, 60), 4096u);
        EXPECT_EQ(le32(back, 44), 2880u);
        EXPECT_EQ(le32(back, 200), 8u);
        float backAspect;
        std::memcpy(&backAspect, &back[196], 4);
        EXPECT_FLOAT_EQ(backAspect, 2.0f);
    }
}

TEST(LegacyConversions, CameraHeaderRefusals) {
    initLibrary();
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {{"version", 12, 2},
                 {"byte order", 4, 0x12345678},
                 {"magic", 0, 0x58524f5a},
                 {"camera type 6", 356, 6},
                 {"camera type 12", 356, 12}};
    for (const Case& c : cases) {
        std::vector<uint8_t> h = header4k(2);
        putLe32(h, c.at, c.value);
        Descriptor x;
        EXPECT_EQ(zorvmxf_4k_to_rdd55_descriptor(h.data(), 0, &x.d), -9) << c.name;
    }
    // ProRes keeps the checksum type of the header and takes the generic processing label.
    std::vector<uint8_t> h = header4k(10);
    putLe32(h, 308, 0x102);
    putLe32(h, 2520, 2);
    Descriptor x;
    ASSERT_EQ(zorvmxf_4k_to_rdd55_descriptor(h.data(), 1, &x.d), 0);
    EXPECT_TRUE(labelIs(x.processing.subdescriptor_ul, "Picture Essence Processing SubDescriptor"));
    EXPECT_EQ(x.clip.image_checksum_type, 2);
    EXPECT_TRUE(labelIs(x.texture.subdescriptor_ul, "Texture Gen2 Processing SubDescriptor"));
    EXPECT_EQ(x.texture.texture_applied, 1);

    // Sensors the legacy header has no camera type for.
    zorvmxf_cstr_ascii_to_utf16("OTHER", &x.clip.sensor_characteristics.sensor_name);
    std::vector<uint8_t> back(4096, 0);
    EXPECT_EQ(zorvmxf_rdd55_descriptor_to_4k(&x.d, back.data()), ZORVMXF_ERR_INVALID);
    zorvmxf_cstr_ascii_to_utf16("SENVA III", &x.clip.sensor_characteristics.sensor_name);
    EXPECT_EQ(zorvmxf_rdd55_descriptor_to_4k(&x.d, back.data()),
              ZORVMXF_ERR_INVALID); // S4-FSND is no SENVA III data set
}

TEST(LegacyConversions, ClipAndReelNameForms) {
    std::vector<uint8_t> h(4096, 0);
    h[1712] = 0xFF;
    h[1723] = 0xFF;
    EXPECT_EQ(zorvmxf_4k_camera_clip_name_ptr(h.data()), h.data() + 1688);
    EXPECT_EQ(zorvmxf_4k_camera_clip_name_size(h.data()), 24u);
    EXPECT_EQ(zorvmxf_4k_reel_name_ptr(h.data()), h.data() + 1272);
    EXPECT_EQ(zorvmxf_4k_reel_name_size(h.data()), 8u);
    h[1712] = 'R';
    h[1723] = 'C';
    EXPECT_EQ(zorvmxf_4k_camera_clip_name_ptr(h.data()), h.data() + 1723);
    EXPECT_EQ(zorvmxf_4k_camera_clip_name_size(h.data()), 34u);
    EXPECT_EQ(zorvmxf_4k_reel_name_ptr(h.data()), h.data() + 1712);
    EXPECT_EQ(zorvmxf_4k_reel_name_size(h.data()), 11u);
}

TEST(LegacyConversions, MediumTextsDesignAndFrameLines) {
    initLibrary();
    char type[32], maker[32];
    struct Case {
        const char* text;
        const char* type;
        const char* maker;
    } cases[] = {{"CODEX Compact Drive", "Codex Compact Drive", "X2X Ltd."},
                 {"CFast 2.0", "CFast 2.0 Card", ""},
                 {"SD", "", ""}};
    for (const Case& c : cases) {
        ASSERT_EQ(medium_type_convert(c.text, type), 0);
        ASSERT_EQ(medium_manufacturer_convert(c.text, maker), 0);
        EXPECT_STREQ(type, c.type);
        EXPECT_STREQ(maker, c.maker);
    }

    char out[2048];
    uint32_t length = 99;
    const uint8_t design[70] = {'k', 'e', 'y'};
    EXPECT_EQ(zorvmxf_legacy_metadata_convert_3dlut_design(design, sizeof design, nullptr, out, sizeof out,
                                                           &length, 0),
              0);
    EXPECT_EQ(length, 0u); // no LUT: nothing
    zorvmxf_3d_lut_t lut{};
    EXPECT_EQ(zorvmxf_legacy_metadata_convert_3dlut_design(design, 0, &lut, out, sizeof out, &length, 0), 0);
    EXPECT_EQ(length, 0u); // empty item: nothing
    EXPECT_EQ(zorvmxf_legacy_metadata_convert_3dlut_design(design, sizeof design, &lut, out, 8, &length, 0),
              -12);

    // Frame lines: nothing without rectangles and file; a file name alone is enough.
    std::vector<uint8_t> h(4096, 0xFF);
    EXPECT_EQ(zorvmxf_legacy_metadata_convert_framelines(h.data(), out, sizeof out, &length, 1), 0);
    EXPECT_EQ(length, 0u);
    std::memcpy(&h[2160], "lines.xml\0", 10);
    ASSERT_EQ(zorvmxf_legacy_metadata_convert_framelines(h.data(), out, sizeof out, &length, 2), 0);
    ASSERT_GT(length, 0u);
    EXPECT_NE(std::string(out, length).find("lines.xml"), std::string::npos);
    EXPECT_EQ(zorvmxf_legacy_metadata_convert_framelines(h.data(), out, sizeof out, &length, 3),
              ZORVMXF_ERR_INVALID);
}
