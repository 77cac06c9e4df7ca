// What a reading file handle keeps beyond the library frame's record: partition pack choices, the values of
// the header parse, descriptors, index state and the content-package layout; plus the reading helpers shared
// by the reading sources.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

// Content-package layout learnt from the first frames (see ContentPackage.cpp).
struct zorvmxf_cp_layout {
    uint64_t first_cp_offset;
    uint64_t partition_prefix;
    uint32_t picture_delta;
    uint32_t sound_delta;
    uint32_t picture_length_size;
    uint32_t picture_header_length;
    uint64_t constant_picture_size;
    uint32_t sound_header_length;
    uint32_t sound_channel_stride;
    uint32_t sound_span;
    uint32_t data_span;
    zorvmxf_audio_sample_sequence_t sequence;
    bool known;
};

struct zorvmxf_read_state {
    // Where things are in the file. Partition offsets are relative to the header partition.
    uint64_t header_position; // run-in length
    uint64_t current_position;
    uint64_t partition_pack_skip;
    uint64_t header_read_length;
    uint32_t kag;
    uint64_t header_byte_count;
    uint64_t index_byte_count;
    uint8_t header_status;
    uint8_t footer_status;
    uint64_t footer_offset;
    uint64_t footer_header_byte_count;
    uint64_t footer_pack_skip; // the footer's partition pack and the fill item behind it
    uint64_t header_pack_skip; // the header's partition pack and the fill item behind it
    // The header partition's own byte counts (the ones above are the metadata partition's, which may be the
    // footer).
    uint64_t header_partition_header_bytes;
    uint64_t header_partition_index_bytes;
    uint32_t header_partition_body_sid; // non-zero: essence in the header partition
    uint64_t file_size;                 // 0 when not known
    uint64_t metadata_partition_offset;
    // Kept apart from the handle's flag word, where bit 0 also means "recovery allowed" among the open flags.
    bool recovery_needed;
    uint32_t scratch_delta; // where the last scratch read's wanted position lies in the scratch buffer
    uint64_t scratch_valid; // usable bytes from there

    // Choices made from the essence container labels of the metadata partition.
    uint32_t container_count;
    const zorvmxf_match_key_t* picture_descriptor_key;
    const zorvmxf_match_key_t* picture_element_key;
    const zorvmxf_match_key_t* picture_container_key;
    const zorvmxf_match_key_t* sound_descriptor_key;
    const zorvmxf_match_key_t* sound_element_key;
    const zorvmxf_match_key_t* sound_container_key;
    const zorvmxf_match_key_t* data_descriptor_key;
    const zorvmxf_match_key_t* data_container_key;
    const zorvmxf_match_key_t* data_element_key;
    int32_t picture_essence_type;
    int32_t sound_essence_type;
    uint8_t multiple_mappings;

    // Values of the header parse.
    uint8_t umid[32];
    uint8_t extended_umid;
    uint8_t creation_date[8];
    uint8_t modified_date[8];
    uint64_t duration;
    uint64_t start_timecode;
    uint8_t drop_frame;
    uint32_t rounded_timecode_base;
    uint32_t body_sid;
    uint32_t index_sid;
    zorvmxf_rational edit_rate;
    uint32_t picture_streams;

    zorvmxf_picture_essence_descriptor_t picture;
    zorvmxf_aes3_sound_essence_descriptor_t sound[8];
    uint32_t sound_count;
    uint8_t has_sound;
    bool sound_defaults_logged; // a descriptor without the optional AES3 items was reported
    zorvmxf_data_essence_descriptor_t data[8];
    uint32_t data_count;
    zorvmxf_timecode_descriptor_t timecode;
    zorvmxf_clip_xml_metadata_t xml;
    zorvmxf_descriptive_metadata_t descriptive;

    // Index state.
    int32_t layout;  // 1 to 5
    int32_t cp_type; // 1 constant size, 2 variable size
    uint64_t edit_unit_byte_count;
    uint32_t slice_count;
    uint8_t delta_entries[13 * 6];
    uint32_t delta_count;
    uint64_t segment_duration;   // frames per index segment (0 until known)
    uint64_t partition_duration; // frames per essence partition
    uint32_t entry_size;
    uint64_t entry_array_offset;
    uint64_t its_length;
    uint64_t stride;
    uint64_t first_segment_position;
    uint8_t* index_buffer;
    uint64_t index_buffer_size;
    bool index_buffer_owned;
    uint64_t first_loaded;
    uint64_t loaded_count;
    bool index_initialised;

    zorvmxf_cp_layout cp;

    // Legacy maker metadata of the header: per element type (0 camera header block, 1 look video parameters,
    // 2 LUT design, 3 to 6 the 3D LUTs 0 to 3, 7 look information, 8 XML document) its length (0 = absent)
    // and its position relative to the header window.
    uint32_t legacy_length[9];
    uint32_t legacy_position[9];
    uint8_t active_generation_uid[16];

    // Average content-package size measured from the first packages of a file without index.
    uint64_t measured_cp_size;

    // Recovery of an unfinished file (Recovery.cpp). The index buffer then holds the segments collected from
    // the index partitions, one slot more for the segment built from the last partition's packages, and
    // behind the slots the entries of those packages (pending entries).
    uint64_t estimated_frame_size;
    uint64_t recovery_write_offset;  // file position just after the last complete package
    uint64_t index_start_position;   // frames indexed by the collected segments
    uint64_t pending_entries;        // entries found in the last partition
    uint64_t pending_entries_offset; // where they lie in the index buffer
    uint64_t pending_capacity;       // entries the pending area holds (the segment duration)
    uint64_t collected_segments;     // segments read from the index partitions
    bool recovery_index;             // the last segment's index is built from the pending entries
    bool recovery_finalised;         // the in-place finalisation has rewritten the header partition
    bool recovery_collect_entries;   // set while the last partition is walked: checked packages add entries
    uint8_t header_pack[512];        // the header partition pack as read, for the in-place finalisation
    uint32_t header_pack_length;
    uint32_t segment_items_length;
    uint8_t segment_items[512]; // items of a collected segment in front of its index entry array

    // Streaming parser (StreamingParser.cpp).
    bool streaming; // handle made by zorvmxf_stream_init
    bool stream_header_seen;
    uint64_t stream_pack_skip; // partition pack skip of the last body partition fed
};

// The handle's reading state, or null (writing handles and handles not yet opened have none).
inline zorvmxf_read_state* zr_state(zorvmxf_file_t* file) {
    return file ? file->read_state : nullptr;
}

// Bits one sample instant takes in the element of sound stream `stream`. The maker's files carry one channel
// per element; other writers put several channels into one element, and then the block alignment is a whole
// multiple of one channel's sample bytes. Anything else counts as one channel.
inline uint64_t zr_sound_sample_bits(const zorvmxf_read_state* rs, uint32_t stream) {
    const zorvmxf_aes3_sound_essence_descriptor_t& d = rs->sound[stream < 8 ? stream : 0];
    const uint64_t bits = rs->sound[0].quantization_bits;
    const uint32_t bytes = static_cast<uint32_t>((bits + 7) / 8);
    const uint32_t channels =
        bytes != 0 && d.block_align % bytes == 0 && d.block_align > bytes ? d.block_align / bytes : 1;
    return bits * channels;
}

// False, with the error logged for `fn`, when the handle writes a file (reading calls give
// ZORVMXF_ERR_FILE_MODE then).
inline bool zr_is_read_file(const zorvmxf_file_t* file, const char* fn) {
    if (zorvmxf_is_write_file(file)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file is no read file", fn);
        return false;
    }
    return true;
}

// Entry check of the reading calls: 0 and the handle's reading state; ZORVMXF_ERR_PARAM (logged) when the
// handle has none or `args_present` is false; ZORVMXF_ERR_FILE_MODE (logged) for a writing handle.
inline int32_t zr_reading(zorvmxf_file_t* file, bool args_present, const char* fn, zorvmxf_read_state*& rs) {
    rs = zr_state(file);
    if (!rs || !args_present) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    return zr_is_read_file(file, fn) ? 0 : ZORVMXF_ERR_FILE_MODE;
}

// A key record by display name, looked up once per call site.
#define ZR_KEY(name)                                                                                         \
    ([]() -> const zorvmxf_match_key_t* {                                                                    \
        static const zorvmxf_match_key_t* const record = zorvmxf_key_from_item_name_get(name);               \
        return record;                                                                                       \
    }())

// Reading primitives.

int32_t zorvmxf_copy_to_scratch_aligned(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t offset,
                                        uint32_t length, uint32_t* delta);
void zorvmxf_shrink_buffer_start_int(zorvmxf_byte_range_t* range, uint32_t count, const char* caller,
                                     int line);
#define zorvmxf_shrink_buffer_start(range, count)                                                            \
    zorvmxf_shrink_buffer_start_int(range, count, __func__, __LINE__)

// Reads `length` bytes at `position` (relative to the file start) into the scratch buffer, positioned and
// sized in units of the I/O alignment. `delta` is where `position` lies in the scratch buffer; the result is
// the number of usable bytes from there (may be short at the end of the file), or a negative code.
int64_t zr_read_scratch(zorvmxf_file_t* file, uint64_t position, uint64_t length, uint32_t* delta,
                        const char* caller);
uint32_t zr_io_alignment(const zorvmxf_file_t* file);

// Partition packs.
struct zr_pack_header_result {
    int32_t code;
    uint64_t header_byte_count;
};
zr_pack_header_result zorvmxf_parse_partition_pack_header(zorvmxf_file_t* file,
                                                          const zorvmxf_match_key_t* record);
int zorvmxf_parse_partition_pack_flags(zorvmxf_file_t* file, uint8_t** position, int* flags);
int zorvmxf_parse_metadata_partition_pack(zorvmxf_file_t* file);
uint64_t zorv_get_u64_be(const uint8_t* pointer);

// Descriptors.

int32_t zorvmxf_parse_picture_essence_descriptor(zorvmxf_file_t* file);
int32_t zorvmxf_picture_essence_subdescriptors_parse(zorvmxf_file_t* file, const zorvmxf_byte_range_t* array);
int32_t zorvmxf_aes3_essence_descriptor_parse(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                              uint32_t stream_index);
int32_t zorvmxf_parse_sound_essence_descriptor(zorvmxf_file_t* file);
int32_t zorvmxf_parse_data_essence_descriptor(zorvmxf_file_t* file, uint32_t descriptor_index);
int32_t zorvmxf_data_stream_subdescriptor_common_parse(zorvmxf_file_t* file,
                                                       zorvmxf_data_stream_subdescriptor_t* record,
                                                       const uint8_t* set_key,
                                                       const zorvmxf_byte_range_t* set);

// Item reading of the descriptor parsers: value range of an item of a local set with 2-byte item lengths.
int32_t zr_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const zorvmxf_match_key_t* record,
                zorvmxf_byte_range_t* value, uint32_t length_size = 2);
// Value of the first set matching `record` in the header window.
int32_t zr_find_set(zorvmxf_file_t* file, const zorvmxf_match_key_t* record, zorvmxf_byte_range_t* value,
                    uint8_t** key_out = nullptr);

// Opening.
int32_t zorvmxf_file_init(zorvmxf_file_t* file, int32_t open_flags, zorvmxf_alloc_cb alloc);
int32_t zorvmxf_synchronize(zorvmxf_file_t* file, int remember);
int32_t zorvmxf_read_init_header(zorvmxf_file_t* file);
int32_t zorvmxf_parse_header(zorvmxf_file_t* file);
int32_t zorvmxf_parse_preface(zorvmxf_file_t* file, const uint8_t** content_storage_uid_out);
int32_t zorvmxf_init_random_index_pack(zorvmxf_file_t* file, uint64_t relative_position);
int32_t zorvmxf_init_segment_size(zorvmxf_file_t* file);
int32_t zorvmxf_read_zorv_metadata(zorvmxf_file_t* file);
int32_t zorvmxf_find_xdcam_xml_metadata(zorvmxf_file_t* file);
int32_t zorvmxf_read_rdd55_metadata(zorvmxf_file_t* file);

// Index tables.
int32_t zorvmxf_init_index_access(zorvmxf_file_t* file);
int32_t zorvmxf_parse_index_segment(zorvmxf_file_t* file, const zorvmxf_byte_range_t* segment);
int64_t zorvmxf_load_index_segment(zorvmxf_file_t* file, uint64_t first, uint64_t last, uint8_t* destination);
int32_t zorvmxf_get_index_entry(zorvmxf_file_t* file, uint64_t frame, const uint8_t** entry_out);
// Frames per index segment for an edit rate and a partition duration in nominal seconds (the writer's rule).
uint64_t zr_segment_frames(zorvmxf_rational rate, uint32_t partition_duration);

// Recovery. What one checked content package holds (offsets from the package start).
struct zr_recovery_frame {
    uint64_t length;           // the package with its fill items
    uint32_t system_length;    // the picture element starts here
    uint32_t picture_ber_size; // BER length bytes of the picture element
    uint32_t sound_offset;     // first sound element, or where it would stand
    uint32_t samples;          // per sound channel
    uint32_t sound_stride;
    uint32_t sound_header_length;
    uint32_t sound_span;
    uint32_t data_span; // data element and its fill
};
// Checks the content package at file position `position`, whose first bytes are in `buffer`. With a frame id
// its continuity count must match; while the last partition is walked it adds the package's index entry.
int32_t zorvmxf_recovery_scan_current_frame(zorvmxf_file_t* file, uint64_t position,
                                            const zorvmxf_byte_range_t* buffer, const uint64_t* frame_id,
                                            zr_recovery_frame* info, uint64_t* length);
// Builds the index segment of the last (recovered) segment in its slot of the index buffer.
int32_t zr_build_recovery_segment(zorvmxf_file_t* file, uint64_t segment);

// Content packages.

int32_t zorvmxf_check_single_audio_frame_data(zorvmxf_file_t* file, zorvmxf_byte_range_t* buffer,
                                              uint32_t* samples, uint32_t* stride, uint32_t* header_length,
                                              uint32_t* span);
// Size of the item at `position` of the scratch buffer plus the fill item behind it; without fill the next
// key must be the expected follower (another sound element after a sound element, else `following` or the
// system metadata pack).
int32_t zorvmxf_check_skip_item(zorvmxf_file_t* file, uint32_t position, const zorvmxf_match_key_t* expected,
                                const zorvmxf_match_key_t* following);

// Processing and texture sub-descriptors (set value ranges found by the picture descriptor's dispatcher).
int32_t zorvmxf_image_processing_model_parameters_tables_parse(
    zorvmxf_file_t* file, const zorvmxf_byte_range_t* array,
    zorvmxf_image_processing_model_parameters_tables_t* tables);
int32_t
zorvmxf_picture_essence_processing_subdescriptor_parse(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                                       zorvmxf_picture_essence_processing_subdescriptor_t* p);
int32_t zorvmxf_zorvraw_image_essence_processing_subdescriptor_parse(
    zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
    zorvmxf_picture_essence_processing_subdescriptor_t* p);
int32_t zorvmxf_zorvcore_image_essence_processing_subdescriptor_parse(
    zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
    zorvmxf_picture_essence_processing_subdescriptor_t* p);
int32_t zorvmxf_texture_processing_subdescriptor_common_parse(zorvmxf_file_t* file,
                                                              const zorvmxf_byte_range_t* set,
                                                              zorvmxf_texture_processing_subdescriptor_t* t);
int32_t zorvmxf_texture_gen1_processing_subdescriptor_parse(zorvmxf_file_t* file,
                                                            const zorvmxf_byte_range_t* set,
                                                            zorvmxf_texture_processing_subdescriptor_t* t);
int32_t zorvmxf_texture_gen2_processing_subdescriptor_parse(zorvmxf_file_t* file,
                                                            const zorvmxf_byte_range_t* set,
                                                            zorvmxf_texture_processing_subdescriptor_t* t);

// Clip sub-descriptor tree.
int32_t zorvmxf_clip_subdescriptor_parse(zorvmxf_file_t* file, zorvmxf_clip_subdescriptor_t* clip,
                                         const zorvmxf_byte_range_t* set);
int32_t zorvmxf_sensor_characteristics_parse(zorvmxf_file_t* file, zorvmxf_sensor_characteristics_t* sc,
                                             const zorvmxf_byte_range_t* set, int32_t ber);
int32_t zorvmxf_color_processing_parse(zorvmxf_file_t* file, zorvmxf_color_processing_t* cp,
                                       const zorvmxf_byte_range_t* set);
int32_t zorvmxf_color_encoding_parse(zorvmxf_file_t* file, zorvmxf_color_encoding_t* out,
                                     const zorvmxf_byte_range_t* set);
int32_t zorvmxf_3d_lut_parse(zorvmxf_file_t* file, zorvmxf_3d_lut_t* lut, const zorvmxf_byte_range_t* set);

// Metadata variants.
int32_t zorvmxf_read_zorv_metadata_rdd55(zorvmxf_file_t* file);
int32_t zorvmxf_metadata_buffer_size_remain(zorvmxf_file_t* file);
int32_t zorvmxf_read_dm_set_add(zorvmxf_file_t* file, const uint8_t* generation_uid, const char* name,
                                const uint8_t* payload, uint32_t payload_length);
// Bytes of a recorded legacy element (null with length 0 when absent or not inside the header window).
const uint8_t* zr_legacy_element(zorvmxf_file_t* file, uint32_t type, uint32_t* length);
