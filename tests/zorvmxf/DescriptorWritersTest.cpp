// Descriptor writers: every descriptor kind written into header metadata, spliced into an assembled clip and
// read back by zorvmxf_open, compared with the records it was written from; plus the writers' refusals and
// the byte forms the reading side does not show (BER switches, arrays, per-stream sound descriptors).
#include "SetWriterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace setwriter;
using mxftest::be;
using mxftest::ulOf;

namespace {

// Returned by value: some records are packed, and a reference bound to a member of one would be misaligned.
zorvmxf_utf16_string_t utf16(const char* ascii) {
    zorvmxf_utf16_string_t s{};
    // EXPECT is used because ASSERT returns without a value and works only in void functions. If
    // the conversion fails, the test is marked failed and the helper still returns its string.
    EXPECT_EQ(zorvmxf_cstr_ascii_to_utf16(ascii, &s), 0) << ascii;
    return s;
}

// Looks up a 16-byte label by its item name. A failed ASSERT leaves only this helper, so the
// caller carries on with the label it had; the message names the item that was not found.
void label(uint8_t* out, const char* name) {
    ASSERT_EQ(zorvmxf_ul_from_item_name_get(out, name), 0) << name;
}

// Builds a made-up label: a fixed 8-byte prefix, then seed + i for the last eight bytes, so seed 4
// ends in 12 to 19. Two different seeds differ in each of those bytes, which makes swapped labels
// visible in a comparison.
void fillLabel(uint8_t* out, uint8_t seed) {
    const uint8_t prefix[8] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d};
    std::memcpy(out, prefix, 8);
    for (int i = 8; i < 16; ++i)
        out[i] = static_cast<uint8_t>(seed + i);
}

// The block points into the string and copies nothing, so the string must outlive the block and
// must not be changed in size meanwhile. Passing a temporary would leave the pointer dangling.
zorvmxf_data_block_t blockOf(const std::string& s) {
    return zorvmxf_data_block_t{static_cast<uint32_t>(s.size()),
                                reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()))};
}

// Copies the block into a string. A null pointer gives an empty string whatever the length says,
// so an absent block fails a comparison instead of being read.
std::string bytesOf(const zorvmxf_data_block_t& b) {
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}

// By value, for the same reason as utf16 above.
std::string textOf(zorvmxf_utf16_string_t s) {
    // The length counts bytes, not characters, and the result is the raw UTF-16 text. Compare it
    // with another textOf result, not with an ASCII literal.
    return std::string(reinterpret_cast<const char*>(s.text), s.length);
}

// Records the descriptors are written from; kept alive for the writing file.
struct Records {
    // The configuration points at these three records, and their data blocks point into the
    // strings below. Once fillPicture has run, a copied or moved Records would leave those
    // pointers at the old object.
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
    std::string tableData[2] = {"table-data-0", "table-data-1"};
    std::string calibration = "calibration-bytes";
    // The two LUTs differ in both length and fill byte, so an exchange of their data cannot pass
    // unnoticed.
    std::string lutData[2] = {std::string(64, '\x21'), std::string(96, '\x42')};
    std::string tbcc[3] = {"forward-0", "forward-1", "inverse-0"};
    std::string mask = "mask";
    std::string textureData = "texture-bytes";
};

// Fills the picture descriptor of a 64 x 32 clip and its sub-descriptor records.
void fillPicture(WritingFile& w, Records& r) {
    // Width and height, and x and y, differ in each pair below, so a writer or reader that
    // exchanges two of them fails the comparison. The sampled area, 60 wide at offset 2, lies
    // inside the 64 stored columns.
    zorvmxf_picture_essence_descriptor_t& d = w.config().picture;
    d.sample_rate = {25, 1};
    d.stored_width = 64;
    d.stored_height = 32;
    d.sampled_width = 60;
    d.sampled_height = 30;
    d.sampled_x_offset = 2;
    d.sampled_y_offset = 1;
    d.display_width = 56;
    d.display_height = 28;
    d.display_x_offset = 4;
    d.display_y_offset = 2;
    d.aspect_ratio = {16, 9};
    d.frame_layout = 0;
    d.video_line_map[0] = 42;
    d.video_line_map[1] = 0;
    d.component_depth = 12;
    d.horizontal_subsampling = 2;
    d.vertical_subsampling = 1;
    // Optional values come with a flag of their own. The flag, not a non-zero value, marks the
    // item as set, so both must be assigned.
    d.image_start_offset_present = 1;
    d.image_start_offset = 7;
    fillLabel(d.transfer_characteristic, 1);
    fillLabel(d.color_primaries, 2);
    fillLabel(d.coding_equations, 3);
    d.coding_equations_present = 1;

    zorvmxf_picture_essence_processing_subdescriptor_t& p = r.processing;
    fillLabel(p.image_processing_model, 4);
    fillLabel(p.colorimetric_data_set_identifier, 5);
    // Flip and flop get different values so that an exchange shows up. The ZORVRAW round trip uses
    // the opposite pair.
    p.flip_present = p.flop_present = 1;
    p.flip = 1;
    p.flop = 0;
    p.image_processing_version_present = 1;
    p.image_processing_version = utf16("1.2");
    p.model_parameter_tables.count = 2;
    for (int i = 0; i < 2; ++i) {
        p.model_parameter_tables.tables[i].name = utf16(i ? "second" : "first");
        p.model_parameter_tables.tables[i].version = utf16("v1");
        p.model_parameter_tables.tables[i].data = blockOf(r.tableData[i]);
    }
    p.video_codec_version_present = 1;
    p.video_codec_version = utf16("codec 3");
    p.black_level_offset_present = p.max_sample_value_present = 1;
    p.black_level_offset = 256;
    p.max_sample_value = 4095;
    p.base_image_stored_width_present = p.base_image_stored_height_present = 1;
    p.base_image_sampled_width_present = p.base_image_sampled_height_present = 1;
    p.base_image_sampled_x_offset_present = p.base_image_sampled_y_offset_present = 1;
    p.base_image_stored_width = 4096;
    p.base_image_stored_height = 2160;
    p.base_image_sampled_width = 4000;
    p.base_image_sampled_height = 2100;
    p.base_image_sampled_x_offset = 48;
    p.base_image_sampled_y_offset = 30;
    p.unit_calibration_data_present = 1;
    p.unit_calibration_data = blockOf(r.calibration);
    // Only the pointer is kept. Tests that change r.processing after this call therefore change
    // what the writers see, without filling the picture again.
    d.image_essence_processing_subdescriptor = &p;

    zorvmxf_texture_processing_subdescriptor_t& t = r.texture;
    // The label says which texture generation this record holds; the gen1 values below go with it.
    // The temporal flag is left at zero, and expectTextureAndClip checks that it stays so.
    label(t.subdescriptor_ul, "Texture Gen1 Processing SubDescriptor");
    t.texture_applied = 1;
    t.burst_noise_reduction_applied = 1;
    t.gen1.noise_reduction_mode = 3;
    t.gen1.noise_reduction_strength_present = 1;
    t.gen1.noise_reduction_strength = 0.5f;
    t.gen1.image_sharpness = 1.25f;
    // A negative value shows that the sign survives the conversion to bytes and back.
    t.gen1.image_detail = -0.75f;
    d.texture_processing_subdescriptor = &t;

    zorvmxf_clip_subdescriptor_t& c = r.clip;
    zorvmxf_sensor_characteristics_t& s = c.sensor_characteristics;
    s.sensor_name = utf16("sensor");
    s.pixel_pitch = 6.25f;
    s.dimensions = {27.5f, 15.5f};
    // The order is top, left, width, height, as the checks in expectTextureAndClip show.
    s.acquisition_rectangle = {1, 2, 60, 30};
    s.sensor_user_pixel_mask_active = 1;
    s.sensor_user_pixel_mask_data_present = 1;
    s.sensor_user_pixel_mask_data = blockOf(r.mask);
    zorvmxf_color_processing_t& cp = c.color_processing;
    cp.white_balance_applied = 1;
    fillLabel(cp.scene_color_encoding.primaries_and_white_point, 6);
    fillLabel(cp.scene_color_encoding.transfer_function, 7);
    cp.color_look_applied = 1;
    // Gives slopes 1.0, 1.25 and 1.5, offsets 0, -0.125 and -0.25, and powers 0.5, 1.5 and 2.5. A
    // float holds all of them exactly, so the byte-level test can compare their bit patterns.
    for (int i = 0; i < 3; ++i) {
        cp.cdl_slope[i] = 1.0f + 0.25f * i;
        cp.cdl_offset[i] = -0.125f * i;
        cp.cdl_power[i] = 0.5f + i;
    }
    cp.cdl_saturation = 0.875f;
    cp.look_intensity_present = 1;
    cp.look_intensity = 77;
    cp.look_file_name_present = 1;
    cp.look_file_name = utf16("look.cube");
    cp.lut3d_count = 2;
    for (int i = 0; i < 2; ++i) {
        zorvmxf_3d_lut_t& l = cp.lut_3ds[i];
        l.scaling_factor = 1000u + i;
        l.normalization_gain = 1.5f;
        l.normalization_offset = 0.25f;
        l.mesh_points_per_channel = 33;
        l.lut_3d_data = blockOf(r.lutData[i]);
        fillLabel(l.data_layout, 8);
        // The seed depends on the index here and in the last target label, so the two LUTs have
        // different encodings and a mix-up between their child sets is caught.
        fillLabel(l.source_color_encoding.primaries_and_white_point, static_cast<uint8_t>(9 + i));
        fillLabel(l.source_color_encoding.transfer_function, 10);
        fillLabel(l.target_color_encoding.primaries_and_white_point, 11);
        fillLabel(l.target_color_encoding.transfer_function, static_cast<uint8_t>(12 + i));
        l.identifier_present = 1;
        l.identifier = utf16(i ? "lut-b" : "lut-a");
    }
    // Each map entry gives one ND filter the index of its correction table. With three filters and
    // two tables the forward map 0, 1, 1 makes the second and third filter share table 1.
    cp.nd_filter_count = 3;
    cp.forward_tbcc.count = 2;
    cp.forward_tbcc.data[0] = blockOf(r.tbcc[0]);
    cp.forward_tbcc.data[1] = blockOf(r.tbcc[1]);
    cp.forward_tbcc.map[0] = 0;
    cp.forward_tbcc.map[1] = 1;
    cp.forward_tbcc.map[2] = 1;
    // The inverse map is left zeroed, so all three filters use its single table 0.
    cp.inverse_tbcc.count = 1;
    cp.inverse_tbcc.data[0] = blockOf(r.tbcc[2]);
    c.image_checksum_type_present = 1;
    c.image_checksum_type = 2;
    d.clip_subdescriptor = &c;
}

// Configures the given number of AES3 streams with the same format. The byte rate follows from the
// other values: 48000 samples of 3 bytes are 144000 bytes per second.
void fillSound(WritingFile& w, uint32_t streams) {
    zw_config& c = w.config();
    c.sound_streams = streams;
    c.sound_container_type = 4;
    c.sound_element_key = &zorvmxf_key_aes_audio_frame_wrapping;
    for (uint32_t i = 0; i < streams; ++i) {
        zorvmxf_aes3_sound_essence_descriptor_t& a = c.sound[i];
        a.sample_rate = {48000, 1};
        a.locked_unlocked = 1;
        a.audio_ref_level = -20;
        a.quantization_bits = 24;
        a.block_align = 3;
        a.average_bytes_per_second = 144000;
        // The status mode and the status bytes depend on the stream number: stream 0 gets 2 and
        // 0x85, stream 1 gets 3 and 0x86. A writer that used the first record for all streams
        // would be found out.
        a.channel_status_mode = static_cast<uint8_t>(2 + i);
        std::memset(a.fixed_channel_status_data, 0x85 + i, 24);
        c.sound_configured[i] = 1;
    }
    // One descriptor key serves all sound streams; the streams differ only in their records.
    w.state->header.sound_descriptor_key = &zorvmxf_key_aes3_sound_essence_descriptor;
}

// Essence kinds of a round trip: container, element, the picture descriptor kind, variant.
struct Kind {
    // An item name, not a label. It is looked up for the written descriptors and also given to the
    // clip builder, so the metadata and the clip it goes into agree on the essence kind.
    const char* container;
    const char* element;
    uint32_t type;
    uint32_t staticVariant;
    const zorvmxf_match_key_t* descriptor;
    const zorvmxf_match_key_t* processing; // null: no sub-descriptors
};

// Writes the header metadata of a clip of this kind, splices it into an assembled clip and opens it.
struct RoundTrip {
    WritingFile w;
    Records r;
    // Declared before the file handle that is opened over it, and so destroyed after it. Keep this
    // order.
    mxftest::MemoryFile source;
    mxftest::FileHandle file;
    // Stays at -100 when run stops before the file is opened, so the message printed by the caller
    // tells a failed preparation from a refusal to open.
    int32_t result = -100;

    // Works in a fixed order: fill the configuration, choose the descriptor keys, apply the
    // caller's changes, write the sets, build a carrier clip of the same shape, replace its header
    // metadata, then open it. The asserts inside leave only this function, so callers must check
    // the file themselves.
    void run(const Kind& k, uint32_t soundStreams, const std::function<void(WritingFile&)>& adjust = {},
             bool withData = false) {
        zw_config& c = w.config();
        c.picture_container_type = k.type;
        c.picture_element_count = 1;
        c.static_variant = k.staticVariant;
        c.picture_element_key = zorvmxf_key_from_item_name_get(k.element);
        fillPicture(w, r);
        // The picture coding gets the same label as the container entry two lines below.
        // expectCommonPicture relies on this when it compares the container read back with the
        // coding that was put in.
        label(c.picture.picture_essence_coding, k.container);
        fillSound(w, soundStreams);
        c.essence_container_labels[0] = zorvmxf_key_from_item_name_get(k.container);
        c.essence_container_labels[1] = &zorvmxf_key_aes_audio_frame_wrapped_container;
        // The sound label is always stored in slot 1 but is counted only when there is sound.
        c.essence_container_label_count = soundStreams > 0 ? 2 : 1;
        c.identification.company_name = utf16("maker");
        c.identification.product_name = utf16("writer");
        w.state->header.picture_descriptor_key = k.descriptor;
        // The three sub-descriptors are scheduled in the order processing, texture, clip. With a
        // null key none is scheduled, although fillPicture has attached the records to the picture
        // descriptor.
        if (k.processing != nullptr) {
            w.state->header.subdescriptor_keys[0] = k.processing;
            w.state->header.subdescriptor_keys[1] = &zorvmxf_key_texture_gen1_processing_subdescriptor;
            w.state->header.subdescriptor_keys[2] = &zorvmxf_key_clip_subdescriptor;
            w.state->header.subdescriptor_count = 3;
        }
        if (withData) {
            c.data_streams = 1;
            c.data_element_key = zorvmxf_key_from_item_name_get("Supplemental Data Element");
            // Appends behind the labels counted so far: slot 2 when there is sound, otherwise slot
            // 1, replacing the uncounted sound label.
            c.essence_container_labels[c.essence_container_label_count++] =
                &zorvmxf_key_supplemental_data_essence_container;
            w.state->header.data_descriptor_key = &zorvmxf_key_supplemental_data_essence_descriptor;
            zorvmxf_data_stream_subdescriptor_t& s = c.data[0].subdescriptor;
            label(s.subdescriptor_ul, "Data Stream Device SubDescriptor");
            fillLabel(s.linked_data_stream_id, 0x30);
            s.scheme_uri = utf16("urn:x-stream");
            s.sample_rate_present = 1;
            s.sample_rate[0] = 25;
            s.sample_rate[1] = 1;
            s.device_creator_name = utf16("maker");
            s.device_product_name = utf16("camera");
            s.device_version = utf16("1.0");
            s.device_instance_identifier = utf16("42");
        }
        // Runs after all defaults are set and before anything is written, so a test's own values
        // win. An empty function is skipped, since calling one would throw.
        if (adjust)
            adjust(w);
        // The metadata of a finished clip: durations known.
        w.state->finalise.finalising = true;
        // Must match the frame count of the carrier clip below.
        w.state->file.frame_count = 3;
        Bytes sets;
        ASSERT_GT(w.writeHeaderSets(&sets), 0);
        // The carrier brings the essence and partitions; its own header metadata is replaced.
        // Frame count, sound streams and essence kinds have to match the configuration above,
        // because the reader sees both together.
        mxftest::ClipSpec spec;
        spec.frames = 3;
        spec.soundStreams = static_cast<int>(soundStreams);
        spec.container = k.container;
        spec.pictureElement = k.element;
        if (withData)
            spec.dataSize = [](int) { return 64u; };
        // Pads the carrier's header with 256 KiB, so that the written sets have room to take the
        // place of its metadata.
        spec.extraHeader = [](mxftest::HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>&) {
            h.raw(headerPadding(256 * 1024));
        };
        source.bytes = mxftest::assembleClip(spec).file;
        // The primer pack goes in front of the sets because it maps their two-byte local tags to
        // full labels; without it a reader could not resolve the dynamic tags.
        ASSERT_TRUE(spliceHeader(source.bytes, w.primerPack() + sets));
        // ProRes and MPEG containers are taken in lenient mode only.
        file = mxftest::openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    }
};

// Takes the floats by value, so a member of a packed record is copied rather than bound to a
// reference. The comparison allows the usual few units in the last place.
void expectFloat(float a, float b) {
    EXPECT_FLOAT_EQ(a, b);
}

// Holds what each of the picture descriptor kinds brings back. Items found in only some kinds,
// such as subsampling or the bit rate, are checked by the tests themselves.
void expectCommonPicture(const zorvmxf_picture_essence_descriptor_t& got,
                         const zorvmxf_picture_essence_descriptor_t& in) {
    EXPECT_EQ(got.stored_width, in.stored_width);
    EXPECT_EQ(got.stored_height, in.stored_height);
    EXPECT_EQ(got.sampled_width, in.sampled_width);
    EXPECT_EQ(got.sampled_height, in.sampled_height);
    EXPECT_EQ(got.sampled_x_offset, in.sampled_x_offset);
    EXPECT_EQ(got.sampled_y_offset, in.sampled_y_offset);
    EXPECT_EQ(got.display_width, in.display_width);
    EXPECT_EQ(got.display_height, in.display_height);
    EXPECT_EQ(got.display_x_offset, in.display_x_offset);
    EXPECT_EQ(got.display_y_offset, in.display_y_offset);
    EXPECT_EQ(got.aspect_ratio.num, in.aspect_ratio.num);
    EXPECT_EQ(got.aspect_ratio.den, in.aspect_ratio.den);
    EXPECT_EQ(got.image_start_offset_present, 1);
    EXPECT_EQ(got.image_start_offset, in.image_start_offset);
    EXPECT_EQ(got.sample_rate.num, 25);
    // The track number does not come from the picture record but from the header writer: the
    // picture has 2, and sound and data streams follow from 3.
    EXPECT_EQ(got.linked_track_id, 2u);
    // The container label is compared with the coding label because run sets both from the same
    // name.
    EXPECT_EQ(0, std::memcmp(got.essence_container, in.picture_essence_coding, 16));
}

// Flip and flop are compared with the fixed values 1 and 0 from fillPicture, so this helper does
// not suit a test that changes them.
void expectProcessing(const zorvmxf_picture_essence_processing_subdescriptor_t& got,
                      const zorvmxf_picture_essence_processing_subdescriptor_t& in) {
    EXPECT_EQ(0, std::memcmp(got.image_processing_model, in.image_processing_model, 16));
    EXPECT_EQ(0, std::memcmp(got.colorimetric_data_set_identifier, in.colorimetric_data_set_identifier, 16));
    EXPECT_EQ(got.flip, 1);
    EXPECT_EQ(got.flop, 0);
    EXPECT_EQ(textOf(got.image_processing_version), textOf(in.image_processing_version));
    // Stops here on a wrong count, so that missing tables are not compared one by one below.
    ASSERT_EQ(got.model_parameter_tables.count, 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(textOf(got.model_parameter_tables.tables[i].name),
                  textOf(in.model_parameter_tables.tables[i].name));
        EXPECT_EQ(bytesOf(got.model_parameter_tables.tables[i].data),
                  bytesOf(in.model_parameter_tables.tables[i].data));
    }
    EXPECT_EQ(textOf(got.video_codec_version), textOf(in.video_codec_version));
}

// Follows the two pointers from the picture descriptor and checks the whole tree beneath them.
// Both are asserted first: if a sub-descriptor was not linked on reading, its pointer is null and
// must not be followed.
void expectTextureAndClip(const zorvmxf_picture_essence_descriptor_t& got, const Records& r) {
    ASSERT_NE(got.texture_processing_subdescriptor, nullptr);
    const zorvmxf_texture_processing_subdescriptor_t& t = *got.texture_processing_subdescriptor;
    EXPECT_EQ(t.texture_applied, 1);
    EXPECT_EQ(t.temporal_processing_applied, 0);
    EXPECT_EQ(t.burst_noise_reduction_applied, 1);
    EXPECT_EQ(t.gen1.noise_reduction_mode, 3);
    EXPECT_EQ(t.gen1.noise_reduction_strength_present, 1);
    expectFloat(t.gen1.noise_reduction_strength, 0.5f);
    expectFloat(t.gen1.image_sharpness, 1.25f);
    expectFloat(t.gen1.image_detail, -0.75f);

    ASSERT_NE(got.clip_subdescriptor, nullptr);
    const zorvmxf_clip_subdescriptor_t& c = *got.clip_subdescriptor;
    const zorvmxf_sensor_characteristics_t& s = c.sensor_characteristics;
    EXPECT_EQ(textOf(s.sensor_name), textOf(r.clip.sensor_characteristics.sensor_name));
    expectFloat(s.pixel_pitch, 6.25f);
    expectFloat(s.dimensions.width, 27.5f);
    expectFloat(s.dimensions.height, 15.5f);
    EXPECT_EQ(s.acquisition_rectangle.top_offset, 1);
    EXPECT_EQ(s.acquisition_rectangle.left_offset, 2);
    EXPECT_EQ(s.acquisition_rectangle.width, 60);
    EXPECT_EQ(s.acquisition_rectangle.height, 30);
    EXPECT_EQ(s.sensor_user_pixel_mask_active, 1);
    EXPECT_EQ(bytesOf(s.sensor_user_pixel_mask_data), r.mask);
    EXPECT_EQ(c.image_checksum_type_present, 1);
    EXPECT_EQ(c.image_checksum_type, 2);

    const zorvmxf_color_processing_t& cp = c.color_processing;
    const zorvmxf_color_processing_t& in = r.clip.color_processing;
    EXPECT_EQ(cp.white_balance_applied, 1);
    // The encoding consists of two 16-byte labels, so a single comparison covers the primaries and
    // the transfer function. The LUT checks below do the same with a plain 32.
    EXPECT_EQ(
        0, std::memcmp(&cp.scene_color_encoding, &in.scene_color_encoding, sizeof in.scene_color_encoding));
    EXPECT_EQ(cp.color_look_applied, 1);
    for (int i = 0; i < 3; ++i) {
        expectFloat(cp.cdl_slope[i], in.cdl_slope[i]);
        expectFloat(cp.cdl_offset[i], in.cdl_offset[i]);
        expectFloat(cp.cdl_power[i], in.cdl_power[i]);
    }
    expectFloat(cp.cdl_saturation, 0.875f);
    EXPECT_EQ(cp.look_intensity, 77u);
    EXPECT_EQ(textOf(cp.look_file_name), textOf(in.look_file_name));
    ASSERT_EQ(cp.lut3d_count, 2u);
    for (int i = 0; i < 2; ++i) {
        const zorvmxf_3d_lut_t& l = cp.lut_3ds[i];
        EXPECT_EQ(l.scaling_factor, 1000u + i);
        expectFloat(l.normalization_gain, 1.5f);
        EXPECT_EQ(l.mesh_points_per_channel, 33);
        EXPECT_EQ(bytesOf(l.lut_3d_data), r.lutData[i]);
        EXPECT_EQ(0, std::memcmp(&l.source_color_encoding, &in.lut_3ds[i].source_color_encoding, 32));
        EXPECT_EQ(0, std::memcmp(&l.target_color_encoding, &in.lut_3ds[i].target_color_encoding, 32));
        EXPECT_EQ(textOf(l.identifier), textOf(in.lut_3ds[i].identifier));
    }
    EXPECT_EQ(cp.nd_filter_count, 3u);
    ASSERT_EQ(cp.forward_tbcc.count, 2u);
    EXPECT_EQ(bytesOf(cp.forward_tbcc.data[0]), r.tbcc[0]);
    EXPECT_EQ(bytesOf(cp.forward_tbcc.data[1]), r.tbcc[1]);
    // The third filter uses the second table, so this entry shows that the map is read per filter
    // and not per table.
    EXPECT_EQ(cp.forward_tbcc.map[2], 1);
    ASSERT_EQ(cp.inverse_tbcc.count, 1u);
    EXPECT_EQ(bytesOf(cp.inverse_tbcc.data[0]), r.tbcc[2]);
}

} // namespace

// The fullest round trip: ZORVCORE picture with its sub-descriptors, two sound streams and one
// data stream. Besides the descriptors it checks values the header carries for the whole clip,
// namely the variant, the clip UMID and the identifications.
TEST(DescriptorWriters, ZorvcoreTreeReadsBack) {
    RoundTrip t;
    t.run({"ZORVCORE Frame-Wrapped VBE Essence Container", "ZORVCORE Picture Element",
           zw_container::zorvcore_vbe, 3, &zorvmxf_key_picture_descriptor,
           &zorvmxf_key_zorvcore_picture_essence_processing_subdescriptor},
          2, {}, true);
    // A failed assert inside run does not end this test, so the handle is checked before use.
    ASSERT_TRUE(t.file) << t.result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(t.file.get(), &d), 0);
    expectCommonPicture(*d, t.w.config().picture);
    ASSERT_NE(d->image_essence_processing_subdescriptor, nullptr);
    const zorvmxf_picture_essence_processing_subdescriptor_t& p = *d->image_essence_processing_subdescriptor;
    expectProcessing(p, t.r.processing);
    // Black level, maximum sample value and base image size are checked for the ZORVCORE set,
    // whose writer insists on them, as ZorvcoreProcessingRequirements shows.
    EXPECT_EQ(p.black_level_offset, 256u);
    EXPECT_EQ(p.max_sample_value, 4095u);
    EXPECT_EQ(p.base_image_stored_width, 4096u);
    EXPECT_EQ(p.base_image_sampled_y_offset, 30u);
    EXPECT_EQ(bytesOf(p.unit_calibration_data), t.r.calibration);
    expectTextureAndClip(*d, t.r);

    uint32_t streams = 0;
    ASSERT_EQ(zorvmxf_number_of_audio_streams_get(t.file.get(), &streams), 0);
    ASSERT_EQ(streams, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        zorvmxf_aes3_sound_essence_descriptor_t* a = nullptr;
        ASSERT_EQ(zorvmxf_aes3_sound_essence_descriptor_get(t.file.get(), i, &a), 0);
        EXPECT_EQ(a->quantization_bits, 24u);
        EXPECT_EQ(a->block_align, 3);
        EXPECT_EQ(a->average_bytes_per_second, 144000u);
        EXPECT_EQ(a->audio_ref_level, -20);
        EXPECT_EQ(a->sample_rate.num, 48000);
        // Each stream keeps its own channel status.
        EXPECT_EQ(a->channel_status_mode, 2 + i);
        // Expects 0x85 for the first stream and 0x86 for the second, as fillSound set them.
        EXPECT_EQ(a->fixed_channel_status_data[0], 0x85 + i);
    }
    uint32_t dataStreams = 0;
    ASSERT_EQ(zorvmxf_number_of_data_streams_get(t.file.get(), &dataStreams), 0);
    ASSERT_EQ(dataStreams, 1u);
    zorvmxf_data_essence_descriptor_t* data = nullptr;
    ASSERT_EQ(zorvmxf_data_essence_descriptor_get(t.file.get(), 0, &data), 0);
    const zorvmxf_data_stream_subdescriptor_t& in = t.w.config().data[0].subdescriptor;
    const zorvmxf_data_stream_subdescriptor_t& got = data->subdescriptor;
    EXPECT_EQ(0, std::memcmp(got.subdescriptor_ul, in.subdescriptor_ul, 16));
    EXPECT_EQ(0, std::memcmp(got.linked_data_stream_id, in.linked_data_stream_id, 16));
    EXPECT_EQ(textOf(got.scheme_uri), textOf(in.scheme_uri));
    EXPECT_EQ(got.sample_rate_present, 1);
    EXPECT_EQ(std::uint32_t{got.sample_rate[0]}, 25u); // copied out of the packed record
    EXPECT_EQ(textOf(got.device_product_name), textOf(in.device_product_name));
    EXPECT_EQ(textOf(got.device_instance_identifier), textOf(in.device_instance_identifier));
    // The picture is track 2 and the two sound streams take 3 and 4, so the data stream gets 5.
    // Another number of sound streams would move it.
    EXPECT_EQ(data->linked_track_id, 5u);
    uint32_t staticVariant = 0, dynamicVariant = 0;
    ASSERT_EQ(zorvmxf_metadata_variants_get(t.file.get(), &staticVariant, &dynamicVariant), 0);
    EXPECT_EQ(staticVariant, 3u);
    uint8_t umid[32];
    ASSERT_EQ(zorvmxf_get_clip_umid(t.file.get(), umid), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(umid), 32), clipUmid());
    uint32_t ids = 0;
    ASSERT_EQ(zorvmxf_get_number_of_identifications(t.file.get(), &ids), 0);
    EXPECT_EQ(ids, 1u);
}

// The same picture record written through the CDCI descriptor. Here subsampling, component depth
// and the three colour labels must come back as well, and the processing set is the general one
// rather than the ZORVCORE one.
TEST(DescriptorWriters, ProresCdciReadsBack) {
    RoundTrip t;
    t.run({"ProRes Essence Container", "ProRes Picture Element", zw_container::prores, 3,
           &zorvmxf_key_cdci_descriptor, &zorvmxf_key_picture_essence_processing_subdescriptor},
          1);
    ASSERT_TRUE(t.file) << t.result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(t.file.get(), &d), 0);
    const zorvmxf_picture_essence_descriptor_t& in = t.w.config().picture;
    expectCommonPicture(*d, in);
    EXPECT_EQ(d->horizontal_subsampling, 2);
    EXPECT_EQ(d->vertical_subsampling, 1);
    EXPECT_EQ(d->component_depth, 12u);
    EXPECT_EQ(0, std::memcmp(d->transfer_characteristic, in.transfer_characteristic, 16));
    EXPECT_EQ(0, std::memcmp(d->color_primaries, in.color_primaries, 16));
    EXPECT_EQ(0, std::memcmp(d->coding_equations, in.coding_equations, 16));
    EXPECT_EQ(d->video_line_map[0], 42u);
    ASSERT_NE(d->image_essence_processing_subdescriptor, nullptr);
    expectProcessing(*d->image_essence_processing_subdescriptor, t.r.processing);
    expectTextureAndClip(*d, t.r);
}

// Covers the two kinds that are written without sub-descriptor sets. MPEG turns on the optional
// items of the descriptor; ZORVRAW carries its image orientation and colour filter layout in the
// descriptor itself.
TEST(DescriptorWriters, MpegAndZorvrawReadBack) {
    RoundTrip mpeg;
    mpeg.run({"MXF-GC Frame-wrapped MPEG-ES VideoStream-0 SID", "MPEG Frame Wrapping", zw_container::mpeg, 2,
              &zorvmxf_key_mpeg_video_descriptor, nullptr},
             0, [](WritingFile& w) {
                 // Each optional value is set together with its flag. The values differ widely, so
                 // an item stored under another one's tag would show.
                 zorvmxf_picture_essence_descriptor_t& d = w.config().picture;
                 d.signal_standard = 4;
                 d.bit_rate_present = 1;
                 d.bit_rate = 50000000;
                 d.max_gop_present = d.b_picture_count_present = d.closed_gop_present = 1;
                 d.max_gop = 15;
                 d.b_picture_count = 2;
                 d.closed_gop = 1;
                 d.field_dominance_present = d.active_format_descriptor_present = 1;
                 d.field_dominance = 1;
                 d.active_format_descriptor = 9;
                 d.image_alignment_offset_present = 1;
                 d.image_alignment_offset = 8;
                 d.black_ref_level_present = d.white_ref_level_present = d.color_range_present = 1;
                 d.black_ref_level = 16;
                 d.white_ref_level = 235;
                 d.color_range = 225;
                 d.color_siting_present = d.padding_bits_present = d.reversed_byte_order_present = 1;
                 d.color_siting = 4;
                 d.padding_bits = 3;
                 d.reversed_byte_order = 1;
                 d.single_sequence_present = 1;
                 d.single_sequence = 7; // written as 1
             });
    ASSERT_TRUE(mpeg.file) << mpeg.result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(mpeg.file.get(), &d), 0);
    expectCommonPicture(*d, mpeg.w.config().picture);
    EXPECT_EQ(d->bit_rate_present, 1);
    EXPECT_EQ(d->bit_rate, 50000000u);
    EXPECT_EQ(d->max_gop, 15);
    EXPECT_EQ(d->b_picture_count, 2);
    EXPECT_EQ(d->closed_gop, 1);
    EXPECT_EQ(d->field_dominance, 1);
    EXPECT_EQ(d->active_format_descriptor, 9);
    EXPECT_EQ(d->image_alignment_offset, 8);
    EXPECT_EQ(d->black_ref_level, 16u);
    EXPECT_EQ(d->white_ref_level, 235u);
    EXPECT_EQ(d->color_range, 225u);
    EXPECT_EQ(d->color_siting, 4);
    EXPECT_EQ(d->padding_bits, 3);
    EXPECT_EQ(d->reversed_byte_order, 1);
    EXPECT_EQ(d->horizontal_subsampling, 2);
    EXPECT_EQ(d->vertical_subsampling, 1);
    EXPECT_EQ(0, std::memcmp(d->coding_equations, mpeg.w.config().picture.coding_equations, 16));

    RoundTrip raw;
    raw.run({"ZORVRAW Picture Essence Container", "ZORVRAW Picture Essence Frame Wrapping",
             zw_container::zorvraw, 1, &zorvmxf_key_zorvraw_picture_essence_descriptor, nullptr},
            2, [](WritingFile& w) {
                // Changes the record in place through the pointer that fillPicture stored. Flip 0
                // with flop 1 is the reverse of the default pair.
                auto* p = w.config().picture.image_essence_processing_subdescriptor;
                p->cfa_layout_present = 1;
                label(p->cfa_layout, "CFA Order Red, Green, Green, Blue");
                p->flip = 0;
                p->flop = 1;
            });
    ASSERT_TRUE(raw.file) << raw.result;
    // The pointer is used again and now refers to the descriptor of the second file; the MPEG
    // values are no longer reachable through it.
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(raw.file.get(), &d), 0);
    expectCommonPicture(*d, raw.w.config().picture);
    // No processing set was written for this kind, yet the reader supplies the record: it fills
    // flip, flop and the filter layout from items of the picture descriptor.
    ASSERT_NE(d->image_essence_processing_subdescriptor, nullptr);
    const zorvmxf_picture_essence_processing_subdescriptor_t& p = *d->image_essence_processing_subdescriptor;
    EXPECT_EQ(p.flip, 0);
    EXPECT_EQ(p.flop, 1);
    EXPECT_EQ(p.cfa_layout_present, 1);
    EXPECT_EQ(0, std::memcmp(p.cfa_layout, raw.r.processing.cfa_layout, 16));
    EXPECT_EQ(d->component_depth, 12u);
}

namespace {

// Writes one set with its subtree (Instance UID index 20, counter from 21) and splits it into sets.
int64_t writeTree(WritingFile& w, const zorvmxf_match_key_t& key, zw_set_context ctx,
                  std::vector<Set>* sets = nullptr) {
    // Resetting the counter gives each call the same child UIDs, so repeated writes on one file
    // can be compared.
    w.state->header.next_uid_index = 21;
    Bytes bytes;
    const int64_t r = w.write(key, 20, &ctx, &bytes);
    // The list is replaced only after a successful write that produced bytes. After a failure it
    // still holds the sets of the call before.
    if (r > 0 && sets != nullptr)
        *sets = parseSets(bytes);
    return r;
}

// The pointers refer to elements of the given vector, so they are valid only until writeTree fills
// that vector again.
std::vector<const Set*> setsNamed(const std::vector<Set>& sets, const std::string& name) {
    std::vector<const Set*> found;
    for (const Set& s : sets)
        if (s.name() == name)
            found.push_back(&s);
    return found;
}

// Counts the items with a tag, adding 1 for each match. Unlike find it tells a missing item (0)
// and a repeated one (2) from the expected single item.
int itemCount(const Set& s, uint16_t tag) {
    int n = 0;
    for (const Item& i : s.items)
        n += i.tag == tag;
    return n;
}

// A configuration for writing single sets without a clip around them: the full picture record of
// fillPicture, one container label and no sound or data. The sub-descriptors are scheduled only
// when a processing key is given.
struct PictureFile {
    WritingFile w;
    Records r;
    PictureFile(uint32_t type, const zorvmxf_match_key_t* processing) {
        zw_config& c = w.config();
        c.picture_container_type = type;
        c.picture_element_count = 1;
        fillPicture(w, r);
        // The label is the ProRes one whatever the type; a test that needs another replaces it, as
        // the maximal clip does.
        c.essence_container_labels[0] = &zorvmxf_key_picture_essence_container_prores;
        c.essence_container_label_count = 1;
        if (processing != nullptr) {
            w.state->header.subdescriptor_keys[0] = processing;
            w.state->header.subdescriptor_keys[1] = &zorvmxf_key_texture_gen1_processing_subdescriptor;
            w.state->header.subdescriptor_keys[2] = &zorvmxf_key_clip_subdescriptor;
            w.state->header.subdescriptor_count = 3;
        }
    }
};

} // namespace

TEST(DescriptorWriters, ZorvrawScanningDirectionAndPreconditions) {
    // With no processing key the descriptor has no children, which is why exactly one set is
    // expected below.
    PictureFile f(zw_container::zorvraw, nullptr);
    zorvmxf_picture_essence_processing_subdescriptor_t& p = f.r.processing;
    p.cfa_layout_present = 1;
    label(p.cfa_layout, "CFA Order Green, Red, Blue, Green");
    zw_set_context ctx{};
    ctx.linked_track_id = 2;
    // The direction is 2 * flip + flop: flip alone gives 2, flop alone 1, both together 3.
    struct Case {
        uint8_t flip, flop, direction;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}};
    for (const Case& c : cases) {
        p.flip = c.flip;
        p.flop = c.flop;
        std::vector<Set> sets;
        ASSERT_GT(writeTree(f.w, zorvmxf_key_zorvraw_picture_essence_descriptor, ctx, &sets), 0);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].find(0x3405)->value, be(c.direction, 1));
        EXPECT_EQ(sets[0].find(0x3307)->value, be(0, 2));
        // The layout label is translated into the four letters of its pattern: Green, Red, Blue,
        // Green becomes GRBG.
        EXPECT_EQ(sets[0].find(tagOf(f.w, "ZORVRAW Bayer Pattern Descriptor"))->value, Bytes("GRBG", 4));
        EXPECT_EQ(sets[0].find(0x3006)->value, be(2, 4));
    }
    // The value of flop is still there, but without its flag the descriptor is refused. The flag
    // is restored afterwards so that the next refusal has a single cause.
    p.flop_present = 0;
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_zorvraw_picture_essence_descriptor, ctx), ZORVMXF_ERR_INVALID);
    p.flop_present = 1;
    // A label that names no known filter layout has no pattern letters to write, so it is refused
    // just as a missing one is.
    fillLabel(p.cfa_layout, 0x40);
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_zorvraw_picture_essence_descriptor, ctx), ZORVMXF_ERR_INVALID);
    p.cfa_layout_present = 0;
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_zorvraw_picture_essence_descriptor, ctx), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_zorvraw_picture_essence_processing_subdescriptor, ctx),
              ZORVMXF_ERR_INVALID);
    f.w.config().picture.image_essence_processing_subdescriptor = nullptr;
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_zorvraw_picture_essence_descriptor, ctx), ZORVMXF_ERR_INVALID);
    // None of the refused writes may leave an entry on the stack of pending sets, or the next
    // write would emit a stale child.
    EXPECT_EQ(f.w.file->write_stack_count, 0u);
}

// Looks at the bytes of a ProRes descriptor tree rather than at what a reader makes of them: item
// values, the order of the sets, and which sets use BER lengths.
TEST(DescriptorWriters, ProresCdciItemsAndSubdescriptorOrder) {
    PictureFile f(zw_container::prores, &zorvmxf_key_picture_essence_processing_subdescriptor);
    f.w.config().picture.signal_standard = 5; // ProRes writes 0
    zw_set_context ctx{};
    ctx.linked_track_id = 2;
    std::vector<Set> sets;
    ASSERT_GT(writeTree(f.w, zorvmxf_key_cdci_descriptor, ctx, &sets), 0);
    const Set& cdci = sets[0];
    EXPECT_EQ(cdci.name(), "CDCI Descriptor");
    EXPECT_EQ(cdci.find(0x3215)->value, be(0, 1));
    // Each of these items must occur exactly once; a plain lookup would not notice a duplicate.
    for (uint16_t tag : {0x3301, 0x3302, 0x3308, 0x3219, 0x321a, 0x3210})
        EXPECT_EQ(itemCount(cdci, tag), 1) << std::hex << tag;
    EXPECT_EQ(cdci.find(0x320d)->value, be(2, 4) + be(4, 4) + be(42, 4) + be(0, 4));
    // Sub-descriptors scheduled processing, texture, clip: written clip first, each subtree after its parent.
    std::vector<std::string> order;
    // Starts at 1 because the first set is the descriptor itself.
    for (size_t i = 1; i < sets.size(); ++i)
        order.push_back(sets[i].name());
    // Pending children are kept on a stack, so the last one scheduled is written first, followed
    // by its own children. Three tables (two forward, one inverse) and two LUTs give three and two
    // sets; the colour encodings are two per LUT plus one for the scene, five in all.
    const std::vector<std::string> expected = {"Clip SubDescriptor",
                                               "Color Processing",
                                               "Color Correction Table",
                                               "Color Correction Table",
                                               "Color Correction Table",
                                               "3D LUT",
                                               "Color Encoding",
                                               "Color Encoding",
                                               "3D LUT",
                                               "Color Encoding",
                                               "Color Encoding",
                                               "Color Encoding",
                                               "Sensor Characteristics",
                                               "Rectangle",
                                               "Sensor Dimensions",
                                               "Texture Gen1 Processing SubDescriptor",
                                               "Picture Essence Processing SubDescriptor",
                                               "Image Processing Model Parameters Table",
                                               "Image Processing Model Parameters Table"};
    EXPECT_EQ(order, expected);
    // BER forms: LUTs, tables and colour correction tables always; the others not.
    for (const Set& s : sets) {
        const bool ber = s.name() == "3D LUT" || s.name() == "Color Correction Table" ||
                         s.name() == "Image Processing Model Parameters Table";
        EXPECT_EQ(s.ber, ber) << s.name();
        if (ber) {
            // The sixth byte of a set key states how tags and lengths are coded; 0x13 stands for
            // two-byte tags with BER lengths.
            EXPECT_EQ(static_cast<uint8_t>(s.key[5]), 0x13);
        }
    }
    // CDL arrays of three floats.
    const Set& cp = *setsNamed(sets, "Color Processing")[0];
    // The float's bit pattern is taken with memcpy, the well-defined way to reinterpret it. The
    // first slope, 1.0, is 0x3f800000 and is given directly.
    uint32_t bits;
    const float slope = 1.25f;
    std::memcpy(&bits, &slope, 4);
    // Eight bytes of array header come first, so the first float lies at offset 8 and the second
    // at offset 12.
    EXPECT_EQ(cp.find(tagOf(f.w, "CDL Slope"))->value.substr(0, 12), be(3, 4) + be(4, 4) + be(0x3f800000, 4));
    EXPECT_EQ(cp.find(tagOf(f.w, "CDL Slope"))->value.substr(12, 4), be(bits, 4));
    // Colour correction map: one byte per ND filter.
    EXPECT_EQ(cp.find(tagOf(f.w, "Forward Color Correction Map"))->value,
              be(3, 4) + be(1, 4) + Bytes("\0\1\1", 3));
}

// Checks the limits on repeated children: sixteen parameter tables are written and seventeen
// refused; nine LUTs are refused too, while the maximal clip below writes eight.
TEST(DescriptorWriters, TableAndLutCounts) {
    PictureFile f(zw_container::prores, &zorvmxf_key_picture_essence_processing_subdescriptor);
    zorvmxf_image_processing_model_parameters_tables_t& tables = f.r.processing.model_parameter_tables;
    for (uint32_t i = 0; i < 16; ++i) {
        tables.tables[i].name = utf16("t");
        tables.tables[i].data = blockOf(f.r.tableData[0]);
    }
    zw_set_context ctx{};
    tables.count = 16;
    std::vector<Set> sets;
    ASSERT_GT(writeTree(f.w, zorvmxf_key_picture_essence_processing_subdescriptor, ctx, &sets), 0);
    EXPECT_EQ(setsNamed(sets, "Image Processing Model Parameters Table").size(), 16u);
    // The first four bytes of the reference list are its count, which must agree with the number
    // of table sets found above.
    EXPECT_EQ(beN(sets[0].find(tagOf(f.w, "Image Processing Model Parameters Tables"))->value, 0, 4), 16u);
    tables.count = 17;
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_picture_essence_processing_subdescriptor, ctx), ZORVMXF_ERR_INVALID);
    f.r.clip.color_processing.lut3d_count = 9;
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_color_processing, ctx), ZORVMXF_ERR_INVALID);
    EXPECT_EQ(f.w.file->write_stack_count, 0u);
}

// Calls the table writer directly, without the set around it, so that its return value and the
// children it schedules can be checked for each combination of counts.
TEST(DescriptorWriters, ColourCorrectionTableChecks) {
    PictureFile f(zw_container::prores, nullptr);
    zorvmxf_tbcc_data_sets_t tables{};
    const std::string data = "table";
    for (auto& d : tables.data)
        d = blockOf(data);
    // nd is the number of ND filters. Three tables for two filters are refused, as are a map entry
    // of 3 when the tables are 0 to 2, and seventeen filters. No tables at all is valid and writes
    // nothing. With three or sixteen tables and as many filters, both the references and the map
    // are written.
    struct Case {
        uint32_t count, nd;
        uint8_t lastMap;
        int64_t result; // < 0: the failure; else the number of items written
    } cases[] = {{3, 2, 0, ZORVMXF_ERR_PARAM},  {0, 5, 0, 0}, {3, 3, 3, ZORVMXF_ERR_PARAM},
                 {3, 17, 0, ZORVMXF_ERR_PARAM}, {3, 3, 2, 2}, {16, 16, 15, 2}};
    for (const Case& c : cases) {
        tables.count = c.count;
        // Filter i starts with table i, or with table 0 past the last one; then the entry of the
        // last filter in use is replaced by the case's value. The bound on nd keeps the case of
        // seventeen filters from writing past the sixteen entries.
        for (uint32_t i = 0; i < 16; ++i)
            tables.map[i] = static_cast<uint8_t>(i < c.count ? i : 0);
        if (c.nd > 0 && c.nd <= 16)
            tables.map[c.nd - 1] = c.lastMap;
        zw_set_context ctx{};
        // A direct call bypasses writeTree, so the UID counter has to be set here.
        f.w.state->header.next_uid_index = 21;
        zorvmxf_byte_range_t out{f.w.out.data(), f.w.out.size()};
        const int64_t r = zorvmxf_write_tbcc_data_sets(f.w.file.get(), &out, &ctx, &tables, c.nd,
                                                       &zorvmxf_key_forward_color_correction_tables,
                                                       &zorvmxf_key_forward_color_correction_map);
        if (c.result < 0) {
            EXPECT_EQ(r, c.result) << c.count << "/" << c.nd;
            // No write loop runs after a direct call to take children off the stack, so it is
            // emptied by hand before the next case.
            f.w.file->write_stack_count = 0;
            continue;
        }
        ASSERT_GE(r, 0);
        // Items only: the tables batch (8 + 16 per table) and the map (8 + one byte per filter).
        const int64_t expected = c.result == 0 ? 0 : (4 + 8 + 16 * c.count) + (4 + 8 + c.nd);
        // The first 4 in each part is the item's two-byte tag and two-byte length. Three tables
        // and three filters make 4 + 8 + 48 = 60 and 4 + 8 + 3 = 15, together 75 bytes.
        EXPECT_EQ(r, expected) << c.count << "/" << c.nd;
        // One child is left pending for each table, none when there are no tables.
        EXPECT_EQ(f.w.file->write_stack_count, c.count);
        f.w.file->write_stack_count = 0;
    }
}

// A two-byte length field reaches 0xFFFF, so a mask one byte longer forces the whole set into BER
// form. The loop tries both sides of that limit.
TEST(DescriptorWriters, SensorCharacteristicsBerSwitch) {
    PictureFile f(zw_container::prores, nullptr);
    static std::string mask(0x10000, 'm');
    zorvmxf_sensor_characteristics_t& s = f.r.clip.sensor_characteristics;
    for (uint32_t length : {0xFFFFu, 0x10000u}) {
        // The block length is set separately from the string's size, so the same 65536 bytes serve
        // both cases.
        s.sensor_user_pixel_mask_data = {length, reinterpret_cast<uint8_t*>(mask.data())};
        std::vector<Set> sets;
        ASSERT_GT(writeTree(f.w, zorvmxf_key_clip_subdescriptor, zw_set_context{}, &sets), 0);
        const auto sensor = setsNamed(sets, "Sensor Characteristics");
        ASSERT_EQ(sensor.size(), 1u);
        EXPECT_EQ(sensor[0]->ber, length >= 0x10000);
        // The item must hold the full mask on both sides of the limit; a length cut to 16 bits
        // would give 0 in the second case.
        EXPECT_EQ(sensor[0]->find(tagOf(f.w, "Sensor User Pixel Mask Data"))->value.size(), length);
        EXPECT_EQ(sensor[0]->instanceUid().size(), 16u);
        // Colour processing is written before the sensor characteristics.
        EXPECT_EQ(sets[1].name(), "Color Processing");
    }
}

// The texture data item is required even when there is nothing to put in it: it is written with
// length 0, and a lookup must find it.
TEST(DescriptorWriters, TextureGen2WithoutDataWritesAnEmptyItem) {
    PictureFile f(zw_container::prores, nullptr);
    zorvmxf_texture_processing_subdescriptor_t& t = f.r.texture;
    t.gen2 = {};
    t.gen2.texture_file_name = utf16("grain.tex");
    std::vector<Set> sets;
    ASSERT_GT(writeTree(f.w, zorvmxf_key_texture_gen2_processing_subdescriptor, zw_set_context{}, &sets), 0);
    EXPECT_EQ(sets[0].find(tagOf(f.w, "Texture Data"))->value, Bytes());
    // "grain.tex" has nine characters of two bytes each, so 18 bytes mean that no terminator is
    // written.
    EXPECT_EQ(sets[0].find(tagOf(f.w, "Texture File Name"))->value.size(), 18u);
    t.gen2.texture_data = blockOf(f.r.textureData);
    ASSERT_GT(writeTree(f.w, zorvmxf_key_texture_gen2_processing_subdescriptor, zw_set_context{}, &sets), 0);
    EXPECT_EQ(sets[0].find(tagOf(f.w, "Texture Data"))->value, f.r.textureData);
    // With the record detached from the picture descriptor the writer has no source for the set
    // and refuses it.
    f.w.config().picture.texture_processing_subdescriptor = nullptr;
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_texture_gen2_processing_subdescriptor, zw_set_context{}),
              ZORVMXF_ERR_INVALID);
}

TEST(DescriptorWriters, ZorvcoreProcessingRequirements) {
    PictureFile f(zw_container::zorvcore_vbe, nullptr);
    zorvmxf_picture_essence_processing_subdescriptor_t& p = f.r.processing;
    const auto& key = zorvmxf_key_zorvcore_picture_essence_processing_subdescriptor;
    // The complete record is written once first, so each refusal below can be put down to the one
    // flag that was cleared.
    ASSERT_GT(writeTree(f.w, key, zw_set_context{}), 0);
    // Pointers to the flags of four required values. The loop clears one, expects a refusal and
    // sets it again, leaving the record complete for the checks after it.
    uint8_t* fields[] = {&p.base_image_stored_width_present, &p.base_image_sampled_y_offset_present,
                         &p.black_level_offset_present, &p.max_sample_value_present};
    for (uint8_t* present : fields) {
        *present = 0;
        EXPECT_EQ(writeTree(f.w, key, zw_set_context{}), ZORVMXF_ERR_INVALID);
        *present = 1;
    }
    // A calibration data type without the data it describes is refused. With both present, each
    // becomes an item of its own.
    p.unit_calibration_data_type_present = 1;
    p.unit_calibration_data_present = 0;
    EXPECT_EQ(writeTree(f.w, key, zw_set_context{}), ZORVMXF_ERR_INVALID);
    p.unit_calibration_data_present = 1;
    std::vector<Set> sets;
    ASSERT_GT(writeTree(f.w, key, zw_set_context{}, &sets), 0);
    EXPECT_EQ(sets[0].find(tagOf(f.w, "ZORVCORE Unit Calibration Data"))->value, f.r.calibration);
    EXPECT_NE(sets[0].find(tagOf(f.w, "ZORVCORE Unit Calibration Data Type")), nullptr);
}

// The first group of sets takes its content from the context passed by the parent, and the context
// here is empty. The second group takes it from the picture records, which this file never
// received because fillPicture was not called. Both must give an error rather than an empty set.
TEST(DescriptorWriters, SetsWrittenFromDataRefuseNone) {
    WritingFile w;
    const zorvmxf_match_key_t* keys[] = {&zorvmxf_key_rectangle, &zorvmxf_key_color_encoding,
                                         &zorvmxf_key_3d_lut, &zorvmxf_key_color_correction_table,
                                         &zorvmxf_key_image_processing_model_parameters_table};
    for (const zorvmxf_match_key_t* key : keys)
        EXPECT_EQ(writeTree(w, *key, zw_set_context{}), ZORVMXF_ERR_INVALID) << key->item_name;
    for (const zorvmxf_match_key_t* key :
         {&zorvmxf_key_clip_subdescriptor, &zorvmxf_key_sensor_characteristics, &zorvmxf_key_color_processing,
          &zorvmxf_key_texture_gen1_processing_subdescriptor,
          &zorvmxf_key_picture_essence_processing_subdescriptor})
        EXPECT_EQ(writeTree(w, *key, zw_set_context{}), ZORVMXF_ERR_INVALID) << key->item_name;
}

// Checks the parent of several tracks: which descriptors it writes and in what order, the track
// each belongs to, and that each sound stream is written from its own record.
TEST(DescriptorWriters, MultipleDescriptorChildren) {
    PictureFile f(zw_container::prores, nullptr);
    zw_config& c = f.w.config();
    fillSound(f.w, 2);
    // Equal sound records: the two descriptors differ only in Linked Track ID.
    std::memcpy(&c.sound[1], &c.sound[0], sizeof c.sound[0]);
    c.essence_container_labels[1] = &zorvmxf_key_aes_audio_frame_wrapped_container;
    c.essence_container_label_count = 2;
    f.w.state->header.picture_descriptor_key = &zorvmxf_key_cdci_descriptor;
    f.w.state->header.container_constraints = 1;
    zw_set_context ctx{};
    ctx.linked_track_id = 2;
    std::vector<Set> sets;
    ASSERT_GT(writeTree(f.w, zorvmxf_key_multiple_descriptor, ctx, &sets), 0);
    std::vector<std::string> order;
    for (const Set& s : sets)
        order.push_back(s.name());
    // The children come off the stack in reverse: the constraints set first, then the second sound
    // stream, the first one, and the picture descriptor last.
    EXPECT_EQ(order, (std::vector<std::string>{"Multiple Descriptor", "Container Constraints Sub-Descriptor",
                                               "AES3 Sound Essence Descriptor",
                                               "AES3 Sound Essence Descriptor", "CDCI Descriptor"}));
    EXPECT_EQ(sets[0].find(0x3004)->value,
              Bytes("\x06\x0e\x2b\x34\x04\x01\x01\x03\x0d\x01\x03\x01\x02\x7f\x01\x00", 16));
    EXPECT_EQ(sets[1].items.size(), 1u); // the Instance UID only
    // Because of the reversed order the second stream stands before the first. Their track numbers
    // below, 4 and 3, confirm it.
    const Set& second = sets[2];
    const Set& first = sets[3];
    EXPECT_EQ(first.find(0x3006)->value, be(3, 4));
    EXPECT_EQ(second.find(0x3006)->value, be(4, 4));
    ASSERT_EQ(first.items.size(), second.items.size());
    // Skips the Instance UID and the Linked Track ID, which must differ between any two
    // descriptors; everything else has to be identical.
    for (size_t i = 0; i < first.items.size(); ++i)
        if (first.items[i].tag != 0x3c0a && first.items[i].tag != 0x3006) {
            EXPECT_EQ(first.items[i].value, second.items[i].value) << std::hex << first.items[i].tag;
        }
    // An array of one element of one byte, holding the mode 2 of the first stream.
    EXPECT_EQ(first.find(0x3d10)->value, be(1, 4) + be(1, 4) + be(2, 1));
    // The 24 status bytes form a single array element: count 1, element size 24, then the bytes.
    EXPECT_EQ(first.find(0x3d11)->value, be(1, 4) + be(24, 4) + Bytes(24, '\x85'));
    EXPECT_EQ(first.find(0x3d07)->value, be(1, 4));
    EXPECT_EQ(sets[4].find(0x3006)->value, be(2, 4));

    // Per-stream records: the second stream keeps its own channel status.
    c.sound[1].channel_status_mode = 9;
    ASSERT_GT(writeTree(f.w, zorvmxf_key_multiple_descriptor, ctx, &sets), 0);
    EXPECT_EQ(sets[2].find(0x3d10)->value, be(1, 4) + be(1, 4) + be(9, 1));
    c.sound_container_type = 0;
    // Sound streams without a sound container type are refused, which makes the whole tree fail.
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_multiple_descriptor, ctx), ZORVMXF_ERR_INVALID);
}

// The label in the data record decides which sub-descriptor set is written. The test goes through
// the device form, the plain form and an unknown label, and then writes the generic data
// descriptor.
TEST(DescriptorWriters, DataDescriptors) {
    PictureFile f(zw_container::zorvcore_vbe, nullptr);
    zw_config& c = f.w.config();
    c.data_streams = 1;
    zorvmxf_data_stream_subdescriptor_t& s = c.data[0].subdescriptor;
    label(s.subdescriptor_ul, "Data Stream Device SubDescriptor");
    fillLabel(s.linked_data_stream_id, 0x30);
    s.scheme_uri = utf16("urn:x");
    s.sample_rate_present = 1;
    s.sample_rate[0] = 25;
    s.sample_rate[1] = 1;
    s.device_creator_name = utf16("maker");
    s.device_product_name = utf16("camera");
    s.device_version = utf16("1");
    s.device_instance_identifier = utf16("42");
    zw_set_context ctx{};
    ctx.linked_track_id = 5;
    std::vector<Set> sets;
    ASSERT_GT(writeTree(f.w, zorvmxf_key_supplemental_data_essence_descriptor, ctx, &sets), 0);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].find(0x3006)->value, be(5, 4));
    EXPECT_EQ(sets[0].find(0x3004)->value, ulOf(zorvmxf_key_supplemental_data_essence_container));
    EXPECT_EQ(sets[1].name(), "Data Stream Device SubDescriptor");
    // Text is written as big-endian UTF-16 without a terminator: six letters, each after a zero
    // byte, make 12 bytes. The explicit length keeps Bytes from stopping at the first of those
    // zeros.
    EXPECT_EQ(sets[1].find(tagOf(f.w, "Device Product Name"))->value, Bytes("\0c\0a\0m\0e\0r\0a", 12));
    EXPECT_EQ(sets[1].find(tagOf(f.w, "Data Stream Sample Rate"))->value, be(25, 4) + be(1, 4));
    EXPECT_EQ(sets[1].find(tagOf(f.w, "Linked Data Stream ID"))->value,
              Bytes(reinterpret_cast<const char*>(s.linked_data_stream_id), 16));
    // The record still holds the device names, but the plain set has no place for them, so the
    // lookup below must return null.
    label(s.subdescriptor_ul, "Data Stream SubDescriptor");
    ASSERT_GT(writeTree(f.w, zorvmxf_key_supplemental_data_essence_descriptor, ctx, &sets), 0);
    EXPECT_EQ(sets[1].name(), "Data Stream SubDescriptor");
    EXPECT_EQ(sets[1].find(tagOf(f.w, "Device Product Name")), nullptr);
    // A label matching neither of the two forms leaves the writer without a set to write, and it
    // refuses.
    fillLabel(s.subdescriptor_ul, 0x50);
    EXPECT_EQ(writeTree(f.w, zorvmxf_key_supplemental_data_essence_descriptor, ctx), ZORVMXF_ERR_INVALID);
    // Generic data descriptor: the data essence coding names the context's kind.
    ctx.kind = &zorvmxf_key_supplemental_data_essence_container;
    ASSERT_GT(writeTree(f.w, zorvmxf_key_generic_data_essence_descriptor, ctx, &sets), 0);
    EXPECT_EQ(sets[0].find(0x3e01)->value, ulOf(zorvmxf_key_supplemental_data_essence_container));
    // The two labels differ in this descriptor: the coding item repeats the context's kind, while
    // the container item names the auxiliary data container.
    EXPECT_EQ(sets[0].find(0x3004)->value, ulOf(zorvmxf_key_aux_data_essence_container_label));
}

TEST(DescriptorWriters, MaximalClipFitsTheWriteStack) {
    // Eight sound streams, a data stream, sixteen parameter tables, eight LUTs and sixteen forward and
    // inverse colour correction tables: the most children a header holds pending at once.
    PictureFile f(zw_container::zorvcore_vbe, &zorvmxf_key_zorvcore_picture_essence_processing_subdescriptor);
    // Sets up by hand what RoundTrip::run would configure, since only the written header is
    // examined and no clip is assembled or opened.
    zw_config& c = f.w.config();
    c.static_variant = 3;
    c.picture_element_key = &zorvmxf_key_zorvcore_picture_element;
    c.essence_container_labels[0] = &zorvmxf_key_zorvcore_frame_wrapped_vbe_essence_container;
    c.essence_container_labels[1] = &zorvmxf_key_aes_audio_frame_wrapped_container;
    c.essence_container_labels[2] = &zorvmxf_key_supplemental_data_essence_container;
    c.essence_container_label_count = 3;
    f.w.state->header.picture_descriptor_key = &zorvmxf_key_picture_descriptor;
    fillSound(f.w, 8);
    c.data_streams = 1;
    label(c.data[0].subdescriptor.subdescriptor_ul, "Data Stream SubDescriptor");
    f.w.state->header.data_descriptor_key = &zorvmxf_key_supplemental_data_essence_descriptor;
    zorvmxf_image_processing_model_parameters_tables_t& tables = f.r.processing.model_parameter_tables;
    tables.count = 16;
    for (auto& t : tables.tables)
        t.data = blockOf(f.r.tableData[0]);
    zorvmxf_color_processing_t& cp = f.r.clip.color_processing;
    cp.lut3d_count = 8;
    // Slots 0 and 1 were filled by fillPicture. The others are copies of the first and share its
    // data block, which does no harm because the writer treats each slot as a LUT of its own.
    for (int i = 2; i < 8; ++i)
        cp.lut_3ds[i] = cp.lut_3ds[0];
    cp.nd_filter_count = 16;
    cp.forward_tbcc.count = cp.inverse_tbcc.count = 16;
    // Filter i uses table i in both directions. Sixteen filters are needed because there may not
    // be more tables than filters.
    for (uint8_t i = 0; i < 16; ++i) {
        cp.forward_tbcc.data[i] = cp.inverse_tbcc.data[i] = blockOf(f.r.tbcc[0]);
        cp.forward_tbcc.map[i] = cp.inverse_tbcc.map[i] = i;
    }
    // Adds twelve descriptive sets, so that they are pending in the same header as the descriptor
    // tree.
    c.descriptive.count = 12;
    Bytes header;
    ASSERT_GT(f.w.writeHeaderSets(&header), 0);
    const std::vector<Set> sets = parseSets(header);
    EXPECT_EQ(setsNamed(sets, "AES3 Sound Essence Descriptor").size(), 8u);
    // Sixteen forward and sixteen inverse tables; fewer would mean that children were lost when
    // the stack was full.
    EXPECT_EQ(setsNamed(sets, "Color Correction Table").size(), 32u);
    EXPECT_EQ(setsNamed(sets, "3D LUT").size(), 8u);
    EXPECT_EQ(setsNamed(sets, "Clip Descriptive Metadata").size(), 12u);
    EXPECT_EQ(setsNamed(sets, "Container Constraints Sub-Descriptor").size(), 1u);
    // Everything that was scheduled has also been written. The reference check below completes
    // this from the other side, by looking for the target of each reference.
    EXPECT_EQ(f.w.file->write_stack_count, 0u);
    // Every strong reference of the whole header names a set that was written.
    EXPECT_EQ(unresolvedReferences(sets), std::vector<std::string>{});
}
