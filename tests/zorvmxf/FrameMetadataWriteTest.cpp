// Per-frame metadata of written content packages: the camera system state in the data item (three universal
// sets read back by the frame reader) or as the legacy block in the system item, the PTP timestamp, and the
// hand-back of written buffers.
#include "write/WriteState.h"

#include "MxfAssembler.h"
#include "WriterHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace mxftest;

namespace {

// Makes an owned copy as a string with an explicit length, so zero bytes inside keys and UTF-16
// text take part in the comparison, and a caller may change the copy, as the frame capture test
// does with its key.
Bytes view(const uint8_t* p, size_t n) {
    return Bytes(reinterpret_cast<const char*>(p), n);
}

// The first and last bytes stand out from the counting bytes between them, so an ID written one
// byte off fails the comparison. It has static storage because params() hands out a pointer to it
// that must outlive the call.
const uint8_t kStreamId[16] = {0xd0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xdf};

// Template parameters shared by the tests. The variant decides where the camera state goes: 3
// gives one data stream and so a data item, while 1 and 2 use the system item, and there only if
// `legacy` reserves a length for the block.
zw_cp_template_params params(uint32_t dynamicVariant, uint32_t legacy = 0, uint8_t ptp = 0) {
    zw_cp_template_params p{};
    p.klv_alignment = 512;
    p.essence_alignment = 4096;
    p.edit_rate = {25, 1};
    // These tests don't look at the container label in the template, so the fill item's key will
    // do.
    p.essence_container_label = zorvmxf_key_fill_item.ul;
    p.dynamic_variant = dynamicVariant;
    p.legacy_dynamic_length = legacy;
    p.ptp = ptp;
    p.data_streams = dynamicVariant == 3 ? 1 : 0;
    p.data_element_key = zorvmxf_key_supplemental_data_element.ul;
    p.data_stream_id = kStreamId;
    return p;
}

// A content package template with the buffers it was built into. The buffers are allocated by the
// member initializer, before the constructor body fills them, and belong to this object. The
// result is checked with EXPECT_EQ because ASSERT_EQ returns from the function, which a
// constructor doesn't allow.
struct Template {
    zorvmxf_cpbuffers_t* buffers = zorvmxf_cpbuffers_alloc();
    zw_cp_template tpl{};
    explicit Template(const zw_cp_template_params& p) {
        EXPECT_EQ(zorvmxf_create_cp_template_params(&p, buffers, &tpl), 0);
    }
    ~Template() { zorvmxf_cpbuffers_free(buffers); }
    // The data item starts right behind the `used` bytes of the header buffer. The limit for what
    // is written there is `buffers->reserved`, which SetFailures shrinks to provoke errors.
    uint8_t* data() const { return buffers->buffer + buffers->used; }
};

// A file handle that reads per-frame metadata of the given dynamic variant.
struct ReadFile {
    // No file is opened. The variant set by the constructor is all the state the tests give
    // zorvmxf_dyn_metadata, next to the byte range to parse.
    zorvmxf_file_t* file = zorvmxf_file_alloc(nullptr);
    explicit ReadFile(uint32_t dynamicVariant) { file->dynamic_variant = dynamicVariant; }
    ~ReadFile() { zorvmxf_file_free(file); }
};

// A writing file handle with a write state.
struct WriteFile {
    // The file handle holds only a raw pointer to the write state; the unique_ptr beside it is the
    // owner.
    zorvmxf_file_t* file = zorvmxf_file_alloc(nullptr);
    std::unique_ptr<zorvmxf_write_state> state = std::make_unique<zorvmxf_write_state>();
    WriteFile() {
        file->flags |= zorvmxf_flags::writing;
        file->write_state = state.get();
    }
    // The handle lets go of the state before it is freed, so that freeing the file cannot reach an
    // object the unique_ptr owns. The unique_ptr releases it afterwards, when the members are
    // destroyed.
    ~WriteFile() {
        file->write_state = nullptr;
        zorvmxf_file_free(file);
    }
};

// A state with every optional item present. Values differ from field to field where they can, so
// that two items swapped on the way through the file show up in the comparison.
zorvmxf_camera_system_state_t fullState() {
    zorvmxf_camera_system_state_t s{};
    // The initializer goes by declaration order, in pairs of a present flag and its value. The
    // empty braces hold the place of the reference system text, which is filled in below. A member
    // added to the struct in between would shift the values behind it.
    s.position = {1, 1.5f, 1, -2.25f, 1, -10.0f, 1, 3.5f, 1, 100.0f, 1, {}, 1, 45.0f};
    s.position.coordinate_reference_system.length = 6;
    // Three characters as big-endian UTF-16, which makes 6 bytes. The length counts bytes, not
    // characters, and the literal's own terminating zero is not copied.
    std::memcpy(s.position.coordinate_reference_system.text, "\0W\0G\0S", 6);
    zorvmxf_optional_u32_t* lens[] = {&s.lens.focus_distance_metric,
                                      &s.lens.focus_distance_imperial,
                                      &s.lens.linear_iris,
                                      &s.lens.entrance_pupil_offset,
                                      &s.lens.axial_nominal_focal_length,
                                      &s.lens.axial_effective_focal_length,
                                      &s.lens.lens_raw_encoder_value_focus,
                                      &s.lens.motor_raw_encoder_value_focus,
                                      &s.lens.lens_raw_encoder_value_iris,
                                      &s.lens.motor_raw_encoder_value_iris,
                                      &s.lens.lens_raw_encoder_value_focal_length,
                                      &s.lens.motor_raw_encoder_value_focal_length,
                                      &s.lens.uncompensated_focus_distance_metric,
                                      &s.lens.uncompensated_focus_distance_imperial,
                                      &s.lens.uncompensated_linear_iris,
                                      &s.lens.uncompensated_entrance_pupil_offset,
                                      &s.lens.uncompensated_axial_nominal_focal_length,
                                      &s.lens.uncompensated_axial_effective_focal_length};
    // The 18 fields get 1000 to 1017 in the order of the list: linear_iris, the third, gets 1002.
    // A new lens field belongs in the list, or it stays absent here and its round trip goes
    // untested.
    uint32_t value = 1000;
    for (zorvmxf_optional_u32_t* f : lens)
        *f = {1, value++};
    s.lens.optical_image_stabilization_present = 1;
    s.lens.optical_image_stabilization = 1;
    zorvmxf_frame_capture_t& c = s.capture;
    c.exposure_time = {1, 50};
    c.averaged_frames = 2;
    c.exposure_index = 800;
    c.nd_filter_index = 3;
    c.color_temperature = 3200;
    c.tint = -1.5f;
    c.sensor_sample_rate = {24000, 1001};
    c.nd_filter_density_present = 1;
    c.nd_filter_density = 1.2f;
    c.image_checksum_present = 1;
    c.image_checksum = 0xCAFEBABE;
    c.secondary_image_checksum_present = 1;
    c.secondary_image_checksum = 0x12345678;
    // Three devices with the IDs 70, 71 and 72 and the data 0, 0.5 and 1. Entries behind the third
    // stay zero, so a test that only raises the count, as the one with ten devices does, adds zero
    // entries.
    c.anc_count = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        c.linked_anc_device_id[i] = 70 + i;
        c.anc_device_dynamic_data[i] = 0.5f * i;
    }
    return s;
}

// Walks the optional fields as two runs, 12 from focus_distance_metric and 6 from its
// uncompensated counterpart, so it depends on each run being declared without a gap. The
// stabilization pair lies outside both runs and is compared by name. When a field joins a run, its
// count here must grow too.
void expectSameLens(const zorvmxf_lens_configuration_t& a, const zorvmxf_lens_configuration_t& b) {
    const zorvmxf_optional_u32_t* x = &a.focus_distance_metric;
    const zorvmxf_optional_u32_t* y = &b.focus_distance_metric;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(x[i].present, y[i].present) << i;
        EXPECT_EQ(x[i].value, y[i].value) << i;
    }
    x = &a.uncompensated_focus_distance_metric;
    y = &b.uncompensated_focus_distance_metric;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(x[i].present, y[i].present) << i;
        EXPECT_EQ(x[i].value, y[i].value) << i;
    }
    EXPECT_EQ(a.optical_image_stabilization_present, b.optical_image_stabilization_present);
    EXPECT_EQ(a.optical_image_stabilization, b.optical_image_stabilization);
}

// Compares position, lens and capture values field by field, floats for exact equality, since the
// file has to carry them unchanged. The `legacy_` fields are left out: a test that needs them
// checks them itself.
void expectSameState(const zorvmxf_camera_system_state_t& a, const zorvmxf_camera_system_state_t& b) {
    const auto& p = a.position;
    const auto& q = b.position;
    EXPECT_EQ(p.x_present, q.x_present);
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y_present, q.y_present);
    EXPECT_EQ(p.y, q.y);
    EXPECT_EQ(p.z_present, q.z_present);
    EXPECT_EQ(p.z, q.z);
    EXPECT_EQ(p.tilt_present, q.tilt_present);
    EXPECT_EQ(p.tilt, q.tilt);
    EXPECT_EQ(p.roll_present, q.roll_present);
    EXPECT_EQ(p.roll, q.roll);
    EXPECT_EQ(p.pan_present, q.pan_present);
    EXPECT_EQ(p.pan, q.pan);
    EXPECT_EQ(p.coordinate_reference_system_present, q.coordinate_reference_system_present);
    // Only the bytes within the length count; whatever the text arrays hold behind it may differ.
    EXPECT_EQ(view(p.coordinate_reference_system.text, p.coordinate_reference_system.length),
              view(q.coordinate_reference_system.text, q.coordinate_reference_system.length));
    expectSameLens(a.lens, b.lens);
    const auto& c = a.capture;
    const auto& d = b.capture;
    EXPECT_EQ(c.exposure_time.num, d.exposure_time.num);
    EXPECT_EQ(c.exposure_time.den, d.exposure_time.den);
    EXPECT_EQ(c.averaged_frames, d.averaged_frames);
    EXPECT_EQ(c.exposure_index, d.exposure_index);
    EXPECT_EQ(c.nd_filter_index, d.nd_filter_index);
    EXPECT_EQ(c.color_temperature, d.color_temperature);
    EXPECT_EQ(c.tint, d.tint);
    EXPECT_EQ(c.sensor_sample_rate.num, d.sensor_sample_rate.num);
    EXPECT_EQ(c.sensor_sample_rate.den, d.sensor_sample_rate.den);
    EXPECT_EQ(c.nd_filter_density_present, d.nd_filter_density_present);
    EXPECT_EQ(c.nd_filter_density, d.nd_filter_density);
    EXPECT_EQ(c.image_checksum_present, d.image_checksum_present);
    EXPECT_EQ(c.image_checksum, d.image_checksum);
    EXPECT_EQ(c.secondary_image_checksum_present, d.secondary_image_checksum_present);
    EXPECT_EQ(c.secondary_image_checksum, d.secondary_image_checksum);
    EXPECT_EQ(c.absent, d.absent);
    // The counts must agree before the arrays are compared. A failure here leaves only this
    // helper; the calling test goes on with its next step.
    ASSERT_EQ(c.anc_count, d.anc_count);
    for (uint32_t i = 0; i < c.anc_count; ++i) {
        EXPECT_EQ(c.linked_anc_device_id[i], d.linked_anc_device_id[i]);
        EXPECT_EQ(c.anc_device_dynamic_data[i], d.anc_device_dynamic_data[i]);
    }
}

// KLV triplets with 4-byte BER lengths from p over n bytes: (offset, value length).
std::vector<std::pair<uint64_t, uint32_t>> triplets(const uint8_t* p, uint64_t n) {
    std::vector<std::pair<uint64_t, uint32_t>> out;
    // A triplet needs 20 bytes for its key and length, so fewer bytes left over end the walk
    // without an entry. The value length is not checked against n. Callers therefore also check
    // that the last item ends exactly where the data does.
    for (uint64_t at = 0; at + 20 <= n;) {
        // The value length is in the last three of the four length bytes; the first one, at offset
        // 16, is skipped unchecked. A length of 83 00 00 24 gives 36, and the next triplet starts
        // 56 bytes on.
        const uint32_t length = (p[at + 17] << 16) | (p[at + 18] << 8) | p[at + 19];
        out.emplace_back(at, length);
        at += 20 + uint64_t{length};
    }
    return out;
}

} // namespace

// Writes each state into the data item of a fresh template, checks the KLV framing of the whole
// item and then parses the same bytes with the frame reader, so writer and reader are tested
// against each other.
TEST(FrameMetadataWrite, SetsReadBackEqualToTheState) {
    struct Case {
        const char* name;
        zorvmxf_camera_system_state_t state;
    };
    // All present flags are zero here, yet `capture.absent` is zero too, so the Frame Capture set
    // is still written with its mandatory values.
    zorvmxf_camera_system_state_t mandatoryOnly{};
    mandatoryOnly.capture.exposure_time = {1, 48};
    mandatoryOnly.capture.averaged_frames = 1;
    mandatoryOnly.capture.sensor_sample_rate = {24, 1};
    // Ten is the largest count the writer takes; SetFailures shows eleven refused with -9. Devices
    // four to ten have zero IDs and data.
    zorvmxf_camera_system_state_t tenDevices = fullState();
    tenDevices.capture.anc_count = 10;
    for (const Case& c : {Case{"all items", fullState()}, Case{"mandatory items only", mandatoryOnly},
                          Case{"ten ancillary devices", tenDevices}}) {
        Template t(params(3));
        ASSERT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &c.state), 0) << c.name;
        // Element, then a fill item up to the end of the 8,192 bytes.
        const auto items = triplets(t.data(), 8192);
        ASSERT_EQ(items.size(), 2u) << c.name;
        // The element key is compared only in its first 13 bytes. Byte 13 is set apart from the
        // constant and checked on its own, and the last two bytes are not compared.
        EXPECT_EQ(view(t.data(), 16).substr(0, 13), view(zorvmxf_key_supplemental_data_element.ul, 13))
            << c.name;
        EXPECT_EQ(t.data()[13], 1) << c.name;
        EXPECT_EQ(view(t.data() + items[1].first, 16), view(zorvmxf_key_fill_item.ul, 16)) << c.name;
        // Offset, key, length and value of the fill must add up to the whole item. With an element
        // of 1,000 bytes in all, the fill would start at 1,000 and hold 7,172 bytes: 1,000 + 20 +
        // 7,172 = 8,192.
        EXPECT_EQ(items[1].first + 20 + items[1].second, 8192u) << c.name;

        ReadFile reader(3);
        const zorvmxf_byte_range_t range{t.data(), 8192};
        zorvmxf_camera_system_state_t back{};
        ASSERT_EQ(zorvmxf_dyn_metadata(reader.file, &range, &back), 0) << c.name;
        expectSameState(c.state, back);
    }
}

// A frame without capture values (a copy of another writer's clip, whose frames have none) is written
// without a Frame Capture set, its room left to the fill, and reads back without capture values: the
// placeholders of the invalidated state never reach the file as the camera's. Position and lens are written
// as they are.
TEST(FrameMetadataWrite, AFrameWithoutCaptureValuesHasNoFrameCaptureSet) {
    // Invalidating sets `capture.absent` to 1, which is what the writer goes by. The second case
    // takes over only this capture part, so its position and lens must still come out in full.
    zorvmxf_camera_system_state_t none{};
    zorvmxf_camera_system_state_invalidate(&none);
    zorvmxf_camera_system_state_t positionAndLens = fullState();
    positionAndLens.capture = none.capture;
    Bytes captureKey = view(zorvmxf_key_frame_capture.ul, 16);
    // The key constant differs from the written key in this byte. Without the change the search
    // below would find nothing, even in the case with capture values.
    captureKey[5] = 0x01; // as a universal set
    for (const auto& [name, state] :
         {std::pair{"nothing", none}, std::pair{"position and lens", positionAndLens},
          std::pair{"capture values", fullState()}}) {
        SCOPED_TRACE(name);
        Template t(params(3));
        ASSERT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &state), 0);
        const Bytes data = view(t.data(), 8192);
        // Compares two truth values: the key must be missing exactly when the capture values are
        // absent, so this one line covers both directions.
        EXPECT_EQ(data.find(captureKey) == Bytes::npos, state.capture.absent == 1);
        const auto items = triplets(t.data(), 8192);
        ASSERT_EQ(items.size(), 2u); // the element and the fill up to the end
        EXPECT_EQ(items[1].first + 20 + items[1].second, 8192u);

        ReadFile reader(3);
        const zorvmxf_byte_range_t range{t.data(), 8192};
        zorvmxf_camera_system_state_t back{};
        ASSERT_EQ(zorvmxf_dyn_metadata(reader.file, &range, &back), 0);
        expectSameState(state, back);
    }
}

TEST(FrameMetadataWrite, SetLayout) {
    // Without optional items the first two sets hold only the Data Stream ID.
    Template t(params(3));
    const zorvmxf_camera_system_state_t empty{};
    ASSERT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &empty), 0);
    // Skips the element's own key and length to list the sets inside its value. The walk runs on
    // into the fill behind them, so the size is only checked for a minimum.
    const auto sets = triplets(t.data() + 20, 8192 - 20);
    ASSERT_GE(sets.size(), 3u);
    // One item of 36 bytes: a 16-byte key, a 4-byte length and the 16-byte ID. With its own key
    // and length such a set takes 56 bytes, the number SetFailures reckons with.
    EXPECT_EQ(sets[0].second, 36u);
    EXPECT_EQ(sets[1].second, 36u);
    const uint8_t* first = t.data() + 20;
    EXPECT_EQ(first[5], 0x01); // universal set
    EXPECT_EQ(view(first + 20, 16), view(zorvmxf_key_data_stream_id.ul, 16));
    // The item's key lies at 20 and its length at 36, where 83 00 00 10 announces the 16 bytes of
    // the ID.
    EXPECT_EQ(view(first + 36, 20), Bytes("\x83\x00\x00\x10", 4) + view(kStreamId, 16));

    // Ten ancillary devices give two arrays of 48 bytes after key and length.
    zorvmxf_camera_system_state_t s = fullState();
    s.capture.anc_count = 10;
    ASSERT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &s), 0);
    const Bytes data = view(t.data(), 8192);
    for (const zorvmxf_match_key_t* k :
         {&zorvmxf_key_linked_anc_device_id, &zorvmxf_key_anc_device_dynamic_data}) {
        const size_t at = data.find(view(k->ul, 16));
        ASSERT_NE(at, Bytes::npos);
        // The item's value is 0x30 = 48 bytes: 8 for the array header, which gives the count 10
        // and the element size 4, and 10 x 4 for the elements.
        EXPECT_EQ(data.substr(at + 16, 12), Bytes("\x83\x00\x00\x30\x00\x00\x00\x0a\x00\x00\x00\x04", 12));
    }
}

// Each case runs on its own template, with the room for the data item cut down to `dataLength`. A
// `dataLength` of 0 is no size but asks for one to be computed from a first successful write.
TEST(FrameMetadataWrite, SetFailures) {
    struct Case {
        const char* name;
        zorvmxf_camera_system_state_t state;
        uint64_t dataLength;
        int32_t code;
    };
    zorvmxf_camera_system_state_t elevenDevices = fullState();
    elevenDevices.capture.anc_count = 11;
    // In 100 bytes this text cannot fit: element header 20, set header 20, stream ID item 36 and
    // the text item 20 + 32 come to 128. The second size case, 20 + 56 + 40, holds the first set
    // but leaves 40 bytes for a second that needs 56.
    zorvmxf_camera_system_state_t longCrs{};
    longCrs.position.coordinate_reference_system_present = 1;
    longCrs.position.coordinate_reference_system.length = 32;
    const Case cases[] = {
        {"eleven ancillary devices", elevenDevices, 8192, -9},
        {"reference system beyond the data item", longCrs, 100, -12},
        {"no room for the second set", zorvmxf_camera_system_state_t{}, 20 + 56 + 40, -12},
        {"no room for the closing fill", zorvmxf_camera_system_state_t{}, 0, -12},
    };
    for (const Case& c : cases) {
        Template t(params(3));
        uint64_t length = c.dataLength;
        if (length == 0) {
            // The sets end 10 bytes before the end: too little for a fill item.
            const zorvmxf_camera_system_state_t empty{};
            ASSERT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &empty), 0);
            // Puts the element's three length bytes together: the first two, shifted up by 8 bits,
            // plus the third. To that come the 20 bytes of its key and length and the 10 spare
            // ones. A fill item needs at least 20 bytes, so the sets fit but the closing fill does
            // not.
            length = 20 + (uint64_t{t.data()[17]} << 8 | t.data()[18]) * 256 + t.data()[19] + 10;
        }
        // Must come after the first write above, which needs the full room. The value only ever
        // shrinks, so the allocated buffer still covers it.
        t.buffers->reserved = length;
        EXPECT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &c.state), c.code) << c.name;
    }
    Template t(params(3));
    EXPECT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, nullptr), ZORVMXF_ERR_PARAM);
    // A zeroed template was never built from parameters and is refused as invalid, which is a
    // different code from the one for a null argument.
    zw_cp_template none{};
    const zorvmxf_camera_system_state_t s{};
    EXPECT_EQ(zorvmxf_put_frame_metadata_cp(&none, t.buffers, &s), ZORVMXF_ERR_INVALID);
}

// In variants 1 and 2 the state goes into the system item as one block of 256 bytes, at the offset
// the template noted when it was built; an offset of 0 would mean there is no block. The bytes
// must equal those of the direct conversion.
TEST(FrameMetadataWrite, LegacyBlockInTheSystemItem) {
    for (uint32_t dynamicVariant : {1u, 2u}) {
        Template t(params(dynamicVariant, 256));
        ASSERT_NE(t.tpl.legacy_offset, 0u);
        zorvmxf_camera_system_state_t s = fullState();
        s.legacy_version = 0x00020000;
        ASSERT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &s), 0);
        uint8_t expected[256];
        ASSERT_EQ(zorvmxf_dynmeta_to_dynmeta_legacy(&s, expected), 0);
        EXPECT_EQ(view(t.buffers->buffer + t.tpl.legacy_offset, 256), view(expected, 256));
        // The bytes around it are the template's.
        EXPECT_EQ(view(t.buffers->buffer + t.tpl.legacy_offset - 4, 4), Bytes("\x82\x00\x01\x00", 4));
        zorvmxf_camera_system_state_t back{};
        ASSERT_EQ(zorvmxf_dynmeta_legacy_to_dynmeta(t.buffers->buffer + t.tpl.legacy_offset, &back, 1, 0), 0);
        // The block holds the exposure time in microseconds: 1/50 s comes back as 20,000 over
        // 1,000,000 and not as the fraction that was put in.
        EXPECT_EQ(back.capture.exposure_time.num, 20000u);
        EXPECT_EQ(back.capture.image_checksum, s.capture.image_checksum);
        EXPECT_EQ(back.position.tilt, s.position.tilt);

        // A header buffer one byte short of the block fails and copies nothing.
        t.buffers->used = t.tpl.legacy_offset + 255;
        // Clears the block the earlier call left there, so that even a partial copy would show.
        // With 255 bytes in use behind the offset, the last of the 256 bytes lies outside, and the
        // call has to find that out before it copies.
        std::memset(t.buffers->buffer + t.tpl.legacy_offset, 0, 255);
        EXPECT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &s), ZORVMXF_ERR_INVALID);
        EXPECT_EQ(view(t.buffers->buffer + t.tpl.legacy_offset, 255), Bytes(255, '\0'));
    }
    // Without a legacy block there is nothing to write.
    Template t(params(2));
    const zorvmxf_camera_system_state_t s = fullState();
    EXPECT_EQ(zorvmxf_put_frame_metadata_cp(&t.tpl, t.buffers, &s), 0);
}

TEST(FrameMetadataWrite, FileFormsAndPtpTimestamp) {
    WriteFile w;
    Template t(params(1, 0, 1));
    // The state gets a copy of the template, while the buffers are only shared. The timestamp call
    // therefore changes the copy in the state, and `t.tpl` keeps its old values.
    w.state->cp_template = t.tpl;
    w.file->cpbuffers = t.buffers;
    // The values wait for the next package's preparation (see the written clip below).
    ASSERT_EQ(zorvmxf_put_ptp_timestamp(w.file, 0x01020304, 0x0A0B0C0D), 0);
    EXPECT_EQ(w.state->cp_template.ptp_first, 0x01020304u);
    EXPECT_EQ(w.state->cp_template.ptp_second, 0x0A0B0C0Du);

    const zorvmxf_camera_system_state_t s{};
    // This variant 1 template was built without a legacy length, so there is nowhere to put the
    // state. That counts as success, not as an error.
    EXPECT_EQ(zorvmxf_put_frame_metadata(w.file, &s), 0);
    // The buffers belong to `t`, so the file handle gives up its pointer before either object is
    // destroyed.
    w.file->cpbuffers = nullptr;
    EXPECT_EQ(zorvmxf_put_frame_metadata(nullptr, &s), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_put_frame_metadata(w.file, nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_put_ptp_timestamp(nullptr, 1, 2), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_put_ptp_timestamp(nullptr, 1, 2), ZORVMXF_ERR_PARAM);
}

// With a builder there is no ready template: the first metadata call builds it from the
// configuration and marks that in `essence_state`, and later calls reuse it. The test sets the
// configuration by hand instead of going through the builder's setters.
TEST(FrameMetadataWrite, BuilderBuildsTheTemplateOnce) {
    zorvmxf_builder_t* builder = zorvmxf_builder_alloc();
    ASSERT_NE(builder, nullptr);
    auto state = std::make_unique<zorvmxf_write_state>();
    builder->write_state = state.get();
    zw_config& c = state->config;
    // The configuration counts as complete from the start, the state in which the template gets
    // built.
    c.essence_state = zw_essence_state::configuration_done;
    c.item_alignment = 512;
    c.constraints.alignment_size = 4096;
    c.dynamic_variant = 3;
    c.data_streams = 1;
    c.data_element_key = &zorvmxf_key_supplemental_data_element;
    c.essence_container_labels[0] = &zorvmxf_key_fill_item; // any label
    c.essence_container_label_count = 1;
    c.timecode.rate = {25, 1};
    c.picture.sample_rate = {25, 1};
    // This ID plays the part that `data_stream_id` has in params(): it is the one for the clip's
    // only data stream.
    std::memcpy(c.data[0].subdescriptor.linked_data_stream_id, kStreamId, 16);

    const zorvmxf_camera_system_state_t s = fullState();
    ASSERT_EQ(zorvmxfb_put_frame_metadata(builder, &s), 0);
    ASSERT_NE(builder->cpbuffers, nullptr);
    EXPECT_TRUE(c.essence_state & zw_essence_state::cp_template_built);
    uint8_t* first = builder->cpbuffers->buffer;
    ASSERT_EQ(zorvmxfb_put_frame_metadata(builder, &s), 0);
    // The same address after a second call shows that the buffers were not allocated anew. Read
    // back further down, the data item still holds one complete state, because the second write
    // replaced the first.
    EXPECT_EQ(builder->cpbuffers->buffer, first); // reused
    ASSERT_EQ(zorvmxfb_put_ptp_timestamp(builder, 5, 6), 0);
    EXPECT_EQ(state->cp_template.ptp_second, 6u);

    ReadFile reader(3);
    const zorvmxf_byte_range_t range{builder->cpbuffers->buffer + builder->cpbuffers->used, 8192};
    zorvmxf_camera_system_state_t back{};
    ASSERT_EQ(zorvmxf_dyn_metadata(reader.file, &range, &back), 0);
    expectSameState(s, back);

    // The test takes the builder apart by hand: the buffers are freed here, and the write state
    // belongs to the unique_ptr. Both pointers are cleared so that freeing the builder finds
    // neither.
    zorvmxf_cpbuffers_free(builder->cpbuffers);
    builder->cpbuffers = nullptr;
    builder->write_state = nullptr;
    zorvmxf_builder_free(builder);
    EXPECT_EQ(zorvmxfb_put_frame_metadata(nullptr, &s), ZORVMXF_ERR_PARAM);
}

// Handing back a buffer clears its busy bit alone. The header buffer is released as well if
// `header_release_after_write` is set, and an unknown token changes nothing and returns -9.
TEST(FrameMetadataWrite, NotifyWriteDone) {
    struct Case {
        const char* name;
        uint32_t modeBefore;
        int token; // 0 header, 1 scratch, 2 unknown
        int32_t code;
        uint32_t modeAfter;
        bool headerKept;
    };
    using namespace zw_mode;
    const Case cases[] = {
        {"header", header_busy | header_release_after_write, 0, 0, 0, true},
        {"final header write", header_busy | header_release_after_write | scratch_busy, 0, 0,
         header_release_after_write | scratch_busy, false},
        {"scratch", header_busy | scratch_busy, 1, 0, header_busy, true},
        {"unknown buffer", header_busy | scratch_busy, 2, -9, header_busy | scratch_busy, true},
    };
    for (const Case& c : cases) {
        WriteFile w;
        // Comes from malloc to match the free at the end of the loop. Where the library has
        // already released the buffer, the pointer is null and that free does nothing.
        w.file->header_metadata.data = static_cast<uint8_t*>(std::malloc(64));
        w.state->file.mode = c.modeBefore;
        // The first case shares its table entry's flags with the final write, so its mode is
        // replaced here. With header_busy alone, the mode goes to 0 and the buffer is kept.
        if (std::string(c.name) == "header")
            w.state->file.mode = header_busy; // not the final write: the buffer stays for the rewrite
        zorvmxf_media_buffer_t other{};
        // A buffer is recognised by the address of its struct inside the file handle, not by the
        // data it points to, so a struct elsewhere is unknown even when it is empty like the
        // scratch one.
        void* token = c.token == 0   ? static_cast<void*>(&w.file->header_metadata)
                      : c.token == 1 ? static_cast<void*>(&w.file->scratch)
                                     : static_cast<void*>(&other);
        EXPECT_EQ(zorvmxf_notify_write_done(w.file, token), c.code) << c.name;
        EXPECT_EQ(w.state->file.mode, c.modeAfter) << c.name;
        EXPECT_EQ(w.file->header_metadata.data != nullptr, c.headerKept) << c.name;
        std::free(w.file->header_metadata.data);
    }
    WriteFile w;
    EXPECT_EQ(zorvmxf_notify_write_done(nullptr, &w.file->scratch), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxf_notify_write_done(w.file, nullptr), ZORVMXF_ERR_PARAM);
    // The same token that is valid for a writing handle is refused with -14 once the handle is no
    // longer marked as writing.
    w.file->flags &= ~zorvmxf_flags::writing;
    EXPECT_EQ(zorvmxf_notify_write_done(w.file, &w.file->scratch), -14);
}

TEST(FrameMetadataWrite, ArrayItemBounds) {
    const uint32_t values[3] = {7, 8, 9};
    std::vector<uint8_t> out(64, 0xEE);
    // The whole item is key, length, array header and values: 28 + 4 x count bytes.
    uint64_t at = 0;
    // Three values need 28 + 12 = 40 bytes, so a limit of 39 is one short. The room is checked
    // before the first byte is written, and the position stays where it was.
    EXPECT_EQ(
        zorvmxf_write_universal_set_array(out.data(), &at, 39, &zorvmxf_key_linked_anc_device_id, values, 3),
        -12);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(out[0], 0xEE); // nothing written
    ASSERT_EQ(
        zorvmxf_write_universal_set_array(out.data(), &at, 40, &zorvmxf_key_linked_anc_device_id, values, 3),
        40);
    EXPECT_EQ(at, 40u);
    // The length 0x14 = 20 covers the array header of 8 bytes and three values of 4. Count,
    // element size and values are all big-endian.
    EXPECT_EQ(view(out.data() + 16, 24),
              Bytes("\x83\x00\x00\x14\0\0\0\x03\0\0\0\x04\0\0\0\x07\0\0\0\x08\0\0\0\x09", 24));
    EXPECT_EQ(out[40], 0xEE);
    // The count is taken modulo 65,536; a key of fixed length is refused.
    at = 0;
    // 65,537 becomes 1, so the item takes 28 + 4 = 32 bytes and only the first value is read,
    // which is why an array of three is enough here.
    EXPECT_EQ(zorvmxf_write_universal_set_array(out.data(), &at, 64, &zorvmxf_key_linked_anc_device_id,
                                                values, 65537),
              32);
    at = 0;
    EXPECT_EQ(zorvmxf_write_universal_set_array(out.data(), &at, 64, &zorvmxf_key_data_stream_id, values, 1),
              ZORVMXF_ERR_INVALID);
    // The counterpart for single items refuses the array key in turn, because that key has no
    // fixed length to take the value's size from.
    EXPECT_EQ(
        zorvmxf_write_universal_set_item(out.data(), &at, 64, &zorvmxf_key_linked_anc_device_id, values),
        ZORVMXF_ERR_INVALID);
}

namespace {

// A builder from zorvmxf_builder_create is given back with zorvmxf_builder_destroy, unlike the
// bare one of the test above, which pairs alloc with free.
struct BuilderDestroyer {
    void operator()(zorvmxf_builder_t* builder) const { zorvmxf_builder_destroy(builder); }
};
using BuilderPtr = std::unique_ptr<zorvmxf_builder_t, BuilderDestroyer>;

// A ZORVRAW clip whose picture descriptor converts to the legacy camera header, so that it can be written in
// either metadata variant.
struct LegacyCapableClip {
    // The picture descriptor refers to these three by pointer. As members they outlive the call to
    // builder(), so a clip must be declared before the builder made from it and stay alive as
    // long.
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};

    // Makes all settings through the public calls and ends with the trigger that closes the
    // essence configuration, so nothing may be set behind it. Failed settings are reported with
    // EXPECT_EQ, and the builder is returned all the same.
    BuilderPtr builder(uint32_t staticVariant, uint32_t dynamicVariant, mxfwrite::Sink& sink) {
        BuilderPtr b(zorvmxf_builder_create());
        zorvmxf_callbacks_t callbacks{};
        callbacks.write = mxfwrite::sinkWrite;
        callbacks.uuid = mxfwrite::sinkUuid;
        // The write callbacks get the sink through this pointer, so the sink has to outlive the
        // builder and the file created from it.
        callbacks.user_data = &sink;
        callbacks.io_alignment = 1;
        EXPECT_EQ(zorvmxfb_callbacks(b.get(), callbacks), 0);
        const zorvmxf_constraints_t constraints{512, 4096, 4, 0, 1, 1};
        EXPECT_EQ(zorvmxfb_constraints_alignments_set(b.get(), &constraints), 0);
        EXPECT_EQ(zorvmxfb_file_layout(b.get(), 5), 0);
        const zorvmxf_identification_t id = mxfwrite::identification();
        EXPECT_EQ(zorvmxfb_identification_set_set(b.get(), &id), 0);
        EXPECT_EQ(zorvmxfb_metadata_variants_set(b.get(), staticVariant, dynamicVariant), 0);
        EXPECT_EQ(zorvmxfb_ptp_timestamp_set_flag(b.get(), 1), 0);
        std::memcpy(texture.subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor.ul, 16);
        zorvmxf_ul_from_item_name_get(processing.cfa_layout, "CFA Order Blue, Green, Green, Red");
        processing.cfa_layout_present = 1;
        processing.flip_present = 1;
        processing.flop_present = 1;
        zorvmxf_cstr_ascii_to_utf16("SENVA IV 4:3", &clip.sensor_characteristics.sensor_name);
        zorvmxf_picture_essence_descriptor_t picture{};
        picture.sample_rate = {25, 1};
        picture.stored_width = 64;
        picture.stored_height = 32;
        picture.display_width = 64;
        picture.display_height = 32;
        picture.aspect_ratio = {2, 1};
        std::memcpy(picture.picture_essence_coding, zorvmxf_key_zorvraw_essence_12_bit_coding.ul, 16);
        picture.component_depth = 12;
        picture.image_essence_processing_subdescriptor = &processing;
        picture.texture_processing_subdescriptor = &texture;
        picture.clip_subdescriptor = &clip;
        EXPECT_EQ(zorvmxfb_picture_essence_descriptor_set(b.get(), &picture), 0);
        zorvmxf_timecode_descriptor_t timecode{};
        timecode.rate = {25, 1};
        timecode.rounded_timecode_base = 25;
        EXPECT_EQ(zorvmxfb_timecode_descriptor_set(b.get(), &timecode), 0);
        // Only variant 3 keeps metadata in a data stream, so only then does the clip need a data
        // descriptor. With variant 1 for both, the clip is written without one.
        if (dynamicVariant == 3 || staticVariant == 3) {
            zorvmxf_data_essence_descriptor_t data{};
            data.sample_rate = {25, 1};
            std::memcpy(data.subdescriptor.subdescriptor_ul, zorvmxf_key_data_stream_subdescriptor.ul, 16);
            zorvmxf_cstr_ascii_to_utf16("http://example.com/schema", &data.subdescriptor.scheme_uri);
            EXPECT_EQ(zorvmxfb_data_essence_descriptor_set(b.get(), 0, &data), 0);
        }
        EXPECT_EQ(zorvmxfb_essence_configuration_done_trigger(b.get()), 0);
        return b;
    }
};

// Depends on the frame number alone, so the reading loop can build the expected state again
// instead of storing it. Frame 1 has the checksum 0xC0DE0001, the iris value 2801 and the tilt -9,
// so a frame read in place of its neighbour shows.
zorvmxf_camera_system_state_t frameState(uint64_t frame) {
    zorvmxf_camera_system_state_t s = fullState();
    s.capture.image_checksum = 0xC0DE0000u + static_cast<uint32_t>(frame);
    s.lens.linear_iris.value = 2800 + static_cast<uint32_t>(frame);
    s.position.tilt = -10.0f + static_cast<float>(frame);
    s.legacy_value_d = 7;
    s.legacy_value_e = 9;
    s.legacy_byte_b = 3;
    s.legacy_version = 0x00020000;
    return s;
}

} // namespace

// Takes the public path from the builder to a finished clip in memory, once with the legacy block
// and once with the data item, then opens the result and checks every frame's timestamp and camera
// state.
TEST(FrameMetadataWrite, WrittenClipReadsBackItsFrameMetadata) {
    initLibrary();
    for (uint32_t variant : {1u, 3u}) {
        SCOPED_TRACE("variants " + std::to_string(variant));
        mxfwrite::Sink sink;
        LegacyCapableClip clip;
        BuilderPtr builder = clip.builder(variant, variant, sink);
        ASSERT_TRUE(builder);
        uint8_t umid[32];
        mxfwrite::fixedUmid(umid);
        int32_t result = 1;
        FileHandle file(zorvmxf_file_create(builder.get(), umid, &result));
        ASSERT_TRUE(file) << result;
        sink.file = file.get();
        ASSERT_EQ(zorvmxf_start_clip(file.get(), 0), 0);
        const uint64_t frames = 3;
        for (uint64_t i = 0; i < frames; ++i) {
            const zorvmxf_camera_system_state_t state = frameState(i);
            // State and timestamp must be put before zorvmxf_add_cp_structures, which copies them
            // into the package of this frame. Put later, they would land in the next one.
            ASSERT_EQ(zorvmxf_put_frame_metadata(file.get(), &state), 0);
            if (i < 2) { // the last frame keeps the timestamp of the one before
                ASSERT_EQ(zorvmxf_put_ptp_timestamp(file.get(), 0x100 + static_cast<uint32_t>(i), 0x200), 0);
            }
            zorvmxf_cp_sizes_t sizes{};
            ASSERT_EQ(zorvmxf_cp_sizes(file.get(), &sizes), 0);
            // The package is zeroed and gets no picture data: the metadata under test lies in the
            // structures around the picture.
            std::vector<uint8_t> package(sizes.cp_length);
            zorvmxf_cp_data_t frame{};
            frame.cp.data = package.data();
            frame.picture_size = sizes.picture_length;
            frame.index_flags = 0x80;
            ASSERT_EQ(zorvmxf_add_cp_structures(file.get(), &frame, 0), 0);
            uint64_t offset = 0;
            // The library assigns the package its place in the file, but the caller stores the
            // bytes, which is done with the returned offset in the next step.
            ASSERT_EQ(zorvmxf_add_frame(file.get(), &frame, &offset, nullptr), 0);
            sink.put(offset, package.data(), frame.total_length);
        }
        uint64_t size = 0;
        ASSERT_EQ(zorvmxf_finalize_clip(file.get(), &size), 0);
        file.reset();

        MemoryFile written{sink.bytes};
        // Opened without the recovery and lenient flags, so the finished clip has to be complete
        // and well-formed.
        FileHandle reader = openMemory(written, 0, &result);
        ASSERT_TRUE(reader) << result;
        uint32_t staticVariant = 0, dynamicVariant = 0;
        ASSERT_EQ(zorvmxf_metadata_variants_get(reader.get(), &staticVariant, &dynamicVariant), 0);
        EXPECT_EQ(staticVariant, variant);
        EXPECT_EQ(dynamicVariant, variant);
        for (uint64_t i = 0; i < frames; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame f = readFrame(reader.get(), written, i);
            ASSERT_EQ(f.code, 0);
            // The package metadata set (two items with PTP) is told apart from the picture metadata set.
            const zorvmxf_byte_range_t range{f.data.cp.data, f.data.total_length};
            uint8_t present = 0;
            uint32_t seconds = 0, nanoseconds = 0;
            ASSERT_EQ(zorvmxf_read_ptp_timestamp(reader.get(), &range, &present, &seconds, &nanoseconds), 0);
            EXPECT_EQ(present, 1);
            // Frames 0, 1 and 2 read 0x100, 0x101 and 0x101: the last one got no timestamp of its
            // own and repeats the one before.
            EXPECT_EQ(seconds, i < 2 ? 0x100 + i : 0x101u);
            EXPECT_EQ(nanoseconds, 0x200u);
            zorvmxf_camera_system_state_t back{};
            ASSERT_EQ(zorvmxf_get_cp_dyn_metadata(reader.get(), &f.data, &back), 0);
            const zorvmxf_camera_system_state_t state = frameState(i);
            // The data item carries the whole state, so everything expectSameState covers must
            // match. The checks below are for the legacy block, which does not keep every item in
            // its original form.
            if (variant == 3) {
                expectSameState(state, back);
                continue;
            }
            // The legacy block carries these; the clip's camera header completes the rest.
            EXPECT_EQ(back.capture.exposure_time.num, 20000u);
            EXPECT_EQ(back.capture.exposure_time.den, 1000000u);
            EXPECT_EQ(back.capture.image_checksum, state.capture.image_checksum);
            EXPECT_EQ(back.capture.secondary_image_checksum, state.capture.secondary_image_checksum);
            EXPECT_EQ(back.lens.linear_iris.value, state.lens.linear_iris.value);
            EXPECT_EQ(back.lens.axial_nominal_focal_length.value,
                      state.lens.axial_nominal_focal_length.value);
            EXPECT_EQ(back.lens.lens_raw_encoder_value_focus.value,
                      state.lens.lens_raw_encoder_value_focus.value);
            EXPECT_EQ(back.position.tilt, state.position.tilt);
            EXPECT_EQ(back.position.roll, state.position.roll);
            // These fields are outside expectSameState, so this is the only place where their way
            // through a written clip is checked.
            EXPECT_EQ(back.legacy_value_d, 7u);
            EXPECT_EQ(back.legacy_value_e, 9u);
            EXPECT_EQ(back.legacy_byte_b, 3);
        }
    }
}
