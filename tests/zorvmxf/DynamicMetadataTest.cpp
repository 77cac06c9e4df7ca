// Per-frame dynamic metadata: the legacy 256-byte block both ways, the legacy header values, the invalidated
// state, and the frame capture set with its ancillary arrays.
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace mxftest;

namespace {

void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A universal set item: full key, 4-byte BER length, value.
Bytes uitem(const char* name, const Bytes& value) {
    return klv(ulOf(name), value);
}

Bytes beFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return be(bits, 4);
}

Bytes array32(const std::vector<uint32_t>& values) {
    Bytes b = be(values.size(), 4) + be(4, 4);
    for (uint32_t v : values)
        b += be(v, 4);
    return b;
}

Bytes captureSet(const Bytes& extra) {
    return uitem("Data Stream ID", Bytes(16, '\x01')) + uitem("Exposure Time", be(1, 4) + be(50, 4)) +
           uitem("Averaged Frames", be(1, 4)) + uitem("Exposure Index", be(800, 4)) +
           uitem("ND Filter Index", be(2, 2)) + uitem("Color Temperature", be(5600, 2)) +
           uitem("Tint", beFloat(1.5f)) + uitem("Sensor Sample Rate", be(25, 4) + be(1, 4)) + extra;
}

} // namespace

TEST(DynamicMetadata, LegacyBlockToState) {
    uint8_t block[256];
    zorvmxf_dynmeta_legacy_invalidate_all(block);
    EXPECT_EQ(block[0], 0xFF);
    EXPECT_EQ(block[150], 0);
    putBe32(block + 80, 20000);
    putBe32(block + 224, 0x0000FF9C);
    putBe32(block + 252, 0x00010000);
    putBe32(block + 32, 0xABCD);
    putBe32(block + 36, 1);
    zorvmxf_camera_system_state_t s{};
    ASSERT_EQ(zorvmxf_dynmeta_legacy_to_dynmeta(block, &s, 1, 0), 0);
    EXPECT_EQ(s.capture.exposure_time.num, 20000u);
    EXPECT_EQ(s.capture.exposure_time.den, 1000000u);
    EXPECT_EQ(s.capture.sensor_sample_rate.num, 0u);
    EXPECT_EQ(s.capture.sensor_sample_rate.den, 0u);
    EXPECT_EQ(s.position.tilt_present, 1);
    EXPECT_FLOAT_EQ(s.position.tilt, -10.0f);
    EXPECT_EQ(s.position.roll_present, 0);
    EXPECT_EQ(s.capture.secondary_image_checksum_present, 0); // version 1 has no secondary checksum
    EXPECT_EQ(s.lens.linear_iris.present, 0);
    putBe32(block + 252, 0x00020000);
    ASSERT_EQ(zorvmxf_dynmeta_legacy_to_dynmeta(block, &s, 1, 0), 0);
    EXPECT_EQ(s.capture.secondary_image_checksum_present, 1);
}

TEST(DynamicMetadata, StateToLegacyBlock) {
    zorvmxf_camera_system_state_t s{};
    s.capture.exposure_time = {1, 50};
    s.position.tilt_present = 1;
    s.position.tilt = -10.0f;
    s.lens.linear_iris = {1, 280};
    uint8_t block[256];
    ASSERT_EQ(zorvmxf_dynmeta_to_dynmeta_legacy(&s, block), 0);
    const uint8_t exposure[4] = {0x00, 0x00, 0x4E, 0x20};
    EXPECT_EQ(std::memcmp(block + 80, exposure, 4), 0);
    const uint8_t tilt[4] = {0x00, 0x00, 0xFF, 0x9C};
    EXPECT_EQ(std::memcmp(block + 224, tilt, 4), 0);
    EXPECT_EQ(block[228], 0xFF); // roll absent
    zorvmxf_camera_system_state_t back{};
    ASSERT_EQ(zorvmxf_dynmeta_legacy_to_dynmeta(block, &back, 0, 0), 0);
    EXPECT_EQ(back.lens.linear_iris.value, 280u);
    EXPECT_FLOAT_EQ(back.position.tilt, -10.0f);
}

TEST(DynamicMetadata, LegacyHeaderValues) {
    uint8_t header[4096] = {};
    header[92] = 0xE0; // 5600 little-endian
    header[93] = 0x15;
    header[904] = 6; // no such ND filter type
    zorvmxf_camera_system_state_t s{};
    s.lens.focus_distance_metric = {1, 3000};
    ASSERT_EQ(zorvmxf_add_4k_legacy_to_dynmeta(header, &s), 0);
    EXPECT_EQ(s.capture.color_temperature, 5600);
    EXPECT_EQ(s.capture.nd_filter_density_present, 0);
    // Lens distance unit 0: imperial.
    EXPECT_EQ(s.lens.focus_distance_metric.present, 0);
    EXPECT_EQ(s.lens.focus_distance_imperial.value, 3000u);
    header[904] = 3;
    header[906] = 0xB0; // 1200 thousandths, little-endian
    header[907] = 0x04;
    ASSERT_EQ(zorvmxf_add_4k_legacy_to_dynmeta(header, &s), 0);
    EXPECT_EQ(s.capture.nd_filter_index, 2);
    EXPECT_FLOAT_EQ(s.capture.nd_filter_density, 1.2f);
}

TEST(DynamicMetadata, InvalidatedState) {
    zorvmxf_camera_system_state_t s;
    std::memset(&s, 0x5A, sizeof s);
    ASSERT_EQ(zorvmxf_camera_system_state_invalidate(&s), 0);
    EXPECT_EQ(s.capture.exposure_index, 100u);
    EXPECT_EQ(s.capture.color_temperature, 5600);
    EXPECT_EQ(s.capture.absent, 1); // the values above are placeholders, not the frame's
    EXPECT_EQ(s.capture.image_checksum_present, 0);
    EXPECT_EQ(s.lens.linear_iris.present, 0);
    EXPECT_EQ(s.legacy_byte_c, 0xFF);
}

TEST(DynamicMetadata, FrameCaptureSet) {
    initLibrary();
    ClipSpec spec;
    spec.frames = 2;
    MemoryFile source{assembleClip(spec).file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;

    struct Case {
        Bytes extra;
        int32_t code;
        uint16_t ancCount;
    } cases[] = {
        {Bytes(), 0, 0},
        {uitem("Linked Anc Device ID", array32({7, 8})) +
             uitem("Anc Device Dynamic Data", array32({0x3f800000, 0x40000000})),
         0, 2},
        {uitem("Linked Anc Device ID", array32({7, 8, 9})) +
             uitem("Anc Device Dynamic Data", array32({1, 2})),
         -9, 0},
        {uitem("Linked Anc Device ID", array32({7})), -6, 0},
        {uitem("Linked Anc Device ID", array32({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})), -9, 0},
        {uitem("Linked Anc Device ID", be(3, 4) + be(4, 4) + be(1, 4)), -9, 0},
    };
    for (const Case& c : cases) {
        Bytes set = captureSet(c.extra);
        zorvmxf_byte_range_t range{reinterpret_cast<uint8_t*>(set.data()), set.size()};
        zorvmxf_frame_capture_t capture{};
        EXPECT_EQ(zorvmxf_parse_frame_capture(file.get(), &range, &capture), c.code) << c.extra.size();
        if (c.code != 0)
            continue;
        EXPECT_EQ(capture.exposure_time.den, 50u);
        EXPECT_EQ(capture.exposure_index, 800u);
        EXPECT_EQ(capture.nd_filter_index, 2);
        EXPECT_FLOAT_EQ(capture.tint, 1.5f);
        EXPECT_EQ(capture.nd_filter_density_present, 0);
        EXPECT_EQ(capture.image_checksum_present, 0);
        EXPECT_EQ(capture.anc_count, c.ancCount);
        if (c.ancCount == 2) {
            EXPECT_EQ(capture.linked_anc_device_id[1], 8u);
            EXPECT_FLOAT_EQ(capture.anc_device_dynamic_data[1], 2.0f);
        }
    }
    // A missing required item.
    Bytes partial = uitem("Data Stream ID", Bytes(16, '\x01')) + uitem("Exposure Time", be(1, 4) + be(50, 4));
    zorvmxf_byte_range_t range{reinterpret_cast<uint8_t*>(partial.data()), partial.size()};
    zorvmxf_frame_capture_t capture{};
    EXPECT_EQ(zorvmxf_parse_frame_capture(file.get(), &range, &capture), -6);
}

TEST(DynamicMetadata, FrameWithoutCameraMetadataReadsAsNone) {
    initLibrary();
    ClipSpec spec;
    spec.frames = 2;
    MemoryFile source{assembleClip(spec).file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;
    zorvmxf_camera_system_state_t state{};
    // Neither the assembled system item nor the header carries camera metadata (as in files of other
    // writers): the frame reads with none, every item at its "not set" value.
    state.capture.exposure_index = 7;
    EXPECT_EQ(zorvmxf_get_frame_dyn_metadata(file.get(), 0, &state), 0);
    zorvmxf_camera_system_state_t none{};
    zorvmxf_camera_system_state_invalidate(&none);
    EXPECT_EQ(std::memcmp(&state, &none, sizeof state), 0);
    uint64_t offset = 0, length = 0;
    ASSERT_EQ(zorvmxf_get_cp_metadata_offset(file.get(), 1, &offset, &length), 0);
    EXPECT_EQ(length, 16u + 4 + 57 + 16 + 4 + 35);
}

TEST(DynamicMetadata, LegacyBlockLengthInTheLensUnitSet) {
    initLibrary();
    MemoryFile source{assembleClip(ClipSpec{}).file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;
    // The block item of the lens unit set has a 2-byte length as the writer makes it, or a BER length; either
    // is read as far as the clip's camera header (which this clip lacks). A length field or value that runs
    // past the set is refused without reading beyond it.
    const Bytes block(256, '\0');
    struct Case {
        const char* name;
        Bytes item;
        int32_t code; // -11: read up to the missing camera header
    };
    const Case cases[] = {
        {"two-byte length", Bytes("\x82\x00\x01\x00", 4) + block, -11},
        {"BER length", Bytes("\x82\x00\x83\x00\x01\x00", 6) + block, -11},
        {"BER field cut short", Bytes("\x82\x00\x87\x00", 4), -9},
        {"value past the set", Bytes("\x82\x00\x01\x00", 4) + block.substr(0, 10), -9},
    };
    for (const Case& c : cases) {
        const Bytes lensSet = klv(ulOf("RDD 18 Lens Unit Metadata Set"), c.item);
        const Bytes pictureSet =
            klv(ulOf("Picture Metadata Set"), Bytes("\x88", 1) + be(lensSet.size(), 2) + lensSet);
        // Exactly as long as the set, so that any read past it is caught by the sanitizer.
        std::vector<uint8_t> bytes(pictureSet.begin(), pictureSet.end());
        zorvmxf_byte_range_t range{bytes.data(), bytes.size()};
        zorvmxf_camera_system_state_t state{};
        EXPECT_EQ(zorvmxf_dyn_metadata(file.get(), &range, &state), c.code) << c.name;
    }
}
