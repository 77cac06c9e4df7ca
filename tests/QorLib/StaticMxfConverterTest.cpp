// Static metadata to MXF header records and back: every mapped field, the native MXF values kept in the
// generic metadata, record capacities, and the exact failure messages.
#include "Metadata/Converter/StaticMxfConverter.h"
#include "ErrorCapture.h"

#include "Metadata/Converter/MxfConverterUtils.h"
#include "Result.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace QorLib;
using Processing::Primaries;
using Processing::TransferCurve;
using Processing::WhitePoint;

namespace {

using Testing::errorMessage;

// Compares all 16 bytes of a record's label with a library key, so `ul` must point to at least 16
// readable bytes.
bool sameUl(const std::uint8_t* ul, const zorvmxf_match_key_t& key) {
    return std::memcmp(ul, key.ul, 16) == 0;
}

// Copies a record's data block into a vector, so that comparisons look at the content and not at
// the pointer. A null `data` gives an empty vector whatever `length` says.
std::vector<std::uint8_t> bytesOf(const zorvmxf_data_block_t& block) {
    return block.data ? std::vector<std::uint8_t>(block.data, block.data + block.length)
                      : std::vector<std::uint8_t>{};
}

// Makes a test pattern in which byte i is `seed` + i, wrapping at 256: `bytes(5, 0x40)` is 40 41
// 42 43 44. The blocks of the test clip use different seeds, so data that lands in the wrong field
// fails the comparison.
std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(seed + i);
    return out;
}

// The layout label of the second native "LUT-A" entry. It is shared by the metadata below and the
// tests that expect this entry to win over the first one.
const char* kDataLayout = "060e2b34.0401010d.0e170103.01010000";

// A ZORVRAW clip with every clip-level set filled, as a camera file gives it.
StaticMetadata cameraMetadata() {
    StaticMetadata m;
    // This has to come first: the lines below reach through the optional camera sets
    // (`sensorState`, `color`, `processing`, `texture`, `whiteBalance`), which must hold a value
    // by then.
    addEmptyCameraSets(m);
    // The sensor size is height first, then width. The fractions in this clip are sums of powers
    // of two (0.0078125 is 1/128), so they pass through the float fields of the records without
    // rounding and can be compared with plain equality after a round trip.
    m.sensorDevice = {Sensor::ColorFilterArrayLayout::Rggb, {24.5, 36.25}, "Sensor S35", 0.0078125};
    // The order is height, left, top, width. All four differ, so a swapped pair shows up in the
    // clip sub-descriptor test.
    m.sensorState->acquisitionRect = {3000, 8, 16, 4096};
    m.sensorState->burstDenoise = true;
    // The first value becomes `flop` and the second `flip`, so the record must say flop 1, flip 0.
    // The zero is a value that is present, not a missing one.
    m.sensorState->imageReversal = {1, 0};
    m.sensorState->userPixelMasking = Sensor::UserPixelMasking{true, bytes(5, 0x40)};
    m.clipInfo.videoCodec = Clip::VideoCodec::ZorvrawHde;
    m.clipInfo.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding::Coding13bitHde;
    m.clipInfo.videoCodecVersion = "3.1";
    m.clipInfo.clipCreationTime = "2024-05-17T08:30:00.000Z";
    m.clipInfo.clipDuration = 250;
    m.clipInfo.clipStartFrameNumber = 86400;
    m.clipInfo.clipUMID = "060a2b34.01010105.01010d20.13000000.00112233.44556677.8899aabb.ccddeeff";
    auto& size = m.imageSize;
    size.storedSize = {3000, 4096};
    // The order is height, x offset, y offset, width. The display rectangle below follows the same
    // order after its aspect ratio.
    size.sampledRect = {2990, 4, 5, 4090};
    size.displayRect = {"256/135", 2160, 16, 20, 4096};
    size.frameLayout = Recording::FrameLayout::FullFrame;
    // Height comes before width here too, so 4104 is what ends up in `base_image_stored_width`.
    size.baseImageStoredSize = Recording::ImageSizeRectangle{3008, 4104};
    size.baseImageSampledSize = Recording::SampledImageRectangle{3000, 2, 3, 4096};
    auto& color = *m.color;
    // Slope, offset and power triples, then the saturation. One offset is negative so that a lost
    // sign would be noticed.
    color.cdl = {{1.5, 1.25, 1.0}, {0.125, -0.25, 0.0}, {1.0, 0.5, 2.0}, 0.75, std::nullopt};
    color.lookApplied = true;
    color.lookInfo = {"look.cube", 80, true, "warm"};
    color.videoRenderingVersion = "2.0";
    color.sceneColorEncoding = {Primaries::GMX4, WhitePoint::D65, TransferCurve::Kurv4};
    Processing::The3DLut lut;
    lut.lut3DData = bytes(12, 1);
    lut.lut3DID = "LUT-A";
    lut.lut3DMeshPoints = 33;
    lut.lut3DNormalization = {0.5, 0.25};
    lut.lut3DScalingFactor = 4095;
    lut.lut3DSourceColorSpace = {Primaries::GMX4, WhitePoint::D65, TransferCurve::Kurv4};
    lut.lut3DTargetColorSpace = {Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886};
    color.lut3D = {lut};
    // Two forward data sets with a map of three entries, and one inverse set with its own map.
    // Each map entry is the index of a data set: the forward map {0, 1, 1} uses set 0 once and set
    // 1 twice.
    color.tbcc = Processing::Tbcc{{bytes(4, 9), bytes(3, 7)}, {0, 1, 1}, {{bytes(2, 3)}}, {{0, 0, 0}}};
    m.processing->imageProcessingModel = Processing::ImageProcessingModel::ImageProcessingGen3;
    m.processing->imageProcessingVersion = "5.2.1";
    m.processing->minimumRequiredImageProcessingVersion = "5.0";
    // The second table has a name and a version but no data. It must still be counted and written,
    // and come back from a round trip as an empty table.
    m.processing->imageProcessingModelParameterTables =
        std::vector<Processing::ImageProcessingModelParametersTable>{{bytes(6, 0x10), "gamma", "1.0"},
                                                                     {{}, "empty", "0.1"}};
    m.processing->blackLevelOffset = 256;
    m.processing->maxSampleValue = 4095;
    m.texture->textureApplied = true;
    m.texture->temporalProcessingApplied = true;
    // Just the second texture generation is filled. The texture test adds the first one later to
    // see which of the two is taken.
    m.texture->textureGen2 = Processing::TextureGen2{bytes(7, 0x20), "tex.bin"};
    m.whiteBalance->colorimetricDataSetIdentifier = Processing::ColorimetricDataSetIdentifier::S4RevA;
    m.whiteBalance->unitCalibrationData = bytes(9, 0x30);
    m.whiteBalance->whiteBalanceApplied = true;
    m.projectRate = {true, "30000/1001"};
    m.checksumStatic.checksumType = Recording::ImageChecksumType::Crc32c;
    // 24 bits, two channels and 48000 samples a second: the sound tests derive 3 bytes a sample
    // and 144000 bytes a second from these.
    m.audio = Recording::Audio{24, 2, "AES3", std::nullopt, 48000};
    return m;
}

// Builds one identification whose first label differs by `n`. The remainder keeps the group at
// eight hex digits: 3 gives "01020303", while 10 gives the same label as 0.
Mxf::NativeIdentification identification(int n) {
    return {"0102030" + std::to_string(n % 10) + ".0a0b0c0d.10111213.1a1b1c1d",
            "Maker",
            "Recorder",
            "1.2.3.4.5",
            "v1.2",
            "5d2ab870.e64f1c93.07a5de21.c8b3f906",
            "2023-12-31T23:59:59.000Z",
            "2.0.0.0.1"};
}

// The native values of a ProRes file as reading keeps them.
Mxf::GenericMetadata proresGenericMetadata() {
    Mxf::GenericMetadata gm;
    auto& np = gm.nativePictureEssenceDescriptor;
    // Native values name labels by the library's `item_name` text, not by their bytes. Writing
    // looks the name up again, so a name without a key is an error there.
    np.file = {zorvmxf_key_cdci_descriptor.item_name, 2,
               zorvmxf_key_mxf_gc_frame_wrapped_essence_container_prores_picture.item_name, "25/1"};
    // Zero and -1 are picked for their different treatment: a zero offset is left out of the
    // record, while the negative one is written with its presence flag.
    np.storedF2Offset = 0;
    np.displayF2Offset = -1;
    np.imageStartOffset = 7;
    np.imageEndOffset = 9;
    np.colorSpace = Processing::ColorSpace{Primaries::Rec2020, WhitePoint::D65, TransferCurve::HLG};
    np.videoLineMap = {42, 0};
    np.componentDepth = 10;
    // This text decides the numeric picture type: "coded" is written as 1.
    np.type = "coded";
    Mxf::PictureEssenceDescriptorMpeg mpeg;
    mpeg.colorSiting = 4;
    // An explicit zero. Unlike the zero F2 offset above, it is written with its presence flag set,
    // so zero and unset stay distinct for this field.
    mpeg.paddingBits = 0;
    mpeg.blackRefLevel = 64;
    mpeg.whiteRefLevel = 940;
    mpeg.colorRange = 897;
    mpeg.reversedByteOrder = false;
    // Signal standard 1, horizontal subsampling 2 and vertical subsampling 1 come first; the MPEG
    // values travel inside this coded part.
    np.coded =
        Mxf::PictureEssenceDescriptorCoded{1, 2, 1, std::nullopt, Mxf::CodingEquations::ItuRBt709, mpeg};
    // Both entries carry the same identifier with different layouts, which makes the lookup
    // ambiguous on purpose: the last entry has to win.
    gm.nativeLutThreeDList = {{"060e2b34.0401010d.0e170103.09090000", "LUT-A"}, {kDataLayout, "LUT-A"}};
    gm.nativePictureEssenceProcessingSubdescriptor = Mxf::NativePictureEssenceProcessingSubdescriptor{
        zorvmxf_key_picture_essence_processing_subdescriptor.item_name};
    gm.nativeIdentificationList = {identification(0), identification(1)};
    std::string status;
    // Gives 24 two-digit hex bytes with single spaces between them, "85 00 00 ...", which is 71
    // characters. There is no leading space, because the separator is skipped for i = 0.
    for (int i = 0; i < 24; ++i)
        status += (i ? " " : "") + std::string(i == 0 ? "85" : "00");
    // One descriptor although the clip has two channels, so the second channel has to be filled
    // from the clip's audio values. Here 192000 is 48000 samples of 4 bytes, which differs from
    // the 3 bytes that 24 bits would give.
    gm.nativeSoundEssenceDescriptorList = {
        {{zorvmxf_key_aes3_sound_essence_descriptor.item_name, 3,
          zorvmxf_key_mxf_gc_frame_wrapped_essence_container_prores_picture.item_name, "48000/1"},
         1,
         -20,
         4,
         192000,
         1,
         status}};
    gm.nativeTimecodeDescriptor.roundedTimecodeBase = 30;
    return gm;
}

} // namespace

// Without native metadata, the fields that have no other source must come out as zero or absent,
// while sizes, aspect ratio and picture coding still come from the clip-level sets.
TEST(StaticMxfConverterTest, PictureDescriptorWithoutNativeValues) {
    const StaticMetadata m = cameraMetadata();
    zorvmxf_picture_essence_descriptor_t p;
    // The record starts full of 0xa5, so a field the converter forgets to clear is seen by the
    // zero checks below instead of passing by luck.
    std::memset(&p, 0xa5, sizeof p);
    StaticMxfConverter::toPictureEssenceDescriptor(m, p);
    EXPECT_TRUE(isUnsetUl(p.descriptor_ul));
    EXPECT_TRUE(isUnsetUl(p.essence_container));
    EXPECT_TRUE(isUnsetUl(p.color_primaries));
    EXPECT_TRUE(isUnsetUl(p.transfer_characteristic));
    EXPECT_EQ(p.sample_rate.num, 0);
    EXPECT_EQ(p.sample_rate.den, 0u);
    // The presence flags are added up to check them in one go: a sum of zero means that none of
    // them is set.
    EXPECT_EQ(p.stored_f2_offset_present + p.display_f2_offset_present + p.image_start_offset_present +
                  p.image_end_offset_present + p.coding_equations_present + p.color_siting_present +
                  p.bit_rate_present,
              0);
    EXPECT_EQ(p.video_line_map[0] + p.video_line_map[1] + p.component_depth + p.picture_type, 0u);
    // Converting the picture record alone doesn't link the sub-descriptors;
    // `toMxfEssenceDescriptors` does that for the whole bundle.
    EXPECT_EQ(p.image_essence_processing_subdescriptor, nullptr);

    // `FullFrame` is written as 0.
    EXPECT_EQ(p.frame_layout, 0);
    EXPECT_EQ(p.stored_height, 3000u);
    EXPECT_EQ(p.stored_width, 4096u);
    EXPECT_EQ(p.sampled_width, 4090u);
    EXPECT_EQ(p.sampled_height, 2990u);
    EXPECT_EQ(p.sampled_x_offset, 4);
    EXPECT_EQ(p.sampled_y_offset, 5);
    EXPECT_EQ(p.display_height, 2160u);
    EXPECT_EQ(p.display_width, 4096u);
    EXPECT_EQ(p.display_x_offset, 16);
    EXPECT_EQ(p.display_y_offset, 20);
    // The aspect ratio text "256/135" is split into its numerator and denominator, without being
    // reduced to a decimal value.
    EXPECT_EQ(p.aspect_ratio.num, 256);
    EXPECT_EQ(p.aspect_ratio.den, 135u);
    // For this raw codec the label follows `zorvRawPictureEssenceCoding`, here the 13-bit one. The
    // failure test below shows that this value can't be left out.
    EXPECT_TRUE(sameUl(p.picture_essence_coding, zorvmxf_key_zorvraw_essence_13_bit_high_density_coding));
}

TEST(StaticMxfConverterTest, PictureDescriptorTakesNativeValues) {
    StaticMetadata m = cameraMetadata();
    // The raw coding of the camera clip stays set on purpose. With a ProRes codec it must have no
    // influence on the coding label.
    m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
    m.mxfMetadata = proresGenericMetadata();
    zorvmxf_picture_essence_descriptor_t p;
    // The record is passed without being initialised, which the converter has to cope with, as the
    // test above shows with a filled one.
    StaticMxfConverter::toPictureEssenceDescriptor(m, p);
    EXPECT_TRUE(sameUl(p.descriptor_ul, zorvmxf_key_cdci_descriptor));
    EXPECT_TRUE(
        sameUl(p.essence_container, zorvmxf_key_mxf_gc_frame_wrapped_essence_container_prores_picture));
    EXPECT_EQ(p.linked_track_id, 2u);
    EXPECT_EQ(p.sample_rate.num, 25);
    EXPECT_EQ(p.sample_rate.den, 1u);
    EXPECT_TRUE(sameUl(p.picture_essence_coding, zorvmxf_key_prores_picture_coding_422_hq));
    // A zero offset is not written; the others are, each on its own.
    EXPECT_EQ(p.stored_f2_offset_present, 0);
    // The flag is what tells a reader that the value counts, so it is checked along with the
    // negative offset itself.
    EXPECT_EQ(p.display_f2_offset_present, 1);
    EXPECT_EQ(p.display_f2_offset, -1);
    EXPECT_EQ(p.image_start_offset, 7u);
    EXPECT_EQ(p.image_end_offset, 9u);
    // Here the colour labels come from the native `colorSpace`, not from the scene colour encoding
    // of the clip, which holds other primaries and another curve.
    EXPECT_TRUE(sameUl(p.color_primaries, zorvmxf_key_itu_r_bt_2020_color_primaries));
    EXPECT_TRUE(sameUl(p.transfer_characteristic, zorvmxf_key_hybrid_log_gamma_oetf_transfer_characteristic));
    EXPECT_EQ(p.video_line_map[0], 42u);
    EXPECT_EQ(p.component_depth, 10u);
    EXPECT_EQ(p.picture_type, 1u);
    EXPECT_EQ(p.signal_standard, 1);
    EXPECT_EQ(p.horizontal_subsampling, 2);
    EXPECT_EQ(p.vertical_subsampling, 1);
    EXPECT_EQ(p.coding_equations_present, 1);
    EXPECT_TRUE(sameUl(p.coding_equations, zorvmxf_key_itu_r_bt_709_coding_equations));
    EXPECT_EQ(p.color_siting_present, 1);
    EXPECT_EQ(p.color_siting, 4);
    // The padding value is zero and is still marked as present.
    EXPECT_EQ(p.padding_bits_present, 1);
    EXPECT_EQ(p.black_ref_level, 64u);
    EXPECT_EQ(p.white_ref_level, 940u);
    EXPECT_EQ(p.color_range, 897u);
    EXPECT_EQ(p.reversed_byte_order_present, 1);
    // Members left unset in the MPEG part must not appear as present zeros.
    EXPECT_EQ(p.bit_rate_present + p.max_gop_present + p.profile_and_level_present + p.low_delay_present, 0);
}

// The processing record gathers values from several sets: sensor layout and image reversal, white
// balance calibration, the processing set, the base image sizes and the codec version.
TEST(StaticMxfConverterTest, ProcessingSubdescriptor) {
    StaticMetadata m = cameraMetadata();
    const auto s = StaticMxfConverter::toProcessingSubdescriptor(m);
    // The label is taken from the native values, so it stays zero until they are added further
    // down.
    EXPECT_TRUE(isUnsetUl(s->subdescriptor_ul));
    EXPECT_EQ(s->cfa_layout_present, 1);
    EXPECT_TRUE(sameUl(s->cfa_layout, zorvmxf_key_cfa_order_red_green_green_blue));
    EXPECT_TRUE(sameUl(s->colorimetric_data_set_identifier, zorvmxf_key_colorimetric_data_set_s4));
    EXPECT_EQ(s->flip_present, 1);
    // Both flags are present, and the values are crossed compared with the order in
    // `imageReversal` {1, 0}: the second one is the flip.
    EXPECT_EQ(s->flip, 0);
    EXPECT_EQ(s->flop_present, 1);
    EXPECT_EQ(s->flop, 1);
    EXPECT_EQ(bytesOf(s->unit_calibration_data), bytes(9, 0x30));
    // Calibration data is there, but no type is given for it, so the two presence flags differ.
    EXPECT_EQ(s->unit_calibration_data_type_present, 0);
    EXPECT_EQ(utf16ToString(s->image_processing_version), "5.2.1");
    EXPECT_EQ(utf16ToString(s->minimum_required_image_processing_version), "5.0");
    // The table without data counts too; its version is checked next.
    ASSERT_EQ(s->model_parameter_tables.count, 2u);
    EXPECT_EQ(utf16ToString(s->model_parameter_tables.tables[0].name), "gamma");
    EXPECT_EQ(utf16ToString(s->model_parameter_tables.tables[1].version), "0.1");
    EXPECT_EQ(bytesOf(s->model_parameter_tables.tables[0].data), bytes(6, 0x10));
    EXPECT_EQ(s->black_level_offset, 256u);
    EXPECT_EQ(s->max_sample_value, 4095u);
    EXPECT_EQ(s->base_image_stored_width, 4104u);
    EXPECT_EQ(s->base_image_sampled_y_offset, 3u);
    EXPECT_EQ(utf16ToString(s->video_codec_version), "3.1");

    m.mxfMetadata = proresGenericMetadata();
    EXPECT_TRUE(sameUl(StaticMxfConverter::toProcessingSubdescriptor(m)->subdescriptor_ul,
                       zorvmxf_key_picture_essence_processing_subdescriptor));

    // The model's generation decides; only a value outside the three falls back to the calibration data.
    using Model = Processing::ImageProcessingModel;
    // One row of the table: the model, whether calibration data is there, and the expected key.
    // The key is held by reference to the library's own object, so a row must name such an object
    // and not a temporary.
    struct Case {
        Model model;
        bool calibration;
        const zorvmxf_match_key_t& expected;
    };
    // The first three rows show that calibration data doesn't matter for a known model: generation
    // 1 stays 1 with data and generation 3 stays 3 without. For the value 7, data gives generation
    // 3 and no data gives generation 2.
    for (const Case& c : {Case{Model::ImageProcessingGen1, true, zorvmxf_key_image_processing_generation_1},
                          Case{Model::ImageProcessingGen2, true, zorvmxf_key_image_processing_generation_2},
                          Case{Model::ImageProcessingGen3, false, zorvmxf_key_image_processing_generation_3},
                          Case{static_cast<Model>(7), true, zorvmxf_key_image_processing_generation_3},
                          Case{static_cast<Model>(7), false, zorvmxf_key_image_processing_generation_2}}) {
        // A fresh clip for each row, since clearing the calibration data would otherwise carry
        // over to the next one.
        StaticMetadata g = cameraMetadata();
        g.processing->imageProcessingModel = c.model;
        if (!c.calibration)
            g.whiteBalance->unitCalibrationData.clear();
        const auto r = StaticMxfConverter::toProcessingSubdescriptor(g);
        EXPECT_TRUE(sameUl(r->image_processing_model, c.expected)) << static_cast<int>(c.model);
        // An empty vector is written as absent, not as a present block of length zero.
        EXPECT_EQ(r->unit_calibration_data_present, c.calibration ? 1 : 0);
    }
}

// The record has room for one kind of texture, told apart by its label. The test walks through
// second generation alone, both, and neither.
TEST(StaticMxfConverterTest, TextureSubdescriptorTakesTheFirstGeneration) {
    StaticMetadata m = cameraMetadata();
    auto t = StaticMxfConverter::toTextureProcessingSubDescriptor(m);
    EXPECT_TRUE(sameUl(t->subdescriptor_ul, zorvmxf_key_texture_gen2_processing_subdescriptor));
    EXPECT_EQ(t->texture_applied, 1);
    EXPECT_EQ(t->temporal_processing_applied, 1);
    // This flag comes from `burstDenoise` of the sensor state, not from the texture set, so the
    // converter needs both sets to fill the record.
    EXPECT_EQ(t->burst_noise_reduction_applied, 1);
    EXPECT_EQ(bytesOf(t->gen2.texture_data), bytes(7, 0x20));
    EXPECT_EQ(utf16ToString(t->gen2.texture_file_name), "tex.bin");

    // Both generations are filled from here on, and the first one must take the record.
    m.texture->textureGen1 =
        Processing::TextureGen1{{Processing::NoiseReductionMode::Dnz1, 0.5}, {0.25, 0.75}};
    t = StaticMxfConverter::toTextureProcessingSubDescriptor(m);
    EXPECT_TRUE(sameUl(t->subdescriptor_ul, zorvmxf_key_texture_gen1_processing_subdescriptor));
    // The mode `Dnz1` is written as 1.
    EXPECT_EQ(t->gen1.noise_reduction_mode, 1);
    EXPECT_EQ(t->gen1.noise_reduction_strength_present, 1);
    EXPECT_EQ(t->gen1.noise_reduction_strength, 0.5f);
    // The texture values are given as detail 0.25, then sharpness 0.75, so these two checks catch
    // a swap.
    EXPECT_EQ(t->gen1.image_sharpness, 0.75f);
    EXPECT_EQ(t->gen1.image_detail, 0.25f);

    m.texture->textureGen1.reset();
    m.texture->textureGen2.reset();
    t = StaticMxfConverter::toTextureProcessingSubDescriptor(m);
    // With neither generation the label stays zero, yet the record is still made, because the
    // applied flags don't depend on a generation.
    EXPECT_TRUE(isUnsetUl(t->subdescriptor_ul));
    EXPECT_EQ(t->texture_applied, 1);
}

// The clip record carries the sensor values, the colour processing and the checksum type. The
// first half checks a full clip, the second takes values away and checks what is then marked
// absent.
TEST(StaticMxfConverterTest, ClipSubdescriptor) {
    StaticMetadata m = cameraMetadata();
    m.mxfMetadata = proresGenericMetadata();
    const auto c = StaticMxfConverter::toClipSubdescriptor(m);
    const auto& sensor = c->sensor_characteristics;
    EXPECT_EQ(utf16ToString(sensor.sensor_name), "Sensor S35");
    EXPECT_EQ(sensor.pixel_pitch, 0.0078125f);
    // The sensor size is stored as height 24.5 and width 36.25 in the metadata, so the width here
    // is the second value.
    EXPECT_EQ(sensor.dimensions.width, 36.25f);
    EXPECT_EQ(sensor.dimensions.height, 24.5f);
    EXPECT_EQ(sensor.acquisition_rectangle.top_offset, 16);
    EXPECT_EQ(sensor.acquisition_rectangle.left_offset, 8);
    EXPECT_EQ(sensor.acquisition_rectangle.width, 4096);
    EXPECT_EQ(sensor.acquisition_rectangle.height, 3000);
    // The active flag and the mask data are separate fields. Further down the data is removed and
    // the flag stays.
    EXPECT_EQ(sensor.sensor_user_pixel_mask_active, 1);
    EXPECT_EQ(bytesOf(sensor.sensor_user_pixel_mask_data), bytes(5, 0x40));

    const auto& color = c->color_processing;
    EXPECT_EQ(color.white_balance_applied, 1);
    // Primaries and white point share a single label, so a pair of values in the model maps to one
    // key, and a pair without a key can't be written.
    EXPECT_TRUE(sameUl(color.scene_color_encoding.primaries_and_white_point,
                       zorvmxf_key_zorv_wide_gamut_4_and_d65_white));
    EXPECT_TRUE(sameUl(color.scene_color_encoding.transfer_function, zorvmxf_key_zorv_kurv4));
    EXPECT_EQ(color.color_look_applied, 1);
    EXPECT_EQ(color.look_modified, 1);
    EXPECT_EQ(color.cdl_slope[1], 1.25f);
    EXPECT_EQ(color.cdl_offset[1], -0.25f);
    EXPECT_EQ(color.cdl_power[2], 2.0f);
    EXPECT_EQ(color.cdl_saturation, 0.75f);
    EXPECT_EQ(color.look_intensity, 80u);
    EXPECT_EQ(utf16ToString(color.look_file_name), "look.cube");
    EXPECT_EQ(utf16ToString(color.look_note), "warm");
    EXPECT_EQ(utf16ToString(color.video_rendering_version), "2.0");
    // The count must be right before the first array entry is looked at, hence the assertion that
    // stops the test.
    ASSERT_EQ(color.lut3d_count, 1u);
    const auto& lut = color.lut_3ds[0];
    EXPECT_EQ(lut.scaling_factor, 4095u);
    EXPECT_EQ(lut.mesh_points_per_channel, 33);
    EXPECT_EQ(lut.normalization_gain, 0.5f);
    EXPECT_EQ(bytesOf(lut.lut_3d_data), bytes(12, 1));
    EXPECT_EQ(utf16ToString(lut.identifier), "LUT-A");
    // For Rec.709 with D65, the combined label is the BT.709 primaries key.
    EXPECT_TRUE(sameUl(lut.target_color_encoding.primaries_and_white_point,
                       zorvmxf_key_itu_r_bt_709_color_primaries));
    // Two native entries carry this identifier: the last one wins.
    EXPECT_EQ(toUlString(lut.data_layout), kDataLayout);

    // This is the length of the forward map, 3, and not the number of data sets, 2. The two counts
    // are kept apart and each has its own limit.
    EXPECT_EQ(color.nd_filter_count, 3u);
    EXPECT_EQ(color.forward_tbcc.count, 2u);
    EXPECT_EQ(bytesOf(color.forward_tbcc.data[1]), bytes(3, 7));
    // The last map entry points to the second data set, whose bytes were checked just above.
    EXPECT_EQ(color.forward_tbcc.map[2], 1);
    EXPECT_EQ(color.inverse_tbcc.count, 1u);
    EXPECT_EQ(bytesOf(color.inverse_tbcc.data[0]), bytes(2, 3));
    EXPECT_EQ(c->image_checksum_type_present, 1);
    // `Crc32c` is written as 1.
    EXPECT_EQ(c->image_checksum_type, 1);

    // Without native values, or with no entry for the identifier, the layout stays zero.
    m.mxfMetadata->nativeLutThreeDList = {{kDataLayout, "LUT-B"}};
    EXPECT_TRUE(
        isUnsetUl(StaticMxfConverter::toClipSubdescriptor(m)->color_processing.lut_3ds[0].data_layout));
    // From here on several values are removed at once, each of which has its own check below on
    // the same record.
    m.mxfMetadata.reset();
    // The optional still holds a value, but `None` means that there is no checksum, so the record
    // must not mark the type as present.
    m.checksumStatic.checksumType = Recording::ImageChecksumType::None;
    m.sensorState->userPixelMasking->userPixelMaskData.clear();
    m.color->tbcc->tbccInverseDataSets.reset();
    const auto plain = StaticMxfConverter::toClipSubdescriptor(m);
    EXPECT_TRUE(isUnsetUl(plain->color_processing.lut_3ds[0].data_layout));
    EXPECT_EQ(plain->image_checksum_type_present, 0);
    // The mask is still switched on though it has no data. Writing keeps that state; reading later
    // treats such a mask as absent.
    EXPECT_EQ(plain->sensor_characteristics.sensor_user_pixel_mask_active, 1);
    EXPECT_EQ(plain->sensor_characteristics.sensor_user_pixel_mask_data_present, 0);
    // A missing optional list gives a count of zero, the same as an empty one would.
    EXPECT_EQ(plain->color_processing.inverse_tbcc.count, 0u);
}

// Each channel gets its own record. A native descriptor, where there is one for the channel, gives
// all its values; otherwise they are worked out from the clip's audio set.
TEST(StaticMxfConverterTest, SoundDescriptorsOnePerChannel) {
    StaticMetadata m = cameraMetadata();
    auto sounds = StaticMxfConverter::toSoundEssenceDescriptors(m);
    ASSERT_EQ(sounds.size(), 2u);
    for (const auto& s : sounds) {
        EXPECT_EQ(s.sample_rate.num, 48000);
        EXPECT_EQ(s.sample_rate.den, 1u);
        EXPECT_EQ(s.quantization_bits, 24u);
        // 48000 samples a second times 3 bytes for 24 bits.
        EXPECT_EQ(s.average_bytes_per_second, 144000u);
        EXPECT_EQ(s.block_align, 3);
        EXPECT_TRUE(isUnsetUl(s.descriptor_ul));
    }
    // Samples take whole bytes: the byte rate follows the block size.
    for (const auto& [bits, align, perSecond] : std::vector<std::tuple<int, int, std::uint32_t>>{
             {16, 2, 96000}, {20, 3, 144000}, {24, 3, 144000}, {32, 4, 192000}}) {
        // The bit depth is rounded up to whole bytes: 20 bits need 3 bytes, so 48000 samples take
        // 144000 bytes a second, as many as with 24 bits.
        m.audio->audioBitDepth = bits;
        sounds = StaticMxfConverter::toSoundEssenceDescriptors(m);
        EXPECT_EQ(sounds[0].block_align, align) << bits;
        EXPECT_EQ(sounds[0].average_bytes_per_second, perSecond) << bits;
    }

    // The loop above leaves the bit depth at 32, which is why the channel without a native
    // descriptor has a block size of 4 below and not 3.
    m.mxfMetadata = proresGenericMetadata();
    sounds = StaticMxfConverter::toSoundEssenceDescriptors(m);
    ASSERT_EQ(sounds.size(), 2u);
    // The first channel takes the single native descriptor of the list.
    EXPECT_TRUE(sameUl(sounds[0].descriptor_ul, zorvmxf_key_aes3_sound_essence_descriptor));
    EXPECT_EQ(sounds[0].linked_track_id, 3u);
    EXPECT_EQ(sounds[0].locked_unlocked, 1);
    EXPECT_EQ(sounds[0].audio_ref_level, -20);
    EXPECT_EQ(sounds[0].block_align, 4);
    EXPECT_EQ(sounds[0].average_bytes_per_second, 192000u);
    EXPECT_EQ(sounds[0].channel_status_mode, 1);
    // The status text is parsed back into bytes; its first pair "85" is the first byte.
    EXPECT_EQ(sounds[0].fixed_channel_status_data[0], 0x85);
    // The native list has no second entry, so this channel has no label and computed sizes. The
    // list doesn't limit the number of records; the channel count does.
    EXPECT_TRUE(isUnsetUl(sounds[1].descriptor_ul));
    EXPECT_EQ(sounds[1].block_align, 4);
    EXPECT_EQ(sounds[1].average_bytes_per_second, 192000u);

    // Native descriptors are still there, but no channel means no record. Without an audio set the
    // result is empty as well, and not an error.
    m.audio->audioChannels = 0;
    EXPECT_TRUE(StaticMxfConverter::toSoundEssenceDescriptors(m).empty());
    m.audio.reset();
    EXPECT_TRUE(StaticMxfConverter::toSoundEssenceDescriptors(m).empty());
}

// Covers the list of identification sets with its fixed capacity, the fields of a single set, and
// the timecode record, which draws on two places in the metadata.
TEST(StaticMxfConverterTest, IdentificationsAndTimecode) {
    StaticMetadata m = cameraMetadata();
    // The list isn't initialised here, so the converter has to write the zero count itself when
    // there are no native values.
    zorvmxf_identification_list_t list;
    StaticMxfConverter::toIdentificationList(m, list);
    EXPECT_EQ(list.count, 0u);

    const zorvmxf_identification_t id = StaticMxfConverter::toZorvmxfIdentification(identification(3));
    EXPECT_EQ(toUlString(id.this_generation_uid), "01020303.0a0b0c0d.10111213.1a1b1c1d");
    EXPECT_EQ(utf16ToString(id.company_name), "Maker");
    EXPECT_EQ(utf16ToString(id.product_name), "Recorder");
    EXPECT_EQ(utf16ToString(id.version_string), "v1.2");
    EXPECT_EQ(id.product_version_present, 1);
    // Versions are dotted texts with five parts. Index 4 is the last part, so these checks prove
    // that the whole text was parsed.
    EXPECT_EQ(id.product_version[4], 5);
    EXPECT_EQ(id.toolkit_version_present, 1);
    EXPECT_EQ(id.toolkit_version[4], 1);
    EXPECT_EQ(toUlString(id.product_uid), "5d2ab870.e64f1c93.07a5de21.c8b3f906");
    EXPECT_EQ(zorvmxfTimeStampToString(id.modification_date), "2023-12-31T23:59:59.000Z");

    m.mxfMetadata = proresGenericMetadata();
    m.mxfMetadata->nativeIdentificationList.clear();
    // Ten sets are the most the list takes. This first fills it to the brim, which must work,
    // before one more is added.
    for (int i = 0; i < 10; ++i)
        m.mxfMetadata->nativeIdentificationList.push_back(identification(i));
    StaticMxfConverter::toIdentificationList(m, list);
    ASSERT_EQ(list.count, 10u);
    // The label of the last set begins "01020309", so its fourth byte is 9. This proves that the
    // tenth slot holds the tenth set.
    EXPECT_EQ(list.identification[9].this_generation_uid[3], 0x09);
    // The eleventh set is refused with an error instead of being dropped. The code is `MXF_ERROR`
    // here, while the capacity failures in the table further down report `INVALID_VALUE`.
    m.mxfMetadata->nativeIdentificationList.push_back(identification(10));
    EXPECT_EQ(errorMessage([&] { StaticMxfConverter::toIdentificationList(m, list); }, ErrorCode::MXF_ERROR),
              "Too many MXF identification sets in static metadata.");

    zorvmxf_timecode_descriptor_t timecode;
    StaticMxfConverter::toTimecodeSubDescriptor(m, timecode);
    // Rate and drop-frame flag come from `projectRate`; the rounded base of 30 comes from the
    // native timecode values.
    EXPECT_EQ(timecode.rate.num, 30000);
    EXPECT_EQ(timecode.rate.den, 1001u);
    EXPECT_EQ(timecode.drop_frame, 1);
    EXPECT_EQ(timecode.rounded_timecode_base, 30u);
}

// The picture record refers to its sub-descriptors by plain pointers, while the bundle owns them.
// The pointers must lead to the bundle's own objects, and they are good only as long as these
// live.
TEST(StaticMxfConverterTest, BundleLinksTheSubdescriptors) {
    StaticMetadata m = cameraMetadata();
    m.mxfMetadata = proresGenericMetadata();
    MxfEssenceDescriptors d;
    StaticMxfConverter::toMxfEssenceDescriptors(m, d);
    EXPECT_EQ(d.pictureEssenceDescriptor.image_essence_processing_subdescriptor,
              d.pictureEssenceProcessingSubdescriptor.get());
    EXPECT_EQ(d.pictureEssenceDescriptor.texture_processing_subdescriptor,
              d.textureProcessingSubdescriptor.get());
    EXPECT_EQ(d.pictureEssenceDescriptor.clip_subdescriptor, d.clipSubdescriptor.get());
    ASSERT_NE(d.clipSubdescriptor, nullptr);
    // Two sound records for two channels, although the native list has a single entry.
    EXPECT_EQ(d.soundEssenceDescriptors.size(), 2u);
    EXPECT_EQ(d.identifications.size(), 2u);
    EXPECT_EQ(d.timecodeDescriptor.rounded_timecode_base, 30u);
}

// Each row breaks one value of a clip that can otherwise be written, and runs the single converter
// that reads this value. The full message is compared, since it names the field or the limit.
TEST(StaticMxfConverterTest, WritingFailures) {
    using Mutation = std::function<void(StaticMetadata&)>;
    // `mutate` changes a copy of the clip, `convert` is the step that must fail, and `message` is
    // the complete text of the error.
    struct Case {
        Mutation mutate;
        std::function<void(const StaticMetadata&)> convert;
        std::string message;
    };
    // The picture converter fills a record given by the caller, so this wrapper supplies one to
    // give all steps the same signature.
    const auto picture = [](const StaticMetadata& m) {
        zorvmxf_picture_essence_descriptor_t p;
        StaticMxfConverter::toPictureEssenceDescriptor(m, p);
    };
    const auto processing = [](const StaticMetadata& m) { StaticMxfConverter::toProcessingSubdescriptor(m); };
    const auto clip = [](const StaticMetadata& m) { StaticMxfConverter::toClipSubdescriptor(m); };
    const auto sound = [](const StaticMetadata& m) { StaticMxfConverter::toSoundEssenceDescriptors(m); };
    const std::vector<Case> cases{
        {[](StaticMetadata& m) {
             // The name is looked up among the library's keys; the error repeats the text that
             // wasn't found and the field it was meant for.
             m.mxfMetadata->nativePictureEssenceDescriptor.file.descriptorUl = "No Such Set";
         },
         picture, "Invalid value 'No Such Set' for descriptorUl."},
        {[](StaticMetadata& m) {
             m.mxfMetadata->nativePictureEssenceDescriptor.file.essenceContainer = "Box";
         },
         picture, "Invalid value 'Box' for essenceContainer."},
        {[](StaticMetadata& m) {
             m.mxfMetadata->nativePictureEssenceProcessingSubdescriptor->subdescriptorUl = "Sub";
         },
         processing, "Invalid value 'Sub' for subdescriptorUl."},
        {[](StaticMetadata& m) {
             m.mxfMetadata->nativeSoundEssenceDescriptorList[0].file.descriptorUl = "Snd";
         },
         sound, "Invalid value 'Snd' for descriptorUl."},
        {[](StaticMetadata& m) {
             m.mxfMetadata->nativeSoundEssenceDescriptorList[0].file.essenceContainer = "";
         },
         sound, "Invalid value '' for essenceContainer."},
        {[](StaticMetadata& m) { m.clipInfo.zorvRawPictureEssenceCoding.reset(); }, picture,
         "For ZORVRAW ZORVRAWPictureEssenceCoding must be set"},
        {[](StaticMetadata& m) {
             // The target colour space becomes Rec.709 with a linear curve, a combination the
             // model has no labels for.
             m.color->lut3D[0].lut3DTargetColorSpace.transferCurve = TransferCurve::Linear;
         },
         clip, "Unhandled colorspace combination"},
        // What the library's records cannot hold is refused, never written past their ends.
        {[](StaticMetadata& m) { m.color->lut3D.resize(9, m.color->lut3D[0]); }, clip,
         "Too many 3D LUTs in static metadata (9, at most 8)."},
        {[](StaticMetadata& m) { m.processing->imageProcessingModelParameterTables->resize(17); }, processing,
         "Too many image processing model parameter tables in static metadata (17, at most 16)."},
        {[](StaticMetadata& m) { m.color->tbcc->tbccForwardDataSets.resize(17, bytes(2, 0)); }, clip,
         "Too many forward colour correction data sets in static metadata (17, at most 16)."},
        {[](StaticMetadata& m) { m.color->tbcc->tbccForwardFilterMap.resize(17); }, clip,
         "Too many forward colour correction map entries in static metadata (17, at most 16)."},
        {[](StaticMetadata& m) { m.color->tbcc->tbccInverseDataSets->resize(17); }, clip,
         "Too many inverse colour correction data sets in static metadata (17, at most 16)."},
        {[](StaticMetadata& m) { m.color->tbcc->tbccInverseFilterMap->resize(4); }, clip,
         "Too many inverse colour correction map entries in static metadata (4, at most 3)."},
    };
    for (const Case& c : cases) {
        StaticMetadata m = cameraMetadata();
        // The native values have to be there before the change is made, because several rows reach
        // through `mxfMetadata`.
        m.mxfMetadata = proresGenericMetadata();
        c.mutate(m);
        // The expected code is told from the message: the text about the missing raw coding is the
        // one that starts with "For", and it goes with `NOT_FOUND`. The test is case-sensitive, so
        // "Too many forward ..." isn't affected. A new row whose message starts with "For" would
        // be held to that code as well.
        EXPECT_EQ(errorMessage([&] { c.convert(m); }, c.message.starts_with("For")
                                                          ? ErrorCode::NOT_FOUND
                                                          : ErrorCode::INVALID_VALUE),
                  c.message);
    }
}

namespace {

// What a file read back gives: the records of a written clip with the labels the library sets.
struct ReadBack {
    // Owns the sub-descriptors that the picture record points to, so tests can change them here
    // and then read through the record.
    MxfEssenceDescriptors d;
    std::vector<std::uint8_t> created;
    std::vector<std::uint8_t> umid;

    // Writes the clip, then fills in labels that are still zero, since reading needs to recognise
    // the kind of each record. Tests change the public members afterwards to imitate other files.
    explicit ReadBack(const StaticMetadata& m) {
        StaticMxfConverter::toMxfEssenceDescriptors(m, d);
        auto& p = d.pictureEssenceDescriptor;
        // Labels that came from native values are left alone; this applies just to those the
        // converter had no value for.
        if (isUnsetUl(p.descriptor_ul))
            std::memcpy(p.descriptor_ul, zorvmxf_key_zorvraw_picture_essence_descriptor.ul, 16);
        if (isUnsetUl(p.essence_container))
            std::memcpy(p.essence_container, zorvmxf_key_zorvraw_hde_picture_essence_container.ul, 16);
        // The pointer is tested first, because a clip without the sets that need a processing
        // record is written without one.
        if (d.pictureEssenceProcessingSubdescriptor &&
            isUnsetUl(d.pictureEssenceProcessingSubdescriptor->subdescriptor_ul))
            std::memcpy(d.pictureEssenceProcessingSubdescriptor->subdescriptor_ul,
                        zorvmxf_key_picture_essence_processing_subdescriptor.ul, 16);
        // The container is filled together with the label, not on its own: a sound record that has
        // a label keeps the container it was written with. In a clip with native values for one
        // channel, this touches the second channel alone.
        for (auto& s : d.soundEssenceDescriptors) {
            if (isUnsetUl(s.descriptor_ul)) {
                std::memcpy(s.descriptor_ul, zorvmxf_key_aes3_sound_essence_descriptor.ul, 16);
                std::memcpy(s.essence_container, zorvmxf_key_zorvraw_hde_picture_essence_container.ul, 16);
            }
        }
        // Creation time and UMID are passed to the reading side beside the records, so they are
        // converted to their binary form here.
        created = stringToZorvmxfTimeStamp(m.clipInfo.clipCreationTime);
        umid = toUmid(m.clipInfo.clipUMID);
    }

    // Reads into metadata that already holds values, which shows what is replaced and what is
    // kept. `read` below returns a new object with just the file's values.
    void appendTo(StaticMetadata& out) const {
        StaticMxfConverter::appendClipBasedMetadata(out, d.pictureEssenceDescriptor, d.timecodeDescriptor,
                                                    d.identifications, d.soundEssenceDescriptors, created,
                                                    m_duration, m_start, umid);
    }
    StaticMetadata read() const {
        return StaticMxfConverter::toClipBasedMetadata(d.pictureEssenceDescriptor, d.timecodeDescriptor,
                                                       d.identifications, d.soundEssenceDescriptors, created,
                                                       m_duration, m_start, umid);
    }

    // Duration and start frame are handed over separately as well. They equal `clipDuration` and
    // `clipStartFrameNumber` of `cameraMetadata`, without which the clip info could not compare
    // equal after a round trip.
    std::int64_t m_duration = 250;
    std::int64_t m_start = 86400;
};

// The clip-level sets compared one by one, so a failure names the set.
void expectSameClipSets(const StaticMetadata& a, const StaticMetadata& b) {
    // `mxfMetadata` isn't among the sets compared here: reading fills it even for a clip that was
    // written without it, so tests look at it on their own.
    EXPECT_EQ(a.sensorDevice, b.sensorDevice);
    EXPECT_EQ(a.sensorState, b.sensorState);
    EXPECT_EQ(a.clipInfo, b.clipInfo);
    EXPECT_EQ(a.imageSize, b.imageSize);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.processing, b.processing);
    EXPECT_EQ(a.whiteBalance, b.whiteBalance);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.projectRate, b.projectRate);
    EXPECT_EQ(a.checksumStatic, b.checksumStatic);
    EXPECT_EQ(a.audio, b.audio);
}

} // namespace

TEST(StaticMxfConverterTest, RoundTripWithoutNativeValues) {
    const StaticMetadata m = cameraMetadata();
    // The temporary is gone after this line. The metadata is returned by value, so nothing below
    // depends on the records any more.
    const StaticMetadata back = ReadBack(m).read();
    expectSameClipSets(back, m);
    // Reading always keeps the file's native values.
    ASSERT_TRUE(back.mxfMetadata);
    const auto& np = back.mxfMetadata->nativePictureEssenceDescriptor;
    // The name belongs to the label that `ReadBack` filled in, since the converter had left it
    // zero.
    EXPECT_EQ(np.file.descriptorUl, "ZORVRAW Picture Essence Descriptor");
    // No native sample rate was given, so numerator and denominator are both zero. They are kept
    // as text without being divided.
    EXPECT_EQ(np.file.sampleRate, "0/0");
    EXPECT_EQ(np.type, "zorvraw");
    // The colour labels were zero, and a raw picture has no coded part, so both stay absent
    // instead of holding empty values.
    EXPECT_FALSE(np.colorSpace);
    EXPECT_FALSE(np.coded);
    // A LUT with an identifier gets an entry even when its layout label is all zeros.
    EXPECT_EQ(back.mxfMetadata->nativeLutThreeDList,
              (std::vector<Mxf::NativeLutThreeD>{{"00000000.00000000.00000000.00000000", "LUT-A"}}));
    EXPECT_EQ(back.mxfMetadata->nativeSoundEssenceDescriptorList.size(), 2u);
    // 48000 samples of 3 bytes: the computed value was written and then read back as a native one.
    EXPECT_EQ(back.mxfMetadata->nativeSoundEssenceDescriptorList[1].averageBytesPerSecond, 144000u);
    EXPECT_TRUE(back.mxfMetadata->nativeIdentificationList.empty());
    EXPECT_FALSE(back.mxfMetadata->writerIdentification);
}

TEST(StaticMxfConverterTest, RoundTripWithNativeValues) {
    StaticMetadata m = cameraMetadata();
    m.mxfMetadata = proresGenericMetadata();
    m.clipInfo.videoCodec = Clip::VideoCodec::ProRes4444;
    // Reading keeps a raw coding for raw codecs only. Left set, it would be missing on the way
    // back and the clip info would differ.
    m.clipInfo.zorvRawPictureEssenceCoding.reset();
    const StaticMetadata back = ReadBack(m).read();
    expectSameClipSets(back, m);

    // Starts from what was written and is then changed in the few places where the file can't give
    // back the same values, so the final comparison covers everything else unchanged.
    Mxf::GenericMetadata expected = *m.mxfMetadata;
    // A zero F2 offset is not written; reading keeps one layout entry per identified LUT; the second
    // channel's descriptor is the one the writer filled.
    expected.nativePictureEssenceDescriptor.storedF2Offset.reset();
    // The key table holds this container label twice; the first record names it, with the same label.
    expected.nativePictureEssenceDescriptor.file.essenceContainer = "ProRes Essence Container";
    expected.nativeSoundEssenceDescriptorList[0].file.essenceContainer = "ProRes Essence Container";
    // The two entries for "LUT-A" become one. Its layout is that of the last entry, which is the
    // one that was written.
    expected.nativeLutThreeDList = {{kDataLayout, "LUT-A"}};
    // Copies the first descriptor and then overwrites the fields that differ, because the second
    // channel was written without a native descriptor.
    auto second = expected.nativeSoundEssenceDescriptorList[0];
    // Label and container are those `ReadBack` fills in for an unlabelled sound record. The track
    // is 0, and the rate is the clip's audio rate over 1.
    second.file = {zorvmxf_key_aes3_sound_essence_descriptor.item_name, 0,
                   zorvmxf_key_zorvraw_hde_picture_essence_container.item_name, "48000/1"};
    second.lockedUnlocked = 0;
    second.audioRefLevel = 0;
    // The clip's 24 bits need 3 bytes, which gives 144000 bytes a second, while the first channel
    // keeps its native 4 and 192000.
    second.blockAlign = 3;
    second.averageBytesPerSecond = 144000;
    second.channelStatusMode = 0;
    second.fixedChannelStatusData = fixedChannelStatusDataToString(std::array<std::uint8_t, 24>{});
    expected.nativeSoundEssenceDescriptorList.push_back(second);
    ASSERT_TRUE(back.mxfMetadata);
    // The parts are compared one by one before the whole, so that a failure names the part that
    // differs.
    EXPECT_EQ(back.mxfMetadata->nativePictureEssenceDescriptor, expected.nativePictureEssenceDescriptor);
    EXPECT_EQ(back.mxfMetadata->nativeLutThreeDList, expected.nativeLutThreeDList);
    EXPECT_EQ(back.mxfMetadata->nativePictureEssenceProcessingSubdescriptor,
              expected.nativePictureEssenceProcessingSubdescriptor);
    EXPECT_EQ(back.mxfMetadata->nativeIdentificationList, expected.nativeIdentificationList);
    EXPECT_EQ(back.mxfMetadata->nativeSoundEssenceDescriptorList, expected.nativeSoundEssenceDescriptorList);
    EXPECT_EQ(back.mxfMetadata->nativeTimecodeDescriptor, expected.nativeTimecodeDescriptor);
    EXPECT_EQ(*back.mxfMetadata, expected);

    // Written again, the records are the same as the first time.
    const ReadBack again(back);
    const ReadBack first(m);
    // The comparison stops before the first sub-descriptor pointer, since the two bundles own
    // different objects and their addresses can't match. It looks at raw bytes, so both records
    // must be filled alike in every byte up to there.
    EXPECT_EQ(
        std::memcmp(&again.d.pictureEssenceDescriptor, &first.d.pictureEssenceDescriptor,
                    offsetof(zorvmxf_picture_essence_descriptor_t, image_essence_processing_subdescriptor)),
        0);
}

// Another writer's clip records no colour: its copy carries zero labels, not labels chosen for it, and reads
// back without colour. A colour set only in part is still no colour any label names.
TEST(StaticMxfConverterTest, UnsetColourWritesZeroLabelsAndReadsBackUnset) {
    StaticMetadata m = cameraMetadata();
    m.mxfMetadata = proresGenericMetadata();
    m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
    m.clipInfo.zorvRawPictureEssenceCoding.reset();
    // No primaries, white point or curve at all. This must be written as zero labels and not
    // treated as an unknown combination.
    m.color->sceneColorEncoding = {};
    // The optional holds a value whose members are all unset, which isn't the same as an empty
    // optional. Both must lead to zero labels.
    m.mxfMetadata->nativePictureEssenceDescriptor.colorSpace =
        Processing::ColorSpace{}; // as a render gives it
    const ReadBack file(m);
    const auto& scene = file.d.clipSubdescriptor->color_processing.scene_color_encoding;
    const auto& picture = file.d.pictureEssenceDescriptor;
    // The scene encoding in the clip record and the colour of the picture record are converted
    // separately, so the labels of both are checked.
    for (const std::uint8_t* ul : {scene.primaries_and_white_point, scene.transfer_function,
                                   picture.color_primaries, picture.transfer_characteristic})
        EXPECT_TRUE(isUnsetUl(UlView(ul, 16)));
    const StaticMetadata back = file.read();
    EXPECT_EQ(back.color->sceneColorEncoding, Processing::SceneColorEncoding{});
    // Zero labels are read as no colour space at all, so the empty one that was written comes back
    // as an empty optional.
    EXPECT_FALSE(back.mxfMetadata->nativePictureEssenceDescriptor.colorSpace);

    // Primaries and white point without a curve: part of a colour can't be written as zero labels
    // without losing it, so the writer refuses it.
    m.mxfMetadata->nativePictureEssenceDescriptor.colorSpace = {Primaries::Rec709, WhitePoint::D65,
                                                                TransferCurve::Unset};
    EXPECT_EQ(errorMessage([&] { ReadBack{m}; }), "Unhandled colorspace combination");
}

// Another writer's colour labels that the model has no colour for (a label no table names, a named pair
// without labels of the model's, a label without its partner) are read with the model's colour unset where it
// has no name, kept as they are beside it, and written again as the same bytes. Their JSON form is the
// model's alone. A colour the model does have labels for (a render's) replaces them.
TEST(StaticMxfConverterTest, ColourLabelsWithoutNameAreWrittenAgainAsTheyWere) {
    using Label = Mxf::RawColorLabels::Label;
    // Copies a key's 16 bytes into a value that can be stored in the table and compared with `==`.
    const auto label = [](const zorvmxf_match_key_t& key) {
        Label out;
        std::memcpy(out.data(), key.ul, 16);
        return out;
    };
    const Label none{};
    // The bytes not listed are zero. This label isn't found among the known ones, so it can be
    // kept only as raw bytes.
    const Label unknown{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x04, 0x01, 0x01, 0x01, 0x03, 0x7f};
    const Label rec709 = label(zorvmxf_key_itu_r_bt_709_color_primaries);
    const Label bt709 = label(zorvmxf_key_itu_r_bt_709_transfer_characteristic);
    using Space = Processing::ColorSpace;
    // The three labels are what the file holds; `colour` is what the model makes of them. It can
    // be partly unset when one label has a name, and is empty when primaries or transfer are
    // missing.
    struct Case {
        const char* name;
        Label primaries, transfer, equations;
        std::optional<Space> colour;
        bool kept; // the primaries and transfer labels beside the colour
    } cases[] = {
        {"SMPTE 170M", label(zorvmxf_key_smpte_170m_color_primaries), bt709,
         label(zorvmxf_key_itu_r_bt_601_coding_equations), Space{{}, {}, TransferCurve::BT1886}, true},
        {"BT.470 PAL", label(zorvmxf_key_itu_r_bt_470_pal_color_primaries), bt709, none,
         Space{{}, {}, TransferCurve::BT1886}, true},
        {"linear", rec709, label(zorvmxf_key_linear_transfer_characteristic),
         label(zorvmxf_key_itu_r_bt_709_coding_equations), Space{Primaries::Rec709, WhitePoint::D65, {}},
         true},
        {"in no table", unknown, label(zorvmxf_key_hybrid_log_gamma_oetf_transfer_characteristic), unknown,
         Space{{}, {}, TransferCurve::HLG}, true},
        {"Rec.709 with PQ", rec709, label(zorvmxf_key_smpte_st_2084_transfer_characteristic), none,
         Space{Primaries::Rec709, WhitePoint::D65, TransferCurve::PQ}, true},
        {"primaries alone", rec709, none, none, std::nullopt, true},
        {"transfer alone", none, label(zorvmxf_key_linear_transfer_characteristic), none, std::nullopt, true},
        {"BT.601 matrix only", rec709, bt709, label(zorvmxf_key_itu_r_bt_601_coding_equations),
         Space{Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886}, false},
        {"Rec.709", rec709, bt709, label(zorvmxf_key_itu_r_bt_709_coding_equations),
         Space{Primaries::Rec709, WhitePoint::D65, TransferCurve::BT1886}, false},
    };
    // Each case is read from a file with these labels, written again, and then written once more
    // with a new colour, to see which of the raw labels and the model's colour counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticMetadata m = cameraMetadata();
        m.mxfMetadata = proresGenericMetadata();
        m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
        m.clipInfo.zorvRawPictureEssenceCoding.reset();
        ReadBack file(m);
        auto& p = file.d.pictureEssenceDescriptor;
        // The labels are put straight into the written record. The writer couldn't be asked for
        // them, as it starts from named colours.
        std::memcpy(p.color_primaries, c.primaries.data(), 16);
        std::memcpy(p.transfer_characteristic, c.transfer.data(), 16);
        std::memcpy(p.coding_equations, c.equations.data(), 16);
        // Flag and label have to agree: the equations are marked present exactly when the label
        // isn't zero.
        p.coding_equations_present = c.equations != none;

        StaticMetadata back;
        // An unnamed label must not make the file unreadable, so the read itself is checked before
        // its result is used.
        ASSERT_NO_THROW(back = file.read());
        const auto& np = back.mxfMetadata->nativePictureEssenceDescriptor;
        EXPECT_EQ(np.colorSpace, c.colour);
        // A raw label is expected when the case keeps labels and this label isn't zero. For
        // "primaries alone" that means raw primaries but no raw transfer label.
        const auto keptIfSet = [&](const Label& l) {
            return c.kept && l != none ? std::optional(l) : std::nullopt;
        };
        EXPECT_EQ(np.rawColorLabels.colorPrimaries, keptIfSet(c.primaries));
        EXPECT_EQ(np.rawColorLabels.transferCharacteristic, keptIfSet(c.transfer));
        // Among the equations used here, just those of BT.709 have a name in the model. The others
        // must be kept as raw bytes.
        const bool namedEquations = c.equations == label(zorvmxf_key_itu_r_bt_709_coding_equations);
        // The equations are judged apart from the colour: with "BT.601 matrix only" the colour has
        // a full name and keeps no raw labels, yet the equations label is kept.
        EXPECT_EQ(np.rawColorLabels.codingEquations,
                  c.equations == none || namedEquations ? std::nullopt : std::optional(c.equations));
        EXPECT_EQ(np.coded->codingEquations.has_value(), namedEquations);
        Mxf::NativePictureEssenceDescriptor withoutLabels = np;
        withoutLabels.rawColorLabels = {};
        // Both forms give the same JSON, so the raw labels add nothing to it.
        EXPECT_EQ(nlohmann::json(np), nlohmann::json(withoutLabels));

        // Writes what was read, without changing it. All three labels and the flag must be the
        // bytes the file had.
        const ReadBack again(back);
        const auto& q = again.d.pictureEssenceDescriptor;
        EXPECT_EQ(std::memcmp(q.color_primaries, c.primaries.data(), 16), 0);
        EXPECT_EQ(std::memcmp(q.transfer_characteristic, c.transfer.data(), 16), 0);
        EXPECT_EQ(q.coding_equations_present, p.coding_equations_present);
        EXPECT_EQ(std::memcmp(q.coding_equations, c.equations.data(), 16), 0);

        // The copy still carries the raw labels of the file. Giving it a colour the model has
        // labels for must override them, or a render would be labelled with the colour of its
        // source.
        StaticMetadata rendered = back;
        rendered.mxfMetadata->nativePictureEssenceDescriptor.colorSpace = {
            Primaries::Rec2020, WhitePoint::D65, TransferCurve::HLG};
        const ReadBack replaced(rendered);
        EXPECT_TRUE(sameUl(replaced.d.pictureEssenceDescriptor.color_primaries,
                           zorvmxf_key_itu_r_bt_2020_color_primaries));
        EXPECT_TRUE(sameUl(replaced.d.pictureEssenceDescriptor.transfer_characteristic,
                           zorvmxf_key_hybrid_log_gamma_oetf_transfer_characteristic));
    }
}

TEST(StaticMxfConverterTest, ReadingKeepsWhatTheFileDoesNotSay) {
    StaticMetadata m = cameraMetadata();
    ReadBack file(m);
    // No sound records, as in a clip without sound. The audio already in the target must then
    // stay.
    file.d.soundEssenceDescriptors.clear();
    // The value is turned off and the link removed as well: if the reader used the texture record
    // in spite of the missing link, the target's flag would change to false.
    file.d.textureProcessingSubdescriptor->texture_applied = 0;
    file.d.pictureEssenceDescriptor.texture_processing_subdescriptor = nullptr;

    StaticMetadata target;
    addEmptyCameraSets(target);
    // Bit depth, channels, name and rate all differ from the camera clip, so any value taken from
    // the file would be seen.
    target.audio = Recording::Audio{16, 8, "PCM", std::nullopt, 96000};
    target.texture->textureApplied = true;
    // This and the following two lines set values that the records have no place for. The first
    // two must survive, the third goes with the colour set it belongs to.
    target.application.cbeImageSize = 99;
    target.descriptiveMetadataSets.failedJsonStrings = {{"set", "{}"}};
    target.color->lut3DDesign.resize(2);
    file.appendTo(target);
    EXPECT_EQ(target.audio, (Recording::Audio{16, 8, "PCM", std::nullopt, 96000}));
    EXPECT_TRUE(target.texture->textureApplied);
    EXPECT_EQ(target.application.cbeImageSize, 99);
    EXPECT_EQ(target.descriptiveMetadataSets.failedJsonStrings.size(), 1u);
    // The colour set is replaced whole.
    EXPECT_TRUE(target.color->lut3DDesign.empty());
    // The one LUT is that of the file; the target had none before.
    EXPECT_EQ(target.color->lut3D.size(), 1u);
}

TEST(StaticMxfConverterTest, AudioFromSoundRecords) {
    zorvmxf_aes3_sound_essence_descriptor_t s{};
    s.quantization_bits = 24;
    s.sample_rate = {48000, 1};
    std::vector<zorvmxf_aes3_sound_essence_descriptor_t> sounds{s, s};
    // The channel count is the number of records, here two. Bit depth and rate come from the
    // records, and the codec name is "AES3".
    EXPECT_EQ(StaticMxfConverter::toAudio(sounds), (Recording::Audio{24, 2, "AES3", std::nullopt, 48000}));
    // Integer division; a zero denominator (an unfinished file) gives no rate instead of a crash.
    for (const auto& [rate, expected] : std::vector<std::pair<zorvmxf_rational, std::int64_t>>{
             {{48000, 1001}, 47}, {{48000, 0}, 0}, {{0, 0}, 0}, {{-96000, 2}, -48000}}) {
        // Changing the first record alone changes the result, so the clip's rate is read from that
        // one. 48000/1001 is about 47.95 and gives 47. The row with -96000/2 fails if the
        // numerator is turned into an unsigned number before the division.
        sounds[0].sample_rate = rate;
        EXPECT_EQ(StaticMxfConverter::toAudio(sounds)->audioSampleRate, expected)
            << rate.num << "/" << rate.den;
    }
    // No sound records means no audio set, not one with zero channels.
    EXPECT_FALSE(StaticMxfConverter::toAudio({}));
}

// The essence container decides which MPEG values are believed. The same record is read with three
// containers in turn, and its presence flags stay as they are from one to the next.
TEST(StaticMxfConverterTest, CodedPartByEssenceContainer) {
    StaticMetadata m = cameraMetadata();
    m.mxfMetadata = proresGenericMetadata();
    ReadBack file(m);
    auto& p = file.d.pictureEssenceDescriptor;
    // Clears these flags so that siting and padding are what is left of the values a ProRes file
    // may give.
    p.reversed_byte_order_present = p.black_ref_level_present = p.white_ref_level_present =
        p.color_range_present = 0;
    // MPEG flags in a ProRes file are not taken.
    p.bit_rate_present = p.low_delay_present = 1;
    p.bit_rate = 5000000;
    auto np = StaticMxfConverter::toGenericMetadata(p, file.d.timecodeDescriptor, {}, {})
                  .nativePictureEssenceDescriptor;
    ASSERT_TRUE(np.coded && np.coded->mpeg);
    // The members not set here must be absent in the result. The bit rate flag is set in the
    // record, so its absence shows that the flag was ignored.
    Mxf::PictureEssenceDescriptorMpeg sitingAndPadding;
    sitingAndPadding.colorSiting = 4;
    sitingAndPadding.paddingBits = 0;
    EXPECT_EQ(*np.coded->mpeg, sitingAndPadding);

    // The same flags and values now stand in a file with an MPEG container, where they count.
    std::memcpy(p.essence_container, zorvmxf_key_mxf_gc_frame_wrapped_mpeg_es_videostream_0_sid.ul, 16);
    np = StaticMxfConverter::toGenericMetadata(p, file.d.timecodeDescriptor, {}, {})
             .nativePictureEssenceDescriptor;
    EXPECT_EQ(np.coded->mpeg->bitRate, 5000000u);
    // The flag says present and the value is zero, which reads as a definite false and not as
    // unset.
    EXPECT_EQ(np.coded->mpeg->lowDelayFlag, false);
    EXPECT_EQ(np.coded->mpeg->colorSiting, 4);
    // Even with an MPEG container, a value without its presence flag stays unset.
    EXPECT_FALSE(np.coded->mpeg->maximumGop);

    // With a raw container the MPEG part is missing altogether, although the flags for bit rate
    // and siting are still set.
    std::memcpy(p.essence_container, zorvmxf_key_zorvraw_hde_picture_essence_container.ul, 16);
    np = StaticMxfConverter::toGenericMetadata(p, file.d.timecodeDescriptor, {}, {})
             .nativePictureEssenceDescriptor;
    EXPECT_FALSE(np.coded->mpeg);
    // Coding equations are read only from a label that starts like one.
    p.coding_equations[0] = 0x07;
    np = StaticMxfConverter::toGenericMetadata(p, file.d.timecodeDescriptor, {}, {})
             .nativePictureEssenceDescriptor;
    EXPECT_FALSE(np.coded->codingEquations);
    // Type 1 was the coded picture. Type 2 has another name and no coded part, so the coded values
    // in the record are not read at all.
    p.picture_type = 2;
    np = StaticMxfConverter::toGenericMetadata(p, file.d.timecodeDescriptor, {}, {})
             .nativePictureEssenceDescriptor;
    EXPECT_EQ(np.type, "zorvcore");
    EXPECT_FALSE(np.coded);
    // A colour space needs both labels.
    std::memset(p.transfer_characteristic, 0, 16);
    // The primaries label is still valid; clearing its partner is enough to lose the colour space.
    np = StaticMxfConverter::toGenericMetadata(p, file.d.timecodeDescriptor, {}, {})
             .nativePictureEssenceDescriptor;
    EXPECT_FALSE(np.colorSpace);
}

// A run of small reading rules, checked on one file by clearing flags or changing labels step by
// step. Later steps see the changes of earlier ones, so their order matters.
TEST(StaticMxfConverterTest, ReadingSmallRules) {
    StaticMetadata m = cameraMetadata();
    ReadBack file(m);
    auto& p = file.d.pictureEssenceDescriptor;
    // These refer to the objects the picture record points to. A change made through them is
    // therefore seen by the calls below, which are given `p`.
    auto& clip = *file.d.clipSubdescriptor;
    auto& processing = *file.d.pictureEssenceProcessingSubdescriptor;
    auto& texture = *file.d.textureProcessingSubdescriptor;

    // An active mask without data says nothing to apply.
    clip.sensor_characteristics.sensor_user_pixel_mask_data_present = 0;
    EXPECT_FALSE(StaticMxfConverter::toSensorState(p)->userPixelMasking);
    // A type other than the known 1 reads as `None`, while a type that isn't present reads as an
    // empty optional. The next lines check the second case.
    clip.image_checksum_type = 2;
    EXPECT_EQ(StaticMxfConverter::toChecksum(p), Recording::ImageChecksumType::None);
    clip.image_checksum_type_present = 0;
    EXPECT_FALSE(StaticMxfConverter::toChecksum(p));
    // Another processing model label keeps the first generation.
    std::memcpy(processing.image_processing_model, zorvmxf_key_zorv_kurv3.ul, 16);
    EXPECT_EQ(StaticMxfConverter::toProcessing(p)->imageProcessingModel,
              Processing::ImageProcessingModel::ImageProcessingGen1);
    processing.flip_present = 0;
    processing.cfa_layout_present = 0;
    // Each direction has its own presence flag: the flip becomes unset, while the flop keeps its
    // 1.
    EXPECT_EQ(StaticMxfConverter::toSensorState(p)->imageReversal, (Sensor::ImageReversal{1, std::nullopt}));
    EXPECT_EQ(StaticMxfConverter::toSensorDevice(p)->colorFilterArrayLayout,
              Sensor::ColorFilterArrayLayout::None);
    // Takes away all but one value of each base rectangle: the stored height 3008 and the sampled
    // y offset 3 remain.
    processing.base_image_stored_width_present = 0;
    processing.base_image_sampled_height_present = processing.base_image_sampled_width_present = 0;
    processing.base_image_sampled_x_offset_present = 0;
    const auto size = StaticMxfConverter::toImageSize(p);
    // One value that is present is enough for the rectangle to exist; the missing ones read as 0.
    EXPECT_EQ(size.baseImageStoredSize, (Recording::ImageSizeRectangle{3008, 0}));
    EXPECT_EQ(size.baseImageSampledSize, (Recording::SampledImageRectangle{0, 0, 3, 0}));
    // With the last flags gone there is nothing left to read, so the rectangles are absent and not
    // filled with zeros.
    processing.base_image_stored_height_present = processing.base_image_sampled_y_offset_present = 0;
    EXPECT_FALSE(StaticMxfConverter::toImageSize(p).baseImageStoredSize);
    EXPECT_FALSE(StaticMxfConverter::toImageSize(p).baseImageSampledSize);
    // A texture set of another kind gives neither generation (on a copy: the owner frees by the key).
    auto other = texture;
    std::memcpy(other.subdescriptor_ul, zorvmxf_key_clip_subdescriptor.ul, 16);
    const auto t = StaticMxfConverter::toTexture(other);
    // The applied flags are read whatever the label says; the label decides just about the
    // generation data.
    EXPECT_TRUE(t.textureApplied);
    EXPECT_FALSE(t.textureGen1 || t.textureGen2);
    // The raw coding is kept for the raw codecs only.
    std::memcpy(p.picture_essence_coding, zorvmxf_key_zorvraw_picture_essence_coding.ul, 16);
    // The two numbers are duration and start frame, which play no part in the coding that is
    // checked here.
    EXPECT_EQ(StaticMxfConverter::toClipInfo(p, file.created, 1, 2, file.umid).zorvRawPictureEssenceCoding,
              Clip::ZorvrawPictureEssenceCoding::Uncompressed);
    std::memcpy(p.picture_essence_coding, zorvmxf_key_prores_picture_coding_422.ul, 16);
    EXPECT_FALSE(
        StaticMxfConverter::toClipInfo(p, file.created, 1, 2, file.umid).zorvRawPictureEssenceCoding);
}

TEST(StaticMxfConverterTest, MissingSubdescriptorsReadAsAbsent) {
    StaticMetadata m = cameraMetadata();
    ReadBack file(m);
    auto& p = file.d.pictureEssenceDescriptor;
    // The links are cut, not the objects, which the bundle still owns and frees. The reader goes
    // by these pointers.
    p.image_essence_processing_subdescriptor = nullptr;
    p.texture_processing_subdescriptor = nullptr;
    p.clip_subdescriptor = nullptr;
    StaticMetadata back = file.read();
    EXPECT_FALSE(back.sensorDevice);
    EXPECT_FALSE(back.sensorState);
    EXPECT_FALSE(back.color);
    EXPECT_FALSE(back.processing);
    EXPECT_FALSE(back.whiteBalance);
    EXPECT_FALSE(back.texture);
    // The checksum type sits in the clip record, and the codec version and the base image size in
    // the processing record, so they go missing together with those.
    EXPECT_FALSE(back.checksumStatic.checksumType);
    EXPECT_FALSE(back.clipInfo.videoCodecVersion);
    EXPECT_FALSE(back.imageSize.baseImageStoredSize);
    // The stored size is part of the picture record itself and needs no sub-descriptor.
    EXPECT_EQ(back.imageSize.storedSize, m.imageSize.storedSize);
    EXPECT_TRUE(back.mxfMetadata->nativeLutThreeDList.empty());
    EXPECT_FALSE(back.mxfMetadata->nativePictureEssenceProcessingSubdescriptor);
}

// Which camera sets a clip's sub-descriptors make, read: a set is there when the file has a sub-descriptor it
// is read from, else absent (another writer's ProRes has none of them). Every combination of the three.
TEST(StaticMxfConverterTest, EachCameraSetIsReadFromTheSubdescriptorsThatCarryIt) {
    const StaticMetadata m = cameraMetadata();
    // The low three bits of the counter say which records are there: 1 is processing, 2 texture, 4
    // clip. With 5, for example, the texture is the one left out.
    for (unsigned given = 0; given < 8; ++given) {
        const bool processing = given & 1, texture = given & 2, clip = given & 4;
        SCOPED_TRACE(std::string("processing ") + (processing ? "yes" : "no") + ", texture " +
                     (texture ? "yes" : "no") + ", clip " + (clip ? "yes" : "no"));
        ReadBack file(m);
        auto& p = file.d.pictureEssenceDescriptor;
        // The library keeps a processing record for every picture: a file without one has its label unset.
        if (!processing)
            std::memset(p.image_essence_processing_subdescriptor->subdescriptor_ul, 0, 16);
        if (!texture)
            p.texture_processing_subdescriptor = nullptr;
        if (!clip)
            p.clip_subdescriptor = nullptr;
        // Clearing the label leaves the other fields of the processing record in place. The clip
        // info below is therefore still complete with its codec version, which a null record would
        // have removed.
        const StaticMetadata back = file.read();
        // set: the sub-descriptors it is read from
        EXPECT_EQ(back.sensorDevice.has_value(),
                  clip || processing); // layout from processing, rest from clip
        // Any of the three is enough: the texture record has the burst denoise flag, the
        // processing record the image reversal, and the clip record the acquisition rectangle and
        // pixel mask.
        EXPECT_EQ(back.sensorState.has_value(), clip || texture || processing);
        EXPECT_EQ(back.color.has_value(), clip);
        EXPECT_EQ(back.processing.has_value(), processing);
        // Split as well: the applied flag is in the clip record, calibration data and data set
        // identifier are in the processing record.
        EXPECT_EQ(back.whiteBalance.has_value(), processing || clip);
        EXPECT_EQ(back.texture.has_value(), texture);
        // The sets can be compared in full only when all three records are there, since a set read
        // from one record of two is incomplete.
        if (given == 7)
            expectSameClipSets(back, m);
        // The sets of the file itself are there whatever the camera's are.
        EXPECT_EQ(back.clipInfo, m.clipInfo);
        EXPECT_EQ(back.projectRate, m.projectRate);
    }
}

// The sub-descriptors a clip is written with, per camera set: each is made only for sets that it carries, so
// a clip without the camera's sets (another writer's) is written without any, and reads back without them.
TEST(StaticMxfConverterTest, SubdescriptorsAreMadeOnlyForTheSetsThere) {
    using Edit = std::function<void(StaticMetadata&)>;
    // The edit that adds one set to a bare clip, and which of the three records the writer must
    // then make. The sets spread over two records expect both.
    struct Case {
        const char* set;
        Edit add;
        bool processing, texture, clip;
    };
    const Case cases[] = {
        {"none", [](StaticMetadata&) {}, false, false, false},
        {"sensor device", [](StaticMetadata& m) { m.sensorDevice.emplace(); }, true, false, true},
        {"sensor state", [](StaticMetadata& m) { m.sensorState.emplace(); }, true, false, true},
        {"color", [](StaticMetadata& m) { m.color.emplace(); }, false, false, true},
        {"processing", [](StaticMetadata& m) { m.processing.emplace(); }, true, false, false},
        {"white balance", [](StaticMetadata& m) { m.whiteBalance.emplace(); }, true, false, true},
        {"texture", [](StaticMetadata& m) { m.texture.emplace(); }, false, true, false},
        {"checksum type",
         [](StaticMetadata& m) { m.checksumStatic.checksumType = Recording::ImageChecksumType::Crc32c; },
         false, false, true},
        {"base image size",
         [](StaticMetadata& m) {
             // The base image size belongs to the picture sizes, not to a camera set, but it is
             // stored in the processing record and so calls for one.
             m.imageSize.baseImageStoredSize = Recording::ImageSizeRectangle{8, 8};
         },
         true, false, false},
        {"video codec version", [](StaticMetadata& m) { m.clipInfo.videoCodecVersion = "1"; }, true, false,
         false},
        {"every camera set", [](StaticMetadata& m) { addEmptyCameraSets(m); }, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // Starts from empty metadata and not from the camera clip, so that the edit is the one
        // thing that can call for a sub-descriptor.
        StaticMetadata m;
        m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
        // The timebase and the aspect ratio are texts that get split into two numbers, so both are
        // given a proper value.
        m.projectRate.timebase = "25/1";
        m.imageSize.displayRect.aspectRatio = "16/9";
        c.add(m);
        MxfEssenceDescriptors d;
        StaticMxfConverter::toMxfEssenceDescriptors(m, d);
        const auto& p = d.pictureEssenceDescriptor;
        // The first three checks say whether a record was made; the three after them say that the
        // link agrees with the owner, which also holds when both are null.
        EXPECT_EQ(p.image_essence_processing_subdescriptor != nullptr, c.processing);
        EXPECT_EQ(p.texture_processing_subdescriptor != nullptr, c.texture);
        EXPECT_EQ(p.clip_subdescriptor != nullptr, c.clip);
        EXPECT_EQ(p.image_essence_processing_subdescriptor, d.pictureEssenceProcessingSubdescriptor.get());
        EXPECT_EQ(p.texture_processing_subdescriptor, d.textureProcessingSubdescriptor.get());
        EXPECT_EQ(p.clip_subdescriptor, d.clipSubdescriptor.get());
    }
    // A clip without any reads back without any.
    StaticMetadata none = cameraMetadata();
    // Everything that calls for a sub-descriptor is removed, including the checksum type, the
    // codec version and the base sizes, which lie outside the camera sets. One left behind would
    // bring its record back.
    none.sensorDevice.reset();
    none.sensorState.reset();
    none.color.reset();
    none.processing.reset();
    none.whiteBalance.reset();
    none.texture.reset();
    none.checksumStatic.checksumType.reset();
    none.clipInfo.videoCodecVersion.reset();
    none.imageSize.baseImageStoredSize.reset();
    none.imageSize.baseImageSampledSize.reset();
    const StaticMetadata back = ReadBack(none).read();
    // An absent set must come back absent. A set with default values in its place would fail this
    // comparison.
    expectSameClipSets(back, none);
}

TEST(StaticMxfConverterTest, ReadingFailures) {
    using Mutation = std::function<void(ReadBack&)>;
    // A well-formed label without an entry among the known keys, so that the lookup fails and not
    // the parsing.
    const std::string unknown = "060e2b34.01010101.01020304.05060708";
    // Overwrites the 16 bytes of a label in place with the unknown one.
    const auto setUnknown = [&](std::uint8_t* ul) { toUl(unknown, std::span<std::uint8_t, 16>(ul, 16)); };
    // Here the change is made to the written records and not to the metadata, because the writer
    // would refuse these values before a file could hold them.
    struct Case {
        Mutation mutate;
        std::string message;
    };
    const std::vector<Case> cases{
        {[&](ReadBack& f) { setUnknown(f.d.pictureEssenceDescriptor.descriptor_ul); },
         "Invalid UL '" + unknown + "' for descriptor_ul."},
        {[&](ReadBack& f) { setUnknown(f.d.pictureEssenceDescriptor.essence_container); },
         "Invalid UL '" + unknown + "' for essence_container."},
        {[&](ReadBack& f) { setUnknown(f.d.pictureEssenceProcessingSubdescriptor->subdescriptor_ul); },
         "Invalid UL '" + unknown + "' for subdescriptor_ul."},
        {[&](ReadBack& f) { setUnknown(f.d.soundEssenceDescriptors[1].descriptor_ul); },
         "Invalid UL '" + unknown + "' for descriptor_ul."},
        {[&](ReadBack& f) { setUnknown(f.d.soundEssenceDescriptors[0].essence_container); },
         "Invalid UL '" + unknown + "' for essence_container."},
        {[&](ReadBack& f) { setUnknown(f.d.pictureEssenceDescriptor.picture_essence_coding); },
         "Error converting a universal label: invalid Universal Label " + unknown + " for VideoCodec"},
        // Counts beyond what the records hold are a bad file, never a read past their ends.
        {[](ReadBack& f) { f.d.clipSubdescriptor->color_processing.lut3d_count = 9; },
         "Invalid MXF header metadata: 3D LUT count 9 exceeds 8."},
        {[](ReadBack& f) { f.d.clipSubdescriptor->color_processing.forward_tbcc.count = 17; },
         "Invalid MXF header metadata: forward colour correction data set count 17 exceeds 16."},
        {[](ReadBack& f) { f.d.clipSubdescriptor->color_processing.inverse_tbcc.count = 17; },
         "Invalid MXF header metadata: inverse colour correction data set count 17 exceeds 16."},
        {[](ReadBack& f) { f.d.clipSubdescriptor->color_processing.nd_filter_count = 17; },
         "Invalid MXF header metadata: colour correction map count 17 exceeds 16."},
        {[](ReadBack& f) { f.d.pictureEssenceProcessingSubdescriptor->model_parameter_tables.count = 17; },
         "Invalid MXF header metadata: image processing model parameter table count 17 exceeds 16."},
        {[](ReadBack& f) { f.d.pictureEssenceDescriptor.frame_layout = 9; },
         "Error converting frame layout: invalid value for frame layout: 9"},
    };
    for (const Case& c : cases) {
        // A new file for each row, so the fault of one can't hide that of the next.
        ReadBack file(cameraMetadata());
        c.mutate(file);
        // The change must be caught while reading, so the write in the line above stays outside
        // the checked call.
        EXPECT_EQ(errorMessage([&] { file.read(); }), c.message);
    }

    // The members before the failing step are assigned, the later ones are not.
    ReadBack file(cameraMetadata());
    // An unknown descriptor label breaks the step that makes the native metadata, which comes
    // after the white balance has been assigned.
    setUnknown(file.d.pictureEssenceDescriptor.descriptor_ul);
    StaticMetadata target;
    EXPECT_THROW(file.appendTo(target), ErrorValue);
    // A failed read isn't rolled back: the target keeps what was assigned before the error. A
    // caller that goes on after the exception has partly filled metadata.
    EXPECT_EQ(target.whiteBalance, cameraMetadata().whiteBalance);
    EXPECT_FALSE(target.mxfMetadata);
    // The project rate is still at its default, so it is assigned after the step that failed.
    EXPECT_EQ(target.projectRate, Recording::ProjectRate{});
}
