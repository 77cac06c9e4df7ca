// Builder settings, derived essence labels and keys, and the content-package layout and sizes of a written
// clip.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

struct zorvmxf_write_state;

// Sound and data stream records a builder holds.
constexpr uint32_t kZwMaxSoundStreams = ZORVMXF_MAX_WRITTEN_SOUND_STREAMS;
constexpr uint32_t kZwMaxDataStreams = 8;
// Descriptive sets a builder or file takes.
constexpr uint32_t kZwMaxDescriptiveSets = 12;
// Bytes of the data item of each content package with the dynamic metadata variant 3.
constexpr uint32_t kZwDataItemLength = 8192;
// Bytes of the per-frame legacy metadata block in the system item with static variant 1.
constexpr uint32_t kZwLegacyFrameMetadataLength = 256;
// Default partition duration in seconds.
constexpr uint32_t kZwDefaultPartitionDuration = 10;

// Bits of the builder's flags word (zw_config::flags): the constraint flags plus the extended-UMID bit.
namespace zw_flag {
constexpr uint32_t pure_linear_write = 0x2;
constexpr uint32_t items_aligned = 0x4;          // content-package items aligned to alignment_size
constexpr uint32_t multiple_wrappings = 0x8;     // partition packs always list the multiple-wrappings label
constexpr uint32_t align_picture_payload = 0x10; // == ZORVMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV
constexpr uint32_t extended_umid = 0x80; // added by the metadata variants for a static variant other than 3
} // namespace zw_flag

// Bits of the constraints' suppression word: structure the caller writes itself.
namespace zw_suppress {
constexpr uint32_t picture_klv = 0x2;
constexpr uint32_t sound_klv = 0x8;
constexpr uint32_t sound_fill = 0x10;
} // namespace zw_suppress

// Bits of zw_config::cp_flags, kept with the content-package layout.
namespace zw_cp_flag {
constexpr uint32_t align_picture_payload = 0x1; // picture payload aligned instead of its key
constexpr uint32_t timecode = 0x8;              // timecode written into the system item (MPEG)
constexpr uint32_t items_aligned = 0x10;        // items aligned to alignment_size
constexpr uint32_t sound_or_data = 0x20;        // sound or data present, or constraint flag 8
constexpr uint32_t extended_umid = 0x40;        // extended package UMID in the system item
} // namespace zw_cp_flag

// Bits of zw_config::config_state.
namespace zw_config_state {
constexpr uint32_t created = 0x1;
constexpr uint32_t callbacks = 0x2;
constexpr uint32_t identification = 0x4;
constexpr uint32_t file_layout = 0x8;
constexpr uint32_t constraints = 0x10;
} // namespace zw_config_state

// Bits of zw_config::essence_state.
namespace zw_essence_state {
constexpr uint32_t picture_descriptor = 0x1;
constexpr uint32_t timecode_descriptor = 0x2;
constexpr uint32_t vbe_data = 0x4;
constexpr uint32_t configuration_done = 0x8;
constexpr uint32_t cp_template_built = 0x10;
} // namespace zw_essence_state

// Picture container types (zw_config::picture_container_type); sound is 4.
namespace zw_container {
constexpr uint32_t none = 0;
constexpr uint32_t zorvraw = 1;
constexpr uint32_t zorvraw_hde = 2;
constexpr uint32_t mpeg = 3;
constexpr uint32_t aes3 = 4;
constexpr uint32_t prores = 5;
constexpr uint32_t data_only = 6;
constexpr uint32_t zorvcore_cbe = 7;
constexpr uint32_t zorvcore_vbe = 8;
} // namespace zw_container

// Index types (zw_config::index_type).
namespace zw_index {
constexpr uint32_t constant_size = 1;
constexpr uint32_t variable_size = 2;
} // namespace zw_index

// One generation of adopted metadata history: a table record at the start of the history block.
struct zw_history_generation {
    uint8_t instance_uid[16];
    uint32_t identification_offset; // from the start of the history block
    uint32_t identification_length;
    uint32_t metadata_offset; // 0 and 0 when the generation has no colour processing metadata set
    uint32_t metadata_length;
};

struct zw_config {
    // Configuration state (zw_config_state) and essence state (zw_essence_state).
    uint32_t config_state;
    uint32_t essence_state;

    // Callbacks (the write and UUID callbacks are required; release is required with alloc).
    zorvmxf_callbacks_t callbacks;

    // Constraints as given, the builder's flags word (constraint flags | zw_flag::extended_umid) and the
    // alignments taken from them.
    zorvmxf_constraints_t constraints;
    uint32_t flags;
    uint32_t header_kag; // KAG of the partition packs; alignment of header metadata and footer (default 512)
    uint32_t item_alignment; // picture start and sound slots when items are not aligned (default 512)

    // File layout 1 to 5 (0 = not configured) and nominal seconds per segment.
    uint32_t file_layout;
    uint32_t partition_duration;

    // Sound streams described in the header; streams that occupy slots in each content package.
    uint32_t sound_streams;
    uint32_t hw_sound_streams;
    zorvmxf_aes3_sound_essence_descriptor_t sound[kZwMaxSoundStreams];
    uint8_t sound_configured[kZwMaxSoundStreams];

    // Data streams (1 with the RDD 55 static variant).
    uint32_t data_streams;
    zorvmxf_data_essence_descriptor_t data[kZwMaxDataStreams];
    uint8_t data_configured[kZwMaxDataStreams];

    // Variable-size essence: bit rate and the constant-size index flag; constant-size ZORVCORE: image size.
    uint64_t vbe_bit_rate;
    int32_t vbe_constant_size;
    uint64_t cbe_image_size;

    // Key record of the RDD 18 UDAM set holding per-frame dynamic metadata, or null.
    const zorvmxf_match_key_t* dynamic_md_udam_label;
    // Distinguished values: -1 not set (on exactly with dynamic variant 3), 0 off, 1 on.
    int32_t distinguished_values;

    // Identification sets of earlier tools (count 0 = none) and the file's own identification.
    zorvmxf_identification_list_t identification_list;
    zorvmxf_identification_t identification;

    // Metadata variants: static 1 legacy, 2 XML, 3 RDD 55; dynamic 3 = camera system state sets in a data
    // item.
    uint32_t static_variant;
    uint32_t dynamic_variant;

    // Picture descriptor copy; its sub-descriptor pointers point into the end region of the owner's static
    // metadata buffer. Timecode descriptor copy.
    zorvmxf_picture_essence_descriptor_t picture;
    zorvmxf_timecode_descriptor_t timecode;

    // Descriptive sets; their payload pointers point into the start region of the static metadata buffer.
    zorvmxf_descriptive_metadata_t descriptive;

    // Regions of the static metadata buffer: sub-descriptor copies at its end, descriptive payloads from its
    // start.
    uint32_t subdescriptor_region_size;
    uint32_t payload_region_size;

    // Content packages carry a PTP timestamp item (low byte of the flag).
    uint8_t ptp_flag;

    // Adopted metadata history: one heap block (null without history). It starts with `history_generations`
    // zw_history_generation records, then the source primer pack (8-byte batch header, count x 18 bytes at
    // `history_primer_offset`, `history_primer_length` bytes), then the copied set values.
    uint8_t* history;
    uint64_t history_size;
    uint32_t history_generations;
    uint32_t history_primer_offset;
    uint32_t history_primer_length;

    // Derived data (zorvmxf_cp_derived_data_calculate).
    uint32_t picture_container_type; // zw_container
    uint32_t sound_container_type;   // 4 with sound, else 0
    const zorvmxf_match_key_t* picture_element_key;
    const zorvmxf_match_key_t* sound_element_key;
    const zorvmxf_match_key_t* data_element_key;
    // Essence container labels in the order picture, sound, data.
    const zorvmxf_match_key_t* essence_container_labels[3];
    uint32_t essence_container_label_count;
    uint32_t index_type;  // zw_index
    uint32_t slice_count; // 1 for variable-size essence with sound or data after the picture, else 0
    uint32_t picture_element_count;
    uint32_t sound_element_count;
    uint32_t data_element_count;

    // Content-package layout (zw_cp_data_calculate).
    zorvmxf_cp_sizes_t cp_sizes;
    uint32_t cp_flags; // zw_cp_flag
    bool cp_sizes_valid;
    zorvmxf_audio_sample_sequence_t audio_sequence; // sample sequence of the sound at the edit rate
    uint64_t estimated_frame_size;  // 0 when not computable, 0xFFFFFFFF for CBE ZORVCORE without size
    uint32_t frame_metadata_length; // per-frame legacy block in the system item (256 with variant 1)
};

// ---- Functions of the builder configuration and the content-package layout ----

// The configuration record of a builder, or null (logs a null-pointer failure under `fn`).
zw_config* zw_builder_config(zorvmxf_builder_t* builder, const char* fn);
// The same for a setter that also takes a record: null as well when the record is null (logged alike).
zw_config* zw_builder_config(zorvmxf_builder_t* builder, const void* argument, const char* fn);

// Sets the defaults of a new configuration (also usable for a fresh zw_config of a file).
void zw_config_defaults(zw_config* config);

// Prerequisites of layout computation and file creation: created and identification set, file layout, then
// constraints and picture descriptor; ZORVMXF_ERR_NOT_INITIALIZED with the failing step logged under `fn`.
int32_t zw_check_prerequisites(const zw_config* config, const char* fn);

// Container types, element keys, essence container labels, index type and slice count from the picture
// coding and the streams. Returns 0 or a negative code; *label_count_out receives the label count.
int32_t zorvmxf_cp_derived_data_calculate(zw_config* config, uint32_t static_variant,
                                          uint32_t* label_count_out);

// Computes cp_sizes, cp_flags and the picture descriptor's image start and end offsets; marks the
// configuration done. Leaves the earlier layout in place on failure.
int32_t zw_cp_data_calculate(zw_config* config, const char* fn);

// Estimated bytes of one content package (stored in config->estimated_frame_size as well).
int32_t zw_estimate_frame_size(zw_config* config, uint64_t* size_out);

// Puts the sound item offset of a frame into frame->picture_end.
int32_t zorvmxf_frame_audio_offset_from_cpd(const zw_config* config, zorvmxf_cp_data_t* frame);

// Frames that fit into `bytes` of body partitions (index segments, metadata repetitions and RIP included).
int32_t zorvmxf_calc_body_frames_from_size(const zw_config* config, uint32_t alignment, uint64_t bytes,
                                           uint64_t frame_size, uint32_t partition_duration,
                                           int32_t index_repetition, uint64_t metadata_length,
                                           uint64_t* frames_out);

// Writes the structure of the next content package into frame->cp from the write state's configuration and
// the content-package template and per-frame data item in `buffers`. `file` is the writing file, or null for
// a builder (the copy-out callback is then taken from the configuration). Sets the views of `frame` and
// frame->total_length.
int32_t zorvmxf_add_cp_structures_data(zorvmxf_write_state* state, zorvmxf_file_t* file,
                                       zorvmxf_cpbuffers_t* buffers, zorvmxf_cp_data_t* frame,
                                       uint32_t samples_per_channel);

// Index layout of the configuration (for zorvmxf_calc_its_length).
zorvmxf_index_layout_t zw_index_layout(const zw_config* config);

// Edit rate of the configuration: the timecode descriptor's rate when set, else the picture sample rate.
zorvmxf_rational zw_edit_rate(const zw_config* config);

// Frees the adopted metadata history of a configuration.
void zw_config_free_history(zw_config* config);
