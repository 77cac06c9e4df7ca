// Files with the maker's legacy metadata: the camera header block and look items of the colour processing set
// become descriptive sets and sub-descriptors on opening, complete each frame's dynamic block, and garbled
// items fail the open with an error code.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace mxftest;

namespace {

void putLe(Bytes& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void putText(Bytes& b, size_t at, const std::string& text) {
    b.replace(at, text.size(), text);
}

uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A camera header of camera type 10 with the fields the conversion reads.
Bytes cameraHeader() {
    Bytes h(4096, '\0');
    putText(h, 0, "ZORV");
    putLe(h, 4, 0x78563412, 4);
    putLe(h, 12, 3, 4);
    putLe(h, 44, 2880, 4);
    putLe(h, 48, 2160, 4);
    putLe(h, 60, 5120, 4);
    putLe(h, 64, 2700, 4);
    putLe(h, 76, 0xFFFF, 2);
    putLe(h, 78, 16, 2);
    putLe(h, 92, 5600, 2);
    putLe(h, 116, 800, 4);
    putLe(h, 196, floatBits(2.0f), 4);
    putLe(h, 200, 4, 4); // flop
    putText(h, 204, "FilmLook");
    putLe(h, 256, floatBits(1.25f), 4);
    putLe(h, 308, 0xFFFFFFFF, 4);
    putLe(h, 356, 10, 4);
    putLe(h, 368, 4242, 4);
    putText(h, 376, "B");
    putLe(h, 400, 12500, 4);
    putLe(h, 416, 23976, 4);
    putText(h, 584, "MED-77");
    putText(h, 676, "CFast 2.0");
    putText(h, 736, "fw 7.1");
    putText(h, 760, "ZORV ONE");
    putLe(h, 884, 1, 4);
    putLe(h, 896, 0xFFFFFFFF, 4);
    putLe(h, 904, 2, 2);
    putLe(h, 906, 600, 2);
    putText(h, 920, "Prime 50");
    putLe(h, 964, 450, 2);
    putLe(h, 966, 65000, 2);
    putText(h, 1272, "R007");
    putText(h, 1304, "Ida Director");
    putText(h, 1688, "B001C003");
    h[1712] = '\xFF';
    h[1723] = '\xFF';
    h.replace(2128, 64, 64, '\xFF'); // no frame-line files
    for (size_t at : {2192, 2240, 2288, 2336, 2384, 2432})
        h.replace(at + 36, 8, 8, '\xFF');
    putLe(h, 2192, 1, 4);
    putText(h, 2196, "master");
    putLe(h, 2228, 10, 2);
    putLe(h, 2230, 20, 2);
    putLe(h, 2232, 1920, 2);
    putLe(h, 2234, 1080, 2);
    putLe(h, 2520, 1, 4);
    putLe(h, 2524, floatBits(2.0f), 4);
    putLe(h, 2568, 0xFFFFFFFF, 4); // no lens converter
    return h;
}

// A legacy 3D LUT item of mesh n; values are the running index.
Bytes lutItem(uint16_t n, const std::string& name = "rec1886") {
    Bytes b(28, '\0');
    putLe(b, 0, 28 + name.size(), 4);
    b.replace(4, 4, "KOLK");
    b[8] = 1;
    b.replace(12, 4, be(1, 4));
    b.replace(16, 4, be(floatBits(1.0f), 4));
    b.replace(20, 4, be(0, 4));
    b.replace(24, 2, be(n, 2));
    b.replace(26, 2, be(name.size(), 2));
    b += name;
    b.resize((name.size() + 31) & ~size_t{3}, '\0');
    for (uint32_t i = 0; i < uint32_t{n} * n * n * 3; ++i)
        b += be(i, 2);
    return b;
}

Bytes lookInformation(const std::string& note) {
    Bytes b(76, '\0');
    b.replace(74, 2, be(note.size(), 2));
    return b + note;
}

Bytes lutLabel(int index) {
    Bytes ul = ulOf("ZORV Look 3D LUT Data");
    ul[15] = static_cast<char>(index);
    return ul;
}

struct LegacyItems {
    std::optional<Bytes> block = cameraHeader();
    std::optional<Bytes> look = lookInformation("warm");
    std::map<int, Bytes> luts = {{1, lutItem(2)}, {3, lutItem(2)}};
    std::optional<Bytes> video = Bytes(sizeof(zorvmxf_look_video_param_t), '\x3f');
    std::optional<Bytes> design = Bytes("custom-design") + Bytes(51, '\0') + "DESIGN-VALUE";
    std::optional<Bytes> generation = uid(100); // the generation UID item of the set
};

// The maker's colour processing set of the current generation (BER item lengths, tags from the primer).
Bytes colourProcessingSet(HeaderBuilder& h, const LegacyItems& items) {
    auto berItem = [](uint16_t tag, const Bytes& value) {
        return be(tag, 2) + "\x83" + be(value.size(), 3) + value;
    };
    const zorvmxf_match_key_t& instance = record("Instance UID");
    const zorvmxf_match_key_t& generation = record("Generation UID");
    Bytes value = berItem(h.tagFor(ulOf(instance)), uid(60));
    if (items.generation)
        value += berItem(h.tagFor(ulOf(generation)), *items.generation);
    auto add = [&](const Bytes& ul, const std::optional<Bytes>& v) {
        if (v)
            value += berItem(h.tagFor(ul), *v);
    };
    add(ulOf("ZORV Binary Metadata Wrapping"), items.block);
    add(ulOf("ZORV Look Information"), items.look);
    for (const auto& [index, lut] : items.luts)
        add(lutLabel(index), lut);
    add(ulOf("ZORV Look Video Parameters V2"), items.video);
    add(ulOf("ZORV Look LUT Design Data"), items.design);
    return klv(ulOf("ZORV Color Processing Metadata Local Set"), value);
}

MemoryFile legacyClip(const LegacyItems& items) {
    ClipSpec spec;
    spec.frames = 3;
    spec.soundStreams = 0;
    spec.extraHeader = [&](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>&) {
        h.raw(colourProcessingSet(h, items));
    };
    return MemoryFile{assembleClip(spec).file};
}

std::string text(const zorvmxf_utf16_string_t& s) {
    char out[300] = {};
    EXPECT_GE(zorvmxf_utf16_to_cstr_ascii(&s, out, sizeof out), 0);
    return out;
}

std::map<std::string, std::string> setsByName(zorvmxf_file_t* file) {
    zorvmxf_descriptive_metadata_t* list = nullptr;
    EXPECT_EQ(zorvmxf_descriptive_metadata_get(file, &list), 0);
    std::map<std::string, std::string> out;
    for (uint32_t i = 0; list && i < list->count; ++i) {
        const zorvmxf_dm_set_t& s = list->sets[i];
        out[text(s.name)] += std::string(reinterpret_cast<const char*>(s.payload), s.payload_length);
        EXPECT_EQ(text(s.media_type), "application/json");
        EXPECT_EQ(s.schema_uri_present, 1);
        EXPECT_EQ(s.generation_uid_set, 1);
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(s.generation_uid), 16), uid(100));
    }
    return out;
}

} // namespace

TEST(LegacyVariant, OpenConvertsLegacyMetadata) {
    MemoryFile source = legacyClip({});
    int32_t result = -99;
    FileHandle file = openMemory(source, 0, &result);
    ASSERT_TRUE(file) << result;
    EXPECT_EQ(result, 0);
    uint32_t variant = 0, dynamic = 0;
    ASSERT_EQ(zorvmxf_metadata_variants_get(file.get(), &variant, &dynamic), 0);
    EXPECT_EQ(variant, 1u);

    const auto sets = setsByName(file.get());
    std::vector<std::string> names;
    for (const auto& [name, payload] : sets)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Camera Device", "Custom 3D LUT Design Data", "Frame Line",
                                               "Lens Device", "Recording Medium", "Slate Info",
                                               "ZORV Video Parameters Gen2"}));
    EXPECT_NE(sets.at("Camera Device").find("ZORV ONE"), std::string::npos);
    EXPECT_NE(sets.at("Camera Device").find("4242"), std::string::npos);
    // The design data takes the first LUT found (index 1: with CDL).
    EXPECT_NE(sets.at("Custom 3D LUT Design Data").find("zorvmxf_llk_3d_lut_with_cdl_rec709"),
              std::string::npos);
    EXPECT_NE(sets.at("Custom 3D LUT Design Data").find("custom-design"), std::string::npos);
    EXPECT_NE(sets.at("Frame Line").find("master"), std::string::npos);
    EXPECT_NE(sets.at("Lens Device").find("Prime 50"), std::string::npos);
    EXPECT_NE(sets.at("Lens Device").find("lensLimitsFocusMetric"), std::string::npos);
    EXPECT_NE(sets.at("Recording Medium").find("CFast 2.0 Card"), std::string::npos);
    EXPECT_NE(sets.at("Recording Medium").find("MED-77"), std::string::npos);
    EXPECT_NE(sets.at("Slate Info").find("B001C003"), std::string::npos);
    EXPECT_NE(sets.at("Slate Info").find("R007"), std::string::npos);
    EXPECT_NE(sets.at("Slate Info").find("Ida Director"), std::string::npos);

    zorvmxf_picture_essence_descriptor_t* picture = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(file.get(), &picture), 0);
    ASSERT_TRUE(picture->clip_subdescriptor);
    const zorvmxf_clip_subdescriptor_t& clip = *picture->clip_subdescriptor;
    EXPECT_EQ(text(clip.sensor_characteristics.sensor_name), "SENVA IV 4:3");
    EXPECT_FLOAT_EQ(clip.sensor_characteristics.pixel_pitch, 6.075f);
    EXPECT_EQ(clip.sensor_characteristics.acquisition_rectangle.left_offset, 0);
    EXPECT_EQ(clip.sensor_characteristics.acquisition_rectangle.top_offset, 16);
    EXPECT_EQ(clip.sensor_characteristics.acquisition_rectangle.width, 5120);
    EXPECT_EQ(text(clip.color_processing.look_file_name), "FilmLook");
    EXPECT_EQ(clip.color_processing.look_note_present, 1);
    EXPECT_EQ(text(clip.color_processing.look_note), "warm");
    EXPECT_FLOAT_EQ(clip.color_processing.cdl_slope[0], 1.25f);
    uint8_t kurv4[16];
    zorvmxf_ul_from_item_name_get(kurv4, "ZORV Kurv4");
    EXPECT_EQ(std::memcmp(clip.color_processing.scene_color_encoding.transfer_function, kurv4, 16), 0);
    EXPECT_EQ(clip.image_checksum_type_present, 1);

    // LUT items 1 and 3 only: two entries, values little-endian, identifiers by index.
    ASSERT_EQ(clip.color_processing.lut3d_count, 2u);
    const zorvmxf_3d_lut_t& lut = clip.color_processing.lut_3ds[1];
    EXPECT_EQ(text(lut.identifier), "zorvmxf_llk_3d_lut_with_cdl_master");
    ASSERT_EQ(lut.lut_3d_data.length, 2u * 2 * 2 * 6);
    EXPECT_EQ(lut.lut_3d_data.data[2], 1);
    EXPECT_EQ(lut.lut_3d_data.data[3], 0);

    ASSERT_TRUE(picture->image_essence_processing_subdescriptor);
    EXPECT_EQ(picture->image_essence_processing_subdescriptor->flop, 1);
    EXPECT_EQ(picture->image_essence_processing_subdescriptor->flip, 0);
    ASSERT_TRUE(picture->texture_processing_subdescriptor);
    EXPECT_EQ(picture->texture_processing_subdescriptor->gen1.noise_reduction_strength_present, 1);
    EXPECT_EQ(picture->aspect_ratio.num, 8);
    EXPECT_EQ(picture->aspect_ratio.den, 3u);
}

TEST(LegacyVariant, LensConverterOnlyWhenPresentAndNamed) {
    struct Case {
        uint32_t marker;
        std::string model;
        bool expected;
    };
    for (const Case& c : {Case{0xFFFFFFFF, "Ext 2x", false}, Case{1, "", false}, Case{1, "Ext 2x", true}}) {
        LegacyItems items;
        putLe(*items.block, 2568, c.marker, 4);
        putText(*items.block, 2572, c.model);
        MemoryFile source = legacyClip(items);
        int32_t result = -99;
        FileHandle file = openMemory(source, 0, &result);
        ASSERT_TRUE(file) << result;
        const auto sets = setsByName(file.get());
        EXPECT_EQ(sets.count("Lens Converter") == 1, c.expected) << c.model;
    }
}

TEST(LegacyVariant, GarbledLegacyItemsFailTheOpen) {
    struct Case {
        const char* name;
        std::function<void(LegacyItems&)> change;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"no camera header", [](LegacyItems& i) { i.block.reset(); }, -11},
        {"header too big", [](LegacyItems& i) { i.block->resize(5000, '\0'); }, -9},
        {"header cut short", [](LegacyItems& i) { i.block->resize(100); }, -9},
        {"empty header", [](LegacyItems& i) { i.block = Bytes(); }, -9},
        {"bad magic", [](LegacyItems& i) { (*i.block)[0] = 'X'; }, -9},
        {"bad byte order", [](LegacyItems& i) { putLe(*i.block, 4, 0x12345678, 4); }, -9},
        {"unknown camera type", [](LegacyItems& i) { putLe(*i.block, 356, 6, 4); }, -9},
        {"look information too short", [](LegacyItems& i) { i.look = Bytes(40, '\0'); }, -9},
        {"LUT item cut in its values", [](LegacyItems& i) { i.luts[1].resize(i.luts[1].size() - 1); }, -9},
        {"LUT item cut in its header", [](LegacyItems& i) { i.luts[1].resize(10); }, -9},
        {"LUT mesh beyond the item", [](LegacyItems& i) { i.luts[1].replace(24, 2, be(0xFFFF, 2)); }, -9},
        {"LUT colour space unknown", [](LegacyItems& i) { i.luts[1] = lutItem(2, "xyz.unknown"); }, -9},
        {"video parameters too short", [](LegacyItems& i) { i.video = Bytes(10, '\0'); }, -9},
    };
    for (const Case& c : cases) {
        LegacyItems items;
        c.change(items);
        MemoryFile source = legacyClip(items);
        int32_t result = 0;
        FileHandle file = openMemory(source, 0, &result);
        EXPECT_FALSE(file) << c.name;
        EXPECT_EQ(result, c.code) << c.name;
        // The open may be asked to go on despite metadata errors.
        FileHandle lenient = openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
        EXPECT_TRUE(lenient) << c.name;
    }
}

TEST(LegacyVariant, FrameBlockCompletedFromCameraHeader) {
    uint8_t block[256];
    zorvmxf_dynmeta_legacy_invalidate_all(block);
    const Bytes exposure = be(20000, 4);
    std::memcpy(block + 80, exposure.data(), 4);
    std::memset(block + 96, 0xFF, 4); // no sample rate in the frame: the header's is taken
    const Bytes lensItem =
        Bytes("\x82\x00\x83\x00\x01\x00", 6) + Bytes(reinterpret_cast<const char*>(block), 256);
    const Bytes lensSet = klv(ulOf("RDD 18 Lens Unit Metadata Set"), lensItem);
    const Bytes pictureSet =
        klv(ulOf("Picture Metadata Set"), Bytes("\x88", 1) + be(lensSet.size(), 2) + lensSet);
    zorvmxf_byte_range_t range{reinterpret_cast<uint8_t*>(const_cast<char*>(pictureSet.data())),
                               pictureSet.size()};

    struct Case {
        const char* name;
        std::optional<Bytes> header;
        int32_t code;
    };
    Bytes shortHeader = cameraHeader().substr(0, 1000);
    for (const Case& c : {Case{"full header", cameraHeader(), 0}, Case{"short header", shortHeader, 0},
                          Case{"no header", std::nullopt, -11}}) {
        LegacyItems items;
        items.block = c.header;
        MemoryFile source = legacyClip(items);
        int32_t result = 0;
        FileHandle file = openMemory(source, ZORVMXF_OPEN_LENIENT, &result);
        ASSERT_TRUE(file) << c.name;
        zorvmxf_camera_system_state_t state{};
        EXPECT_EQ(zorvmxf_dyn_metadata(file.get(), &range, &state), c.code) << c.name;
        if (c.code != 0)
            continue;
        EXPECT_EQ(state.capture.exposure_time.num, 20000u) << c.name;
        EXPECT_EQ(state.capture.exposure_time.den, 1000000u) << c.name;
        EXPECT_EQ(state.capture.exposure_index, 800u) << c.name;
        EXPECT_EQ(state.capture.color_temperature, 5600) << c.name;
        if (std::string(c.name) == "full header") {
            EXPECT_EQ(state.capture.sensor_sample_rate.num, 23976u);
            EXPECT_EQ(state.capture.sensor_sample_rate.den, 1000u);
            EXPECT_EQ(state.capture.nd_filter_density_present, 1);
            EXPECT_FLOAT_EQ(state.capture.nd_filter_density, 0.6f);
            EXPECT_FLOAT_EQ(state.legacy_value_a, 12.5f);
        }
    }
}

TEST(LegacyVariant, OldestGenerationAcceptsSetWithoutGenerationTag) {
    // With a single generation the maker's set is taken even when it does not name that generation.
    for (const std::optional<Bytes>& generation : {std::optional<Bytes>{}, std::optional<Bytes>{uid(101)}}) {
        LegacyItems items;
        items.generation = generation;
        MemoryFile source = legacyClip(items);
        int32_t result = -99;
        FileHandle file = openMemory(source, 0, &result);
        ASSERT_TRUE(file) << result;
        EXPECT_EQ(setsByName(file.get()).count("Slate Info"), 1u);
    }
}

TEST(LegacyVariant, ShortCameraHeaderStillConverts) {
    // A 4000-byte header still holds every field the conversion reads: it converts after a warning.
    LegacyItems items;
    items.block->resize(4000);
    MemoryFile source = legacyClip(items);
    int32_t result = -99;
    FileHandle file = openMemory(source, 0, &result);
    ASSERT_TRUE(file) << result;
    const auto sets = setsByName(file.get());
    ASSERT_EQ(sets.count("Slate Info"), 1u);
    EXPECT_NE(sets.at("Slate Info").find("B001C003"), std::string::npos);
}
