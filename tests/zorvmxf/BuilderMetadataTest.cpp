// Builder metadata setters, run in static memory mode: builder slots, variants, descriptors, identification
// and the descriptive sets in the static metadata buffer.
#include "BuilderTestSupport.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace buildertest;

namespace {

constexpr uint32_t kCapacity = 65536;

// Two static slots with a static metadata buffer of kCapacity bytes, for each test afresh.
class BuilderMetadata : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(library_.result(), ZORVMXF_OK);
        zorvmxf_log_init(ZORVMXF_LOG_ERROR, [](const char*, zorvmxf_log_level) {});
    }

    const mxftest::LibraryConfig library_{{kCapacity, 256, 8192, 1, 2, 1000}};
};

zorvmxf_descriptive_metadata_t listOf(std::vector<std::string>& payloads) {
    zorvmxf_descriptive_metadata_t list{};
    list.count = static_cast<uint32_t>(payloads.size());
    for (size_t i = 0; i < payloads.size() && i < 12; ++i) {
        list.sets[i].payload = reinterpret_cast<const uint8_t*>(payloads[i].data());
        list.sets[i].payload_length = static_cast<uint32_t>(payloads[i].size());
    }
    return list;
}

std::string payloadOf(const zorvmxf_dm_set_t& set) {
    return std::string(reinterpret_cast<const char*>(set.payload), set.payload_length);
}

} // namespace

TEST_F(BuilderMetadata, BuildersUseTheStaticSlots) {
    BuilderHandle a{zorvmxf_builder_create()};
    BuilderHandle b{zorvmxf_builder_create()};
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->static_metadata_size, kCapacity);
    EXPECT_EQ(a->frame_capacity, 1000u);
    EXPECT_EQ(config(b.get()).partition_duration, 10u);
    {
        LogCapture log;
        EXPECT_EQ(zorvmxf_builder_create(), nullptr);
        EXPECT_TRUE(log.has("zorvmxf_builder_create: could not allocate builder"));
    }
    zorvmxf_builder_t* slot = a.get();
    config(slot).file_layout = 3;
    a.reset();
    BuilderHandle again{zorvmxf_builder_create()};
    ASSERT_EQ(again.get(), slot);
    EXPECT_EQ(config(again.get()).file_layout, 0u); // a fresh configuration
}

TEST_F(BuilderMetadata, MetadataHistoryNeedsDynamicMode) {
    BuilderHandle b{zorvmxf_builder_create()};
    auto source = std::make_unique<zorvmxf_file_t>();
    LogCapture log;
    EXPECT_EQ(zorvmxfb_adopt_metadata_history(b.get(), source.get()), -11);
    EXPECT_TRUE(log.has("metadata history copy not possible in static-alloc mode"));
}

TEST_F(BuilderMetadata, VariantsSetDataStreamsAndExtendedUmid) {
    BuilderHandle b{zorvmxf_builder_create()};
    ASSERT_EQ(zorvmxfb_metadata_variants_set(b.get(), 2, 1), 0);
    EXPECT_EQ(config(b.get()).data_streams, 0u);
    EXPECT_NE(config(b.get()).flags & zw_flag::extended_umid, 0u);
    EXPECT_EQ(config(b.get()).static_variant, 2u);
    EXPECT_EQ(config(b.get()).dynamic_variant, 1u);
    ASSERT_EQ(zorvmxfb_metadata_variants_set(b.get(), 3, 3), 0);
    EXPECT_EQ(config(b.get()).data_streams, 1u);
    EXPECT_EQ(config(b.get()).flags & zw_flag::extended_umid, 0u);
    EXPECT_EQ(zorvmxfb_metadata_variants_set(nullptr, 3, 3), ZORVMXF_ERR_PARAM);
}

TEST_F(BuilderMetadata, IdentificationGetsTheToolkitVersion) {
    BuilderHandle b{zorvmxf_builder_create()};
    zorvmxf_identification_t id{};
    id.product_uid[0] = 7;
    ASSERT_EQ(zorvmxfb_identification_set_set(b.get(), &id), 0);
    const zorvmxf_identification_t& own = config(b.get()).identification;
    EXPECT_EQ(own.toolkit_version_present, 1);
    const uint16_t library[5] = {4, 4, 13, 0, 0};
    EXPECT_EQ(std::memcmp(own.toolkit_version, library, sizeof library), 0);
    EXPECT_EQ(own.product_uid[0], 7);
    EXPECT_NE(config(b.get()).config_state & zw_config_state::identification, 0u);

    id.toolkit_version_present = 1;
    const uint16_t given[5] = {1, 2, 3, 4, 5};
    std::memcpy(id.toolkit_version, given, sizeof given);
    ASSERT_EQ(zorvmxfb_identification_set_set(b.get(), &id), 0);
    EXPECT_EQ(std::memcmp(config(b.get()).identification.toolkit_version, given, sizeof given), 0);
    EXPECT_EQ(zorvmxfb_identification_set_set(b.get(), nullptr), ZORVMXF_ERR_PARAM);
}

TEST_F(BuilderMetadata, TimecodeAndPtpFlag) {
    BuilderHandle b{zorvmxf_builder_create()};
    zorvmxf_timecode_descriptor_t tc{{30000, 1001}, 30, 1};
    ASSERT_EQ(zorvmxfb_timecode_descriptor_set(b.get(), &tc), 0);
    EXPECT_EQ(config(b.get()).timecode.rate.num, 30000);
    EXPECT_EQ(config(b.get()).timecode.drop_frame, 1);
    EXPECT_NE(config(b.get()).essence_state & zw_essence_state::timecode_descriptor, 0u);
    EXPECT_EQ(zorvmxfb_timecode_descriptor_set(b.get(), nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_timecode_descriptor_consistency_check(b.get(), &tc), 0);
    EXPECT_EQ(zorvmxfb_timecode_descriptor_consistency_check(b.get(), nullptr), ZORVMXF_ERR_PARAM);
    const auto p = picture(zorvmxf_key_prores_picture_coding_422);
    EXPECT_EQ(zorvmxfb_picture_essence_descriptor_consistency_check(b.get(), &p), 0);
    EXPECT_EQ(zorvmxfb_picture_essence_descriptor_consistency_check(nullptr, &p), ZORVMXF_ERR_PARAM);
    ASSERT_EQ(zorvmxfb_ptp_timestamp_set_flag(b.get(), 0x101), 0);
    EXPECT_EQ(config(b.get()).ptp_flag, 1);
}

TEST_F(BuilderMetadata, PictureDescriptorIsCopiedWithItsSubDescriptors) {
    BuilderHandle b{zorvmxf_builder_create()};
    auto clip = std::make_unique<zorvmxf_clip_subdescriptor_t>();
    std::string lut(1000, 'L');
    clip->color_processing.lut3d_count = 1;
    clip->color_processing.lut_3ds[0].lut_3d_data = {static_cast<uint32_t>(lut.size()),
                                                     reinterpret_cast<uint8_t*>(lut.data())};
    zorvmxf_picture_essence_descriptor_t d =
        picture(zorvmxf_key_zorvraw_essence_12_bit_coding, 4096, 2160, 12);
    d.clip_subdescriptor = clip.get();
    ASSERT_EQ(zorvmxfb_picture_essence_descriptor_set(b.get(), &d), 0);
    clip.reset();
    lut.assign(lut.size(), '?');

    const zw_config& c = config(b.get());
    EXPECT_NE(c.essence_state & zw_essence_state::picture_descriptor, 0u);
    EXPECT_EQ(c.picture.stored_width, 4096u);
    const uint8_t* end = b->static_metadata + b->static_metadata_size;
    const auto* copy = reinterpret_cast<const uint8_t*>(c.picture.clip_subdescriptor);
    EXPECT_GE(copy, end - c.subdescriptor_region_size);
    EXPECT_LT(copy, end);
    const zorvmxf_data_block_t& data = c.picture.clip_subdescriptor->color_processing.lut_3ds[0].lut_3d_data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data), data.length), std::string(1000, 'L'));
    EXPECT_GE(c.subdescriptor_region_size, sizeof(zorvmxf_clip_subdescriptor_t) + 1000);
}

TEST_F(BuilderMetadata, PictureDescriptorTooLargeForTheBuffer) {
    BuilderHandle b{zorvmxf_builder_create()};
    auto processing = std::make_unique<zorvmxf_picture_essence_processing_subdescriptor_t>();
    std::string calibration(kCapacity, 'c');
    processing->unit_calibration_data_present = 1;
    processing->unit_calibration_data = {kCapacity, reinterpret_cast<uint8_t*>(calibration.data())};
    zorvmxf_picture_essence_descriptor_t d = picture(zorvmxf_key_zorvraw_essence_12_bit_coding);
    d.image_essence_processing_subdescriptor = processing.get();
    LogCapture log;
    EXPECT_EQ(zorvmxfb_picture_essence_descriptor_set(b.get(), &d), -12);
    EXPECT_TRUE(log.has(
        "zorvmxfb_picture_essence_descriptor_set: copying picture essence descriptor data failed, -12"));
    EXPECT_TRUE(log.has("of image_essence_processing_subdescriptor->unit_calibration_data.data in"));
    EXPECT_EQ(config(b.get()).essence_state & zw_essence_state::picture_descriptor, 0u);

    // A descriptor that fits afterwards is taken.
    processing->unit_calibration_data.length = 100;
    EXPECT_EQ(zorvmxfb_picture_essence_descriptor_set(b.get(), &d), 0);
    EXPECT_NE(config(b.get()).essence_state & zw_essence_state::picture_descriptor, 0u);
}

TEST_F(BuilderMetadata, DescriptiveSetsCountLimit) {
    BuilderHandle b{zorvmxf_builder_create()};
    std::vector<std::string> payloads(12, std::string("{\"a\":1}"));
    zorvmxf_descriptive_metadata_t list = listOf(payloads);
    ASSERT_EQ(zorvmxfb_descriptive_metadata_set(b.get(), &list), 0);
    EXPECT_EQ(config(b.get()).descriptive.count, 12u);
    EXPECT_EQ(config(b.get()).payload_region_size, 12u * 7);
    list.count = 13;
    LogCapture log;
    EXPECT_EQ(zorvmxfb_descriptive_metadata_set(b.get(), &list), -12);
    EXPECT_TRUE(log.has("zorvmxfb_descriptive_metadata_set: count 13 exceeds limit 12"));
    EXPECT_EQ(config(b.get()).descriptive.count, 12u);
    EXPECT_EQ(zorvmxfb_descriptive_metadata_set(b.get(), nullptr), ZORVMXF_ERR_PARAM);
}

TEST_F(BuilderMetadata, DescriptivePayloadsShareTheBufferWithTheDescriptor) {
    BuilderHandle b{zorvmxf_builder_create()};
    auto texture = std::make_unique<zorvmxf_texture_processing_subdescriptor_t>();
    texture->texture_applied = 1;
    zorvmxf_picture_essence_descriptor_t d = picture(zorvmxf_key_zorvraw_essence_12_bit_coding);
    d.texture_processing_subdescriptor = texture.get();
    ASSERT_EQ(zorvmxfb_picture_essence_descriptor_set(b.get(), &d), 0);
    const uint32_t region = config(b.get()).subdescriptor_region_size;
    ASSERT_GT(region, 0u);

    // Two payloads that exactly fill the free space are taken.
    const uint32_t room = kCapacity - region;
    std::vector<std::string> payloads{std::string(room / 2, 'a'), std::string(room - room / 2, 'b')};
    zorvmxf_descriptive_metadata_t list = listOf(payloads);
    ASSERT_EQ(zorvmxfb_descriptive_metadata_set(b.get(), &list), 0);
    payloads[0].assign(payloads[0].size(), '?');
    const zw_config& c = config(b.get());
    EXPECT_EQ(c.payload_region_size, room);
    EXPECT_EQ(payloadOf(c.descriptive.sets[0]), std::string(room / 2, 'a'));
    EXPECT_EQ(c.descriptive.sets[0].payload, b->static_metadata);
    EXPECT_EQ(payloadOf(c.descriptive.sets[1]), std::string(room - room / 2, 'b'));
    EXPECT_EQ(c.picture.texture_processing_subdescriptor->texture_applied,
              1); // the descriptor region is intact

    // One byte more fails, and the earlier list stays.
    std::vector<std::string> more{"x"};
    zorvmxf_descriptive_metadata_t one = listOf(more);
    LogCapture log;
    EXPECT_EQ(zorvmxfb_descriptive_metadata_set(b.get(), &one), -12);
    EXPECT_TRUE(log.has("remaining space 0 not enough for 1"));
    EXPECT_EQ(c.descriptive.count, 2u);
    EXPECT_EQ(payloadOf(c.descriptive.sets[1]), std::string(room - room / 2, 'b'));
}

TEST_F(BuilderMetadata, FileFormKeepsTheFileRegions) {
    auto file = std::make_unique<zorvmxf_file_t>();
    auto state = std::make_unique<zorvmxf_write_state>();
    std::vector<uint8_t> buffer(1000);
    file->static_metadata = buffer.data();
    file->static_metadata_size = 1000;
    file->static_metadata_reserved = 600; // sub-descriptor copies at the top
    file->write_state = state.get();
    file->flags |= zorvmxf_flags::writing;

    std::vector<std::string> tooMuch{std::string(401, 'p')};
    zorvmxf_descriptive_metadata_t list = listOf(tooMuch);
    EXPECT_EQ(zorvmxf_descriptive_metadata_set(file.get(), &list), -12);
    std::vector<std::string> fits{std::string(150, 'p'), std::string(250, 'q')};
    list = listOf(fits);
    ASSERT_EQ(zorvmxf_descriptive_metadata_set(file.get(), &list), 0);
    EXPECT_EQ(file->static_metadata_used, 400u);
    EXPECT_EQ(state->config.payload_region_size, 400u);
    EXPECT_EQ(state->config.descriptive.sets[1].payload, buffer.data() + 150);
    EXPECT_EQ(buffer[399], 'q');

    // A reading handle is no writing file, whatever state it carries.
    auto reading = std::make_unique<zorvmxf_file_t>();
    EXPECT_EQ(zorvmxf_descriptive_metadata_set(reading.get(), &list), -14);
    reading->write_state = state.get();
    EXPECT_EQ(zorvmxf_descriptive_metadata_set(reading.get(), &list), -14);
    EXPECT_EQ(zorvmxf_descriptive_metadata_set(nullptr, &list), ZORVMXF_ERR_PARAM);
}
