// Builder settings, configuration checks, derived labels and keys, metadata history and the sub-descriptor
// deep copy.
#include "BuilderTestSupport.h"
#include "MxfAssembler.h"
#include "MxfTestSource.h"

#include <gtest/gtest.h>

#include <functional>

using namespace buildertest;
using namespace mxftest;

namespace {

struct SettingCase {
    const char* name;
    std::function<int32_t(zorvmxf_builder_t*)> call;
    int32_t code;
    const char* message; // expected in the log, or null
};

} // namespace

TEST(Builder, SettersRefuseInvalidSettings) {
    initLibrary();
    const zorvmxf_constraints_t pureLinear{512, 4096, 2, 0, 1, 1};
    const zorvmxf_aes3_sound_essence_descriptor_t aes = sound();
    const zorvmxf_data_essence_descriptor_t data{};
    const SettingCase cases[] = {
        {"callbacks without write",
         [](zorvmxf_builder_t* b) {
             zorvmxf_callbacks_t c = writeCallbacks();
             c.write = nullptr;
             return zorvmxfb_callbacks(b, c);
         },
         -1, "zorvmxfb_callbacks: called with (void*) 0 pointer"},
        {"callbacks without uuid",
         [](zorvmxf_builder_t* b) {
             zorvmxf_callbacks_t c = writeCallbacks();
             c.uuid = nullptr;
             return zorvmxfb_callbacks(b, c);
         },
         -1, "called with (void*) 0 pointer"},
        {"alloc without release",
         [](zorvmxf_builder_t* b) {
             zorvmxf_callbacks_t c = writeCallbacks();
             c.alloc = [](zorvmxf_media_buffer_t*, uint64_t size) { return static_cast<int64_t>(size); };
             return zorvmxfb_callbacks(b, c);
         },
         -1, "release callback needed when alloc callback is given"},
        {"index in header, then pure linear",
         [&](zorvmxf_builder_t* b) {
             zorvmxfb_file_layout(b, 1);
             return zorvmxfb_constraints_alignments_set(b, &pureLinear);
         },
         -9, "can not combine \"index in header\" and \"pure linear write\" flags"},
        {"pure linear, then index in header",
         [&](zorvmxf_builder_t* b) {
             zorvmxfb_constraints_alignments_set(b, &pureLinear);
             return zorvmxfb_file_layout(b, 1);
         },
         0, nullptr},
        {"null constraints",
         [](zorvmxf_builder_t* b) { return zorvmxfb_constraints_alignments_set(b, nullptr); }, -1,
         "called with 0 pointer"},
        {"layout 0", [](zorvmxf_builder_t* b) { return zorvmxfb_file_layout(b, 0); }, -2,
         "invalid file layout 0"},
        {"layout 6", [](zorvmxf_builder_t* b) { return zorvmxfb_file_layout(b, 6); }, -2,
         "invalid file layout 6"},
        {"more streams than hw streams",
         [](zorvmxf_builder_t* b) { return zorvmxfb_number_of_audio_streams_set(b, 3, 2); }, -9,
         "number of streams greater than number of hw streams (3 streams / 2 hw streams)"},
        {"nine sound streams",
         [](zorvmxf_builder_t* b) { return zorvmxfb_number_of_audio_streams_set(b, 9, 9); }, -2,
         "number of streams 9 exceeds 8"},
        {"sound descriptor index equal to the count",
         [&](zorvmxf_builder_t* b) {
             zorvmxfb_number_of_audio_streams_set(b, 2, 2);
             return zorvmxfb_aes3_sound_essence_descriptor_set(b, 2, &aes);
         },
         -2, "stream_index out of range (2 / 2)"},
        {"sound descriptor below the count",
         [&](zorvmxf_builder_t* b) {
             zorvmxfb_number_of_audio_streams_set(b, 2, 4);
             return zorvmxfb_aes3_sound_essence_descriptor_set(b, 1, &aes);
         },
         0, nullptr},
        {"two data streams", [](zorvmxf_builder_t* b) { return zorvmxfb_number_of_data_streams_set(b, 2); },
         -2, "only supports a single data stream in case of RDD 55"},
        {"data descriptor without data stream",
         [&](zorvmxf_builder_t* b) { return zorvmxfb_data_essence_descriptor_set(b, 0, &data); }, -2,
         "stream_index out of range (0 / 0)"},
        {"data descriptor of the one data stream",
         [&](zorvmxf_builder_t* b) {
             zorvmxfb_number_of_data_streams_set(b, 1);
             return zorvmxfb_data_essence_descriptor_set(b, 0, &data);
         },
         0, nullptr},
        {"null UDAM label",
         [](zorvmxf_builder_t* b) { return zorvmxfb_metadata_dynamic_md_udam_label_set(b, nullptr); }, -1,
         "called with 0 pointer"},
        {"empty identification list",
         [](zorvmxf_builder_t* b) {
             zorvmxf_identification_list_t l{};
             return zorvmxfb_adopt_identification_list(b, &l);
         },
         -9, "identification_list has no entries"},
        {"eleven identifications",
         [](zorvmxf_builder_t* b) {
             zorvmxf_identification_list_t l{};
             l.count = 11;
             return zorvmxfb_adopt_identification_list(b, &l);
         },
         -9, "identification_list has too many entries"},
        {"ten identifications",
         [](zorvmxf_builder_t* b) {
             zorvmxf_identification_list_t l{};
             l.count = 10;
             return zorvmxfb_adopt_identification_list(b, &l);
         },
         0, nullptr},
    };
    for (const SettingCase& c : cases) {
        BuilderHandle b{zorvmxf_builder_create()};
        ASSERT_TRUE(b);
        LogCapture log;
        EXPECT_EQ(c.call(b.get()), c.code) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.has(c.message)) << c.name;
        }
    }
}

TEST(Builder, NullBuilderGivesMinusOne) {
    initLibrary();
    zorvmxf_constraints_t k{};
    EXPECT_EQ(zorvmxfb_callbacks(nullptr, writeCallbacks()), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_constraints_alignments_set(nullptr, &k), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_file_layout(nullptr, 5), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_set_partition_duration(nullptr, 10), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_vbe_data_set(nullptr, 1, 0), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_essence_configuration_done_trigger(nullptr), ZORVMXF_ERR_PARAM);
    EXPECT_EQ(zorvmxfb_check_prerequisites(nullptr), ZORVMXF_ERR_PARAM);
    zorvmxf_builder_destroy(nullptr);
}

TEST(Builder, DefaultsAndStoredSettings) {
    initLibrary();
    BuilderHandle b{zorvmxf_builder_create()};
    ASSERT_TRUE(b);
    const zw_config& c = config(b.get());
    EXPECT_EQ(c.header_kag, 512u);
    EXPECT_EQ(c.item_alignment, 512u);
    EXPECT_EQ(c.partition_duration, 10u);
    EXPECT_EQ(c.file_layout, 0u);
    EXPECT_EQ(b->frame_capacity, 9830400u);

    const zorvmxf_constraints_t k{256, 8192, 0x14, 0, 64, 1};
    ASSERT_EQ(zorvmxfb_constraints_alignments_set(b.get(), &k), 0);
    EXPECT_EQ(c.header_kag, 256u);
    EXPECT_EQ(c.item_alignment, 256u);
    EXPECT_NE(c.cp_flags & zw_cp_flag::align_picture_payload, 0u);
    const zorvmxf_constraints_t k1{256, 8192, 0x10, 0, 1, 1}; // payload alignment of 1 is no alignment
    ASSERT_EQ(zorvmxfb_constraints_alignments_set(b.get(), &k1), 0);
    EXPECT_EQ(c.cp_flags & zw_cp_flag::align_picture_payload, 0u);
    ASSERT_EQ(zorvmxfb_set_partition_duration(b.get(), 4), 0);
    EXPECT_EQ(c.partition_duration, 4u);
}

TEST(Builder, PrerequisitesInOrder) {
    initLibrary();
    BuilderHandle b{zorvmxf_builder_create()};
    {
        LogCapture log;
        EXPECT_EQ(zorvmxfb_check_prerequisites(b.get()), -10);
        EXPECT_TRUE(log.has("zorvmxfb_check_prerequisites: basic configuration missing"));
    }
    zorvmxf_identification_t id{};
    ASSERT_EQ(zorvmxfb_identification_set_set(b.get(), &id), 0);
    {
        LogCapture log;
        EXPECT_EQ(zorvmxfb_check_prerequisites(b.get()), -10);
        EXPECT_TRUE(log.has("file layout not configured"));
    }
    ASSERT_EQ(zorvmxfb_file_layout(b.get(), 5), 0);
    {
        LogCapture log;
        EXPECT_EQ(zorvmxfb_check_prerequisites(b.get()), -10);
        EXPECT_TRUE(log.has("zorvmxfb_check_prerequisites: 0x00000000 != 0x00000001"));
    }
    const zorvmxf_constraints_t k{512, 4096, 4, 0, 1, 1};
    ASSERT_EQ(zorvmxfb_constraints_alignments_set(b.get(), &k), 0);
    const auto p = picture(zorvmxf_key_prores_picture_coding_422);
    ASSERT_EQ(zorvmxfb_picture_essence_descriptor_set(b.get(), &p), 0);
    EXPECT_EQ(zorvmxfb_check_prerequisites(b.get()), 0);
}

TEST(Builder, ConfigurationTriggerChecks) {
    initLibrary();
    struct Case {
        const char* name;
        std::function<void(BuildSpec&)> edit;
        std::function<void(zorvmxf_builder_t*)> after; // changes made before triggering again
        int32_t code;
        const char* message;
    } cases[] = {
        {"clip writer configuration", [](BuildSpec&) {}, nullptr, 0, nullptr},
        {"MPEG long GOP with variants 3/3",
         [](BuildSpec& s) { s.coding = &zorvmxf_key_mpeg_2_422p_hl_long_gop; }, nullptr, -9,
         "static (3) or dynamic (3) MD variant not valid for XDCAM"},
        {"MPEG long GOP with variants 2/2",
         [](BuildSpec& s) {
             s.coding = &zorvmxf_key_mpeg_2_422p_hl_long_gop;
             s.staticVariant = s.dynamicVariant = 2;
         },
         nullptr, 0, nullptr},
        {"sound stream not configured", [](BuildSpec& s) { s.soundStreams = 2; },
         [](zorvmxf_builder_t* b) { zorvmxfb_number_of_audio_streams_set(b, 3, 3); }, -10,
         "audio stream 2 not configured"},
        {"data stream not configured", [](BuildSpec&) {},
         [](zorvmxf_builder_t* b) { config(b).data_configured[0] = 0; }, -10, "data stream 0 not configured"},
        {"variable size without VBE data", [](BuildSpec& s) { s.vbe = false; }, nullptr, -10,
         "VBE configuration missing"},
        {"variable size index in layout 1", [](BuildSpec& s) { s.layout = 1; }, nullptr, -9,
         "SINGLE HEADER and SINGLE BODY layouts not allowed for VBE"},
        {"variable size index in layout 2", [](BuildSpec& s) { s.layout = 2; }, nullptr, -9,
         "SINGLE BODY layout not allowed for VBE"},
        {"constant-size index of VBE essence in layout 1",
         [](BuildSpec& s) {
             s.layout = 1;
             s.vbeConstant = 1;
         },
         nullptr, 0, nullptr},
        {"ZORVRAW in layout 1",
         [](BuildSpec& s) {
             s.layout = 1;
             s.coding = &zorvmxf_key_zorvraw_essence_12_bit_coding;
             s.vbe = false;
         },
         nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        BuildSpec s;
        c.edit(s);
        s.trigger = c.after == nullptr;
        int32_t r = 0;
        LogCapture log;
        BuilderHandle b = configure(s, &r);
        ASSERT_TRUE(b) << c.name;
        if (c.after != nullptr) {
            ASSERT_EQ(r, 0) << c.name;
            c.after(b.get());
            r = zorvmxfb_essence_configuration_done_trigger(b.get());
        }
        EXPECT_EQ(r, c.code) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.has(c.message)) << c.name;
        }
        // A failed trigger leaves the configuration open for corrections.
        EXPECT_EQ(zorvmxfb_metadata_distinguished_values_flag_set(b.get(), 1), c.code == 0 ? -19 : 0)
            << c.name;
    }
}

TEST(Builder, TriggerWithoutPictureDescriptor) {
    initLibrary();
    BuilderHandle b{zorvmxf_builder_create()};
    LogCapture log;
    EXPECT_EQ(zorvmxfb_essence_configuration_done_trigger(b.get()), -10);
    EXPECT_TRUE(log.has(
        "zorvmxf_essence_descriptors_consistency_check: either video or data stream needs to be configured"));
}

TEST(Builder, TriggerTooEarlyStillCompletes) {
    initLibrary();
    BuilderHandle b{zorvmxf_builder_create()};
    const auto p = picture(zorvmxf_key_zorvraw_essence_12_bit_coding);
    ASSERT_EQ(zorvmxfb_picture_essence_descriptor_set(b.get(), &p), 0);
    LogCapture log;
    EXPECT_EQ(zorvmxfb_essence_configuration_done_trigger(b.get()), 0);
    EXPECT_TRUE(log.has("zorvmxfb_estimate_frame_size: called too early"));
    EXPECT_EQ(config(b.get()).estimated_frame_size, 0u);
    EXPECT_FALSE(config(b.get()).cp_sizes_valid);
}

TEST(Builder, SecondTriggerKeepsTheLayout) {
    initLibrary();
    BuildSpec s;
    s.coding = &zorvmxf_key_zorvraw_essence_12_bit_coding;
    s.width = 64;
    s.height = 32;
    s.vbe = false;
    s.staticVariant = 1;
    int32_t r = 0;
    BuilderHandle b = configure(s, &r);
    ASSERT_EQ(r, 0);
    const uint32_t first = config(b.get()).cp_sizes.cp_length;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(config(b.get()).frame_metadata_length, 256u);
    config(b.get()).picture.stored_width = 4096; // a later change does not move the computed layout
    // ... but the per-frame legacy block follows the final static variant.
    ASSERT_EQ(zorvmxfb_metadata_variants_set(b.get(), 2, 3), 0);
    ASSERT_EQ(zorvmxfb_essence_configuration_done_trigger(b.get()), 0);
    EXPECT_EQ(config(b.get()).cp_sizes.cp_length, first);
    EXPECT_EQ(config(b.get()).frame_metadata_length, 0u);
}

TEST(Builder, DerivedLabelsPerCoding) {
    initLibrary();
    struct Case {
        const zorvmxf_match_key_t* coding;
        uint32_t staticVariant;
        uint32_t type;
        const zorvmxf_match_key_t* element;
        const zorvmxf_match_key_t* label;
        uint32_t index;
        uint32_t depth; // derived component depth (the descriptor says 0)
    } cases[] = {
        {&zorvmxf_key_prores_picture_coding_422_proxy, 3, 5, &zorvmxf_key_picture_essence_element_prores,
         &zorvmxf_key_picture_essence_container_prores, 2, 0},
        {&zorvmxf_key_prores_picture_coding_4444_xq, 3, 5, &zorvmxf_key_picture_essence_element_prores,
         &zorvmxf_key_picture_essence_container_prores, 2, 0},
        {&zorvmxf_key_mpeg_2_422p_hl_long_gop, 2, 3, &zorvmxf_key_mpeg_picture_essence_wrapping,
         &zorvmxf_key_mxf_gc_frame_wrapped_mpeg_es_videostream_0_sid, 2, 0},
        {&zorvmxf_key_zorvraw_picture_essence_coding, 3, 1, &zorvmxf_key_zorvraw_picture_element,
         &zorvmxf_key_zorvraw_frame_wrapped_packed_essence_container, 1, 0},
        {&zorvmxf_key_zorvraw_essence_12_bit_coding, 1, 1,
         &zorvmxf_key_zorvraw_picture_essence_frame_wrapping, &zorvmxf_key_zorvraw_picture_essence_container,
         1, 12},
        {&zorvmxf_key_zorvraw_essence_13_bit_coding, 3, 1, &zorvmxf_key_zorvraw_picture_element,
         &zorvmxf_key_zorvraw_frame_wrapped_packed_essence_container, 1, 13},
        {&zorvmxf_key_zorvraw_essence_12_bit_reverse_high_density_coding, 3, 2,
         &zorvmxf_key_zorvraw_picture_element,
         &zorvmxf_key_zorvraw_frame_wrapped_hde_encoded_essence_container, 2, 12},
        {&zorvmxf_key_zorvraw_essence_13_bit_high_density_coding, 2, 2,
         &zorvmxf_key_zorvraw_picture_essence_frame_wrapping,
         &zorvmxf_key_zorvraw_hde_picture_essence_container, 2, 13},
        {&zorvmxf_key_zorvcore_cbe_standard_profile, 3, 7, &zorvmxf_key_zorvcore_picture_element,
         &zorvmxf_key_zorvcore_frame_wrapped_cbe_essence_container, 1, 13},
        {&zorvmxf_key_zorvcore_vbe_standard_profile, 3, 8, &zorvmxf_key_zorvcore_picture_element,
         &zorvmxf_key_zorvcore_frame_wrapped_vbe_essence_container, 2, 13},
    };
    for (const Case& c : cases) {
        zw_config cfg{};
        cfg.picture = picture(*c.coding, 64, 32, 0);
        cfg.essence_state = zw_essence_state::picture_descriptor | zw_essence_state::vbe_data;
        uint32_t labels = 9;
        ASSERT_EQ(zorvmxf_cp_derived_data_calculate(&cfg, c.staticVariant, &labels), 0)
            << c.coding->item_name;
        EXPECT_EQ(cfg.picture_container_type, c.type) << c.coding->item_name;
        EXPECT_EQ(cfg.picture_element_key, c.element) << c.coding->item_name;
        EXPECT_EQ(labels, 1u) << c.coding->item_name;
        EXPECT_EQ(cfg.essence_container_labels[0], c.label) << c.coding->item_name;
        EXPECT_EQ(cfg.index_type, c.index) << c.coding->item_name;
        EXPECT_EQ(cfg.picture.component_depth, c.depth) << c.coding->item_name;
        EXPECT_EQ(cfg.picture_element_count, 1u);
        EXPECT_EQ(cfg.slice_count, 0u);
    }
}

TEST(Builder, DerivedSoundAndDataLabels) {
    initLibrary();
    zw_config cfg{};
    cfg.picture = picture(zorvmxf_key_prores_picture_coding_422);
    cfg.essence_state = zw_essence_state::picture_descriptor | zw_essence_state::vbe_data;
    cfg.sound_streams = 2;
    cfg.dynamic_variant = 3;
    uint32_t labels = 0;
    ASSERT_EQ(zorvmxf_cp_derived_data_calculate(&cfg, 3, &labels), 0);
    ASSERT_EQ(labels, 3u);
    EXPECT_EQ(cfg.essence_container_labels[1], &zorvmxf_key_aes_audio_frame_wrapped_container);
    EXPECT_EQ(cfg.essence_container_labels[2], &zorvmxf_key_supplemental_data_essence_container);
    EXPECT_EQ(cfg.sound_element_key, &zorvmxf_key_aes_audio_frame_wrapping);
    EXPECT_EQ(cfg.data_element_key, &zorvmxf_key_supplemental_data_element);
    EXPECT_EQ(cfg.sound_container_type, 4u);
    EXPECT_EQ(cfg.sound_element_count, 2u);
    EXPECT_EQ(cfg.data_element_count, 1u);
    EXPECT_EQ(cfg.slice_count, 1u); // variable-size index with sound and data after the picture

    cfg.sound_streams = 0;
    cfg.dynamic_variant = 1;
    ASSERT_EQ(zorvmxf_cp_derived_data_calculate(&cfg, 1, &labels), 0);
    EXPECT_EQ(labels, 1u);
    EXPECT_EQ(cfg.data_element_key, nullptr);
    EXPECT_EQ(cfg.sound_element_count, 0u);
    EXPECT_EQ(cfg.slice_count, 0u);

    // Without a picture descriptor: aux data.
    cfg.essence_state = 0;
    std::memset(cfg.picture.picture_essence_coding, 0, 16);
    LogCapture log;
    ASSERT_EQ(zorvmxf_cp_derived_data_calculate(&cfg, 3, &labels), 0);
    EXPECT_TRUE(log.has("invalid container type 0"));
    EXPECT_EQ(cfg.index_type, zw_index::constant_size);
    EXPECT_EQ(cfg.data_element_key, &zorvmxf_key_aux_data_essence_element);
    ASSERT_EQ(labels, 1u);
    EXPECT_EQ(cfg.essence_container_labels[0], &zorvmxf_key_aux_data_essence_container_label);
}

TEST(Builder, VariantsBeforeConstraintsLoseTheExtendedUmid) {
    initLibrary();
    const zorvmxf_constraints_t k{512, 4096, 4, 0, 1, 1};
    BuilderHandle early{zorvmxf_builder_create()};
    ASSERT_EQ(zorvmxfb_metadata_variants_set(early.get(), 2, 1), 0);
    ASSERT_EQ(zorvmxfb_constraints_alignments_set(early.get(), &k), 0);
    EXPECT_EQ(config(early.get()).flags & zw_flag::extended_umid, 0u);

    BuildSpec s;
    s.staticVariant = 2;
    s.dynamicVariant = 1;
    s.constraints = {512, 4096, 0, 0, 1, 1};
    int32_t r = 0;
    BuilderHandle late = configure(s, &r);
    ASSERT_EQ(r, 0);
    EXPECT_NE(config(late.get()).cp_flags & zw_cp_flag::extended_umid, 0u);
    EXPECT_EQ(config(late.get()).cp_sizes.system_length, 512u); // 164 bytes padded to the item alignment
}

TEST(Builder, AdoptsMetadataHistory) {
    ClipSpec spec;
    spec.frames = 2;
    spec.extraHeader = [](HeaderBuilder& h, std::vector<std::pair<const char*, Bytes>>&) {
        // The maker's set carries 4-byte BER item lengths.
        auto berItem = [&](const char* name, const Bytes& value) {
            return be(h.tagFor(ulOf(name)), 2) + "\x83" + be(value.size(), 3) + value;
        };
        h.raw(klv(ulOf("ZORV Color Processing Metadata Local Set"),
                  berItem("Instance UID", uid(300)) + berItem("Generation UID", uid(100))));
    };
    AssembledClip clip = assembleClip(spec);
    MemoryFile source{clip.file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;

    BuilderHandle b{zorvmxf_builder_create()};
    LogCapture log;
    ASSERT_EQ(zorvmxfb_adopt_metadata_history(b.get(), file.get()), 0);
    const zw_config& c = config(b.get());
    ASSERT_EQ(c.history_generations, 1u);
    ASSERT_NE(c.history, nullptr);
    zw_history_generation g{};
    std::memcpy(&g, c.history, sizeof g);
    EXPECT_EQ(zorvmxf_be32(c.history + c.history_primer_offset + 4), 18u);
    EXPECT_EQ(c.history_primer_offset, sizeof(zw_history_generation));
    EXPECT_EQ(g.identification_offset, c.history_primer_offset + c.history_primer_length);
    EXPECT_GT(g.identification_length, 20u);
    EXPECT_NE(g.metadata_length, 0u);
    EXPECT_EQ(g.metadata_offset, g.identification_offset + g.identification_length);
    EXPECT_EQ(c.history_size, uint64_t{g.metadata_offset} + g.metadata_length);
    // The copied values are byte-identical to the source's.
    const std::string idValue(reinterpret_cast<const char*>(c.history + g.identification_offset),
                              g.identification_length);
    EXPECT_NE(source.bytes.find(idValue), std::string::npos);
    EXPECT_EQ(source.bytes.find(Bytes(reinterpret_cast<const char*>(g.instance_uid), 16)) !=
                  std::string::npos,
              true);
    EXPECT_TRUE(log.has("found metadata generation[0] of length"));

    // Adopting again replaces the earlier copy.
    ASSERT_EQ(zorvmxfb_adopt_metadata_history(b.get(), file.get()), 0);
    EXPECT_EQ(config(b.get()).history_generations, 1u);
}

TEST(Builder, HistoryWithoutMetadataSet) {
    ClipSpec spec;
    spec.frames = 2;
    AssembledClip clip = assembleClip(spec);
    MemoryFile source{clip.file};
    int32_t result = 0;
    FileHandle file = openMemory(source, ZORVMXF_OPEN_RECOVERY_ALLOWED | ZORVMXF_OPEN_LENIENT, &result);
    ASSERT_TRUE(file) << result;
    BuilderHandle b{zorvmxf_builder_create()};
    LogCapture log;
    ASSERT_EQ(zorvmxfb_adopt_metadata_history(b.get(), file.get()), 0);
    zw_history_generation g{};
    std::memcpy(&g, config(b.get()).history, sizeof g);
    EXPECT_EQ(g.metadata_offset, 0u);
    EXPECT_EQ(g.metadata_length, 0u);
    EXPECT_TRUE(log.has("no metadata block found for generation[0]"));
}

// ---- Deep copy of the picture sub-descriptors ----

namespace {

struct SubDescriptors {
    zorvmxf_picture_essence_processing_subdescriptor_t processing{};
    zorvmxf_texture_processing_subdescriptor_t texture{};
    zorvmxf_clip_subdescriptor_t clip{};
    std::string calibration = std::string(100, 'c');
    std::string table = std::string(200, 't');
    std::string textureData = std::string(300, 'x');
    std::string mask = std::string(400, 'm');
    std::string lut = std::string(500, 'l');
    std::string forward = std::string(600, 'f');
    std::string inverse = std::string(700, 'i');

    static zorvmxf_data_block_t block(std::string& s) {
        return zorvmxf_data_block_t{static_cast<uint32_t>(s.size()), reinterpret_cast<uint8_t*>(s.data())};
    }

    // The descriptor with every block up to `last` (1 to 10, in copy order) and nothing after it.
    zorvmxf_picture_essence_descriptor_t upTo(int last) {
        zorvmxf_picture_essence_descriptor_t d = picture(zorvmxf_key_zorvraw_essence_12_bit_coding);
        processing.unit_calibration_data_present = last >= 2 ? 1 : 0;
        processing.unit_calibration_data = block(calibration);
        processing.model_parameter_tables.count = last >= 3 ? 1 : 0;
        processing.model_parameter_tables.tables[0].data = block(table);
        std::memcpy(texture.subdescriptor_ul, zorvmxf_key_texture_gen2_processing_subdescriptor.ul, 16);
        if (last < 5)
            texture.subdescriptor_ul[0] = 0; // not generation 2: no texture data
        texture.gen2.texture_data = block(textureData);
        clip.sensor_characteristics.sensor_user_pixel_mask_data_present = last >= 7 ? 1 : 0;
        clip.sensor_characteristics.sensor_user_pixel_mask_data = block(mask);
        clip.color_processing.lut3d_count = last >= 8 ? 1 : 0;
        clip.color_processing.lut_3ds[0].lut_3d_data = block(lut);
        clip.color_processing.forward_tbcc.count = last >= 9 ? 1 : 0;
        clip.color_processing.forward_tbcc.data[0] = block(forward);
        clip.color_processing.inverse_tbcc.count = last >= 10 ? 1 : 0;
        clip.color_processing.inverse_tbcc.data[0] = block(inverse);
        d.image_essence_processing_subdescriptor = &processing;
        d.texture_processing_subdescriptor = last >= 4 ? &texture : nullptr;
        d.clip_subdescriptor = last >= 6 ? &clip : nullptr;
        return d;
    }
};

std::string bytesOf(const zorvmxf_data_block_t& b) {
    return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

} // namespace

TEST(Builder, SubDescriptorDeepCopy) {
    initLibrary();
    SubDescriptors src;
    const zorvmxf_picture_essence_descriptor_t d = src.upTo(10);
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t length = buffer.size();
    zorvmxf_picture_essence_descriptor_t copy = d;
    ASSERT_EQ(zorvmxf_essence_subdescriptors_copy(&d, &copy, buffer.data(), &length), 0);
    EXPECT_GT(length, sizeof(src.processing) + sizeof(src.texture) + sizeof(src.clip) + 2800);
    EXPECT_LE(length, buffer.size());
    // Everything lies in the used tail of the buffer.
    const uint8_t* tail = buffer.data() + buffer.size() - length;
    auto inTail = [&](const void* p) {
        const auto* q = static_cast<const uint8_t*>(p);
        return q >= tail && q < buffer.data() + buffer.size();
    };
    ASSERT_TRUE(inTail(copy.image_essence_processing_subdescriptor));
    ASSERT_TRUE(inTail(copy.texture_processing_subdescriptor));
    ASSERT_TRUE(inTail(copy.clip_subdescriptor));
    const auto& p = *copy.image_essence_processing_subdescriptor;
    const auto& cp = copy.clip_subdescriptor->color_processing;
    const zorvmxf_data_block_t* blocks[] = {
        &p.unit_calibration_data,
        &p.model_parameter_tables.tables[0].data,
        &copy.texture_processing_subdescriptor->gen2.texture_data,
        &copy.clip_subdescriptor->sensor_characteristics.sensor_user_pixel_mask_data,
        &cp.lut_3ds[0].lut_3d_data,
        &cp.forward_tbcc.data[0],
        &cp.inverse_tbcc.data[0]};
    const std::string expected[] = {src.calibration, src.table,   src.textureData, src.mask,
                                    src.lut,         src.forward, src.inverse};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(inTail(blocks[i]->data)) << i;
        EXPECT_EQ(bytesOf(*blocks[i]), expected[i]) << i;
    }
    // The copy does not depend on the caller's memory.
    src.lut.assign(src.lut.size(), '?');
    EXPECT_EQ(bytesOf(cp.lut_3ds[0].lut_3d_data), std::string(500, 'l'));
}

TEST(Builder, SubDescriptorCopyReportsTheBlockThatDoesNotFit) {
    initLibrary();
    const char* names[] = {
        "of image_essence_processing_subdescriptor in",
        "of image_essence_processing_subdescriptor->unit_calibration_data.data in",
        "of image_essence_processing_subdescriptor->model_parameter_tables.tables[i].data.data in",
        "of texture_processing_subdescriptor in",
        "of texture_processing_subdescriptor->gen2.texture_data.data in",
        "of clip_subdescriptor in",
        "of clip_subdescriptor->sensor_characteristics.sensor_user_pixel_mask_data.data in",
        "of clip_subdescriptor->color_processing.lut_3ds[i].lut_3d_data.data in",
        "of clip_subdescriptor->color_processing.forward_tbcc.data[i].data in",
        "of clip_subdescriptor->color_processing.inverse_tbcc.data[i].data in",
    };
    for (int last = 1; last <= 10; ++last) {
        SubDescriptors src;
        const zorvmxf_picture_essence_descriptor_t d = src.upTo(last);
        std::vector<uint8_t> buffer(64 * 1024);
        uint64_t needed = buffer.size();
        zorvmxf_picture_essence_descriptor_t copy = d;
        ASSERT_EQ(zorvmxf_essence_subdescriptors_copy(&d, &copy, buffer.data(), &needed), 0) << last;
        // One byte less than the copy needs: the last block fails.
        uint64_t length = needed - 1;
        LogCapture log;
        EXPECT_EQ(
            zorvmxf_essence_subdescriptors_copy(&d, &copy, buffer.data() + buffer.size() - length, &length),
            -12)
            << last;
        EXPECT_TRUE(log.has(std::string(names[last - 1]) + " zorvmxf_essence_subdescriptors_copy")) << last;
        EXPECT_TRUE(log.has("buffer space ")) << last;
    }
}

TEST(Builder, SubDescriptorCopyRefusesOversizedCounts) {
    initLibrary();
    SubDescriptors src;
    zorvmxf_picture_essence_descriptor_t d = src.upTo(10);
    src.clip.color_processing.lut3d_count = 9;
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t length = buffer.size();
    zorvmxf_picture_essence_descriptor_t copy = d;
    EXPECT_EQ(zorvmxf_essence_subdescriptors_copy(&d, &copy, buffer.data(), &length), ZORVMXF_ERR_INVALID);
}
