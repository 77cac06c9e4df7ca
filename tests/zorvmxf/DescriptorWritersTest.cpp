// Descriptor writers: every descriptor kind written into header metadata, spliced into an assembled clip and
// read back by zorvmxf_open, compared with the records it was written from; plus the writers' refusals and
// the byte forms the reading side does not show (BER switches, arrays, per-stream sound descriptors).
#include "SetWriterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace setwriter;
using mxftest::be;
using mxftest::ulOf;

namespace {

void utf16(zorvmxf_utf16_string_t& s, const char* ascii)
{
    ASSERT_EQ(zorvmxf_cstr_ascii_to_utf16(ascii, &s), 0);
}

void label(uint8_t* out, const char* name)
{
    ASSERT_EQ(zorvmxf_ul_from_item_name_get(out, name), 0) << name;
}

void fillLabel(uint8_t* out, uint8_t seed)
{
    const uint8_t prefix[8] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d};
    std::memcpy(out, prefix, 8);
    for (int i = 8; i < 16; ++i)
        out[i] = static_cast<uint8_t>(seed + i);
}

zorvmxf_data_block_t blockOf(const std::string& s)
{
    return zorvmxf_data_block_t{static_cast<uint32_t>(s.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()))};
}

std::string bytesOf(const zorvmxf_data_block_t& b)
{
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}

std::string textOf(const zorvmxf_utf16_string_t& s) { return std::string(reinterpret_cast<const char*>(s.text), s.length); }

// Records the descriptors are written from; kept alive for the writing file.
struct Records {
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
    std::string tableData[2] = {"table-data-0", "table-data-1"};
    std::string calibration = "calibration-bytes";
    std::string lutData[2] = {std::string(64, '\x21'), std::string(96, '\x42')};
    std::string tbcc[3] = {"forward-0", "forward-1", "inverse-0"};
    std::string mask = "mask";
    std::string textureData = "texture-bytes";
};

// Fills the picture descriptor of a 64 x 32 clip and its sub-descriptor records.
void fillPicture(WritingFile& w, Records& r)
{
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
    d.image_start_offset_present = 1;
    d.image_start_offset = 7;
    fillLabel(d.transfer_characteristic, 1);
    fillLabel(d.color_primaries, 2);
    fillLabel(d.coding_equations, 3);
    d.coding_equations_present = 1;

    zorvmxf_picture_essence_processing_subdescriptor_t& p = r.processing;
    fillLabel(p.image_processing_model, 4);
    fillLabel(p.colorimetric_data_set_identifier, 5);
    p.flip_present = p.flop_present = 1;
    p.flip = 1;
    p.flop = 0;
    p.image_processing_version_present = 1;
    utf16(p.image_processing_version, "1.2");
    p.model_parameter_tables.count = 2;
    for (int i = 0; i < 2; ++i) {
        utf16(p.model_parameter_tables.tables[i].name, i ? "second" : "first");
        utf16(p.model_parameter_tables.tables[i].version, "v1");
        p.model_parameter_tables.tables[i].data = blockOf(r.tableData[i]);
    }
    p.video_codec_version_present = 1;
    utf16(p.video_codec_version, "codec 3");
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
    d.image_essence_processing_subdescriptor = &p;

    zorvmxf_texture_processing_subdescriptor_t& t = r.texture;
    label(t.subdescriptor_ul, "Texture Gen1 Processing SubDescriptor");
    t.texture_applied = 1;
    t.burst_noise_reduction_applied = 1;
    t.gen1.noise_reduction_mode = 3;
    t.gen1.noise_reduction_strength_present = 1;
    t.gen1.noise_reduction_strength = 0.5f;
    t.gen1.image_sharpness = 1.25f;
    t.gen1.image_detail = -0.75f;
    d.texture_processing_subdescriptor = &t;

    zorvmxf_clip_subdescriptor_t& c = r.clip;
    zorvmxf_sensor_characteristics_t& s = c.sensor_characteristics;
    utf16(s.sensor_name, "sensor");
    s.pixel_pitch = 6.25f;
    s.dimensions = {27.5f, 15.5f};
    s.acquisition_rectangle = {1, 2, 60, 30};
    s.sensor_user_pixel_mask_active = 1;
    s.sensor_user_pixel_mask_data_present = 1;
    s.sensor_user_pixel_mask_data = blockOf(r.mask);
    zorvmxf_color_processing_t& cp = c.color_processing;
    cp.white_balance_applied = 1;
    fillLabel(cp.scene_color_encoding.primaries_and_white_point, 6);
    fillLabel(cp.scene_color_encoding.transfer_function, 7);
    cp.color_look_applied = 1;
    for (int i = 0; i < 3; ++i) {
        cp.cdl_slope[i] = 1.0f + 0.25f * i;
        cp.cdl_offset[i] = -0.125f * i;
        cp.cdl_power[i] = 0.5f + i;
    }
    cp.cdl_saturation = 0.875f;
    cp.look_intensity_present = 1;
    cp.look_intensity = 77;
    cp.look_file_name_present = 1;
    utf16(cp.look_file_name, "look.cube");
    cp.lut3d_count = 2;
    for (int i = 0; i < 2; ++i) {
        zorvmxf_3d_lut_t& l = cp.lut_3ds[i];
        l.scaling_factor = 1000u + i;
        l.normalization_gain = 1.5f;
        l.normalization_offset = 0.25f;
        l.mesh_points_per_channel = 33;
        l.lut_3d_data = blockOf(r.lutData[i]);
        fillLabel(l.data_layout, 8);
        fillLabel(l.source_color_encoding.primaries_and_white_point, static_cast<uint8_t>(9 + i));
        fillLabel(l.source_color_encoding.transfer_function, 10);
        fillLabel(l.target_color_encoding.primaries_and_white_point, 11);
        fillLabel(l.target_color_encoding.transfer_function, static_cast<uint8_t>(12 + i));
        l.identifier_present = 1;
        utf16(l.identifier, i ? "lut-b" : "lut-a");
    }
    cp.nd_filter_count = 3;
    cp.forward_tbcc.count = 2;
    cp.forward_tbcc.data[0] = blockOf(r.tbcc[0]);
    cp.forward_tbcc.data[1] = blockOf(r.tbcc[1]);
    cp.forward_tbcc.map[0] = 0;
    cp.forward_tbcc.map[1] = 1;
    cp.forward_tbcc.map[2] = 1;
    cp.inverse_tbcc.count = 1;
    cp.inverse_tbcc.data[0] = blockOf(r.tbcc[2]);
    c.image_checksum_type_present = 1;
    c.image_checksum_type = 2;
    d.clip_subdescriptor = &c;
}

void fillSound(WritingFile& w, uint32_t streams)
{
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
        a.channel_status_mode = static_cast<uint8_t>(2 + i);
        std::memset(a.fixed_channel_status_data, 0x85 + i, 24);
        c.sound_configured[i] = 1;
    }
    w.state->header.sound_descriptor_key = &zorvmxf_key_aes3_sound_essence_descriptor;
}

// Essence kinds of a round trip: container, element, the picture descriptor kind, variant.
struct Kind {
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
    mxftest::MemoryFile source;
    mxftest::FileHandle file;
    int32_t result = -100;

    void run(const Kind& k, uint32_t soundStreams)
    {
        zw_config& c = w.config();
        c.picture_container_type = k.type;
        c.picture_element_count = 1;
        c.static_variant = k.staticVariant;
        c.picture_element_key = zorvmxf_key_from_item_name_get(k.element);
        fillPicture(w, r);
        label(c.picture.picture_essence_coding, k.container);
        fillSound(w, soundStreams);
        c.essence_container_labels[0] = zorvmxf_key_from_item_name_get(k.container);
        c.essence_container_labels[1] = &zorvmxf_key_aes_audio_frame_wrapped_container;
        c.essence_container_label_count = soundStreams > 0 ? 2 : 1;
        utf16(c.identification.company_name, "maker");
        utf16(c.identification.product_name, "writer");
        w.state->header.picture_descriptor_key = k.descriptor;
        if (k.processing != nullptr) {
            w.state->header.subdescriptor_keys[0] = k.processing;
            w.state->header.subdescriptor_keys[1] = &zorvmxf_key_texture_gen1_processing_subdescriptor;
            w.state->header.subdescriptor_keys[2] = &zorvmxf_key_clip_subdescriptor;
            w.state->header.subdescriptor_count = 3;
        }
        // The metadata of a finished clip: durations known.
        w.state->finalise.finalising = true;
        w.state->file.frame_count = 3;
        Bytes sets;
        ASSERT_GT(w.writeHeaderSets(&sets), 0);
        mxftest::ClipSpec spec;
        spec.frames = 3;
        spec.soundStreams = static_cast<int>(soundStreams);
        spec.container = k.container;
        spec.pictureElement = k.element;
        spec.extraHeader = [](mxftest::HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>&) {
            h.raw(headerPadding(256 * 1024));
        };
        source.bytes = mxftest::assembleClip(spec).file;
        ASSERT_TRUE(spliceHeader(source.bytes, w.primerPack() + sets));
        // ProRes and MPEG containers are taken in lenient mode only.
        file = mxftest::openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    }
};

void expectFloat(float a, float b) { EXPECT_FLOAT_EQ(a, b); }

void expectCommonPicture(const zorvmxf_picture_essence_descriptor_t& got, const zorvmxf_picture_essence_descriptor_t& in)
{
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
    EXPECT_EQ(got.linked_track_id, 2u);
    EXPECT_EQ(0, std::memcmp(got.essence_container, in.picture_essence_coding, 16));
}

void expectProcessing(const zorvmxf_picture_essence_processing_subdescriptor_t& got,
                      const zorvmxf_picture_essence_processing_subdescriptor_t& in)
{
    EXPECT_EQ(0, std::memcmp(got.image_processing_model, in.image_processing_model, 16));
    EXPECT_EQ(0, std::memcmp(got.colorimetric_data_set_identifier, in.colorimetric_data_set_identifier, 16));
    EXPECT_EQ(got.flip, 1);
    EXPECT_EQ(got.flop, 0);
    EXPECT_EQ(textOf(got.image_processing_version), textOf(in.image_processing_version));
    ASSERT_EQ(got.model_parameter_tables.count, 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(textOf(got.model_parameter_tables.tables[i].name), textOf(in.model_parameter_tables.tables[i].name));
        EXPECT_EQ(bytesOf(got.model_parameter_tables.tables[i].data), bytesOf(in.model_parameter_tables.tables[i].data));
    }
    EXPECT_EQ(textOf(got.video_codec_version), textOf(in.video_codec_version));
}

void expectTextureAndClip(const zorvmxf_picture_essence_descriptor_t& got, const Records& r)
{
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
    EXPECT_EQ(0, std::memcmp(&cp.scene_color_encoding, &in.scene_color_encoding, sizeof in.scene_color_encoding));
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
    EXPECT_EQ(cp.forward_tbcc.map[2], 1);
    ASSERT_EQ(cp.inverse_tbcc.count, 1u);
    EXPECT_EQ(bytesOf(cp.inverse_tbcc.data[0]), r.tbcc[2]);
}

} // namespace

TEST(DescriptorWriters, ZorvcoreTreeReadsBack)
{
    RoundTrip t;
    t.run({"ZORVCORE Frame-Wrapped VBE Essence Container", "ZORVCORE Picture Element", zw_container::zorvcore_vbe, 3,
           &zorvmxf_key_picture_descriptor, &zorvmxf_key_zorvcore_picture_essence_processing_subdescriptor},
          2);
    ASSERT_TRUE(t.file) << t.result;
    zorvmxf_picture_essence_descriptor_t* d = nullptr;
    ASSERT_EQ(zorvmxf_picture_essence_descriptor_get(t.file.get(), &d), 0);
    expectCommonPicture(*d, t.w.config().picture);
    ASSERT_NE(d->image_essence_processing_subdescriptor, nullptr);
    const zorvmxf_picture_essence_processing_subdescriptor_t& p = *d->image_essence_processing_subdescriptor;
    expectProcessing(p, t.r.processing);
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
        EXPECT_EQ(a->fixed_channel_status_data[0], 0x85 + i);
    }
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

TEST(DescriptorWriters, ProresCdciReadsBack)
{
    RoundTrip t;
    t.run({"ProRes Essence Container", "ProRes Picture Element", zw_container::prores, 3, &zorvmxf_key_cdci_descriptor,
           &zorvmxf_key_picture_essence_processing_subdescriptor},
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
