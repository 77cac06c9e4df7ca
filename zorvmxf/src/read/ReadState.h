// The reading helpers shared by the reading sources, over the reading record (ReadRecord.h).
#pragma once

#include "LibraryFrame.h"
#include "ReadRecord.h"

#include <cstdint>

// The handle's reading state, or null (writing handles and handles not yet opened have none).
inline zorvmxf_read_state* zr_state(zorvmxf_file_t* file) {
    return file ? file->read_state : nullptr;
}

// Channels the elements of sound stream `stream` interleave. The maker's files carry one channel per element;
// other writers put several channels into one element, and then the block alignment is a whole multiple of
// one channel's sample bytes. Anything else counts as one channel.
inline uint32_t zr_sound_stream_channels(const zorvmxf_read_state* rs, uint32_t stream) {
    const zorvmxf_aes3_sound_essence_descriptor_t& d = rs->sound[stream < kZrMaxSoundStreams ? stream : 0];
    const uint32_t bytes = static_cast<uint32_t>((uint64_t{rs->sound[0].quantization_bits} + 7) / 8);
    return bytes != 0 && d.block_align % bytes == 0 && d.block_align > bytes ? d.block_align / bytes : 1;
}

// Bits one sample instant takes in the element of sound stream `stream`.
inline uint64_t zr_sound_sample_bits(const zorvmxf_read_state* rs, uint32_t stream) {
    return uint64_t{rs->sound[0].quantization_bits} * zr_sound_stream_channels(rs, stream);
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

// Bytes of the file read through the scratch buffer half a buffer at a time, for walks over items that
// together fill more than one such window (eight sound channels, sound of high sample rates, long fill
// items): a look reads only when the bytes asked for are not in the current window. Valid while nothing else
// reads into the scratch buffer.
class zr_scratch_cursor {
public:
    // Bytes at and behind `limit` are never read: the cursor's bytes end there as they end with the file.
    zr_scratch_cursor(zorvmxf_file_t* file, const char* fn, uint64_t limit = UINT64_MAX)
        : file_(file), fn_(fn), limit_(limit) {}
    // After another read into the scratch buffer: the next look reads again.
    void forget() { loaded_ = false; }
    // At least `need` bytes (at most half the scratch buffer) at `position` unless the file ends first;
    // *available says how many there are. Null, with the code in *code, after a read error.
    const uint8_t* at(uint64_t position, uint64_t need, uint64_t* available, int32_t* code);

private:
    zorvmxf_file_t* file_;
    const char* fn_;
    uint64_t limit_;
    uint64_t start_ = 0;
    uint64_t valid_ = 0;
    bool loaded_ = false;
    bool ends_ = false; // the window reaches the end of the file or the limit
};

// Whether a package UMID from a system item (its length byte set to 0x13) names this clip: the material
// package UMID, whose byte 16 may be one more (the source package as this writer names it in every system
// item), or the UMID of one of the clip's file source packages as its header metadata gives them (how other
// writers name them). A package of another clip names neither.
bool zr_package_of_clip(const zorvmxf_read_state* rs, const uint8_t* package_umid);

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

// Where the sound elements of one package lie, stream by stream in package order: offsets from the first
// element, and the element number each key carries.
struct zr_sound_places {
    uint32_t offset[kZrMaxSoundStreams];
    uint8_t number[kZrMaxSoundStreams];
};
int32_t zorvmxf_check_single_audio_frame_data(zorvmxf_file_t* file, zorvmxf_byte_range_t* buffer,
                                              uint32_t* samples, uint32_t* stride, uint32_t* header_length,
                                              uint32_t* span);
// The same check of the sound elements at file position `position`, read through the scratch buffer: the
// elements need not fit into one read. ZORVMXF_ERR_INVALID also when the file ends inside them. *elements
// (when given) gets the span without the fill item behind the last element, which the file's end may cut.
// Callers that probe where a cut file may end pass a quieter level for what the check finds wrong. *places
// (when given) gets where each element lies. Bytes at and behind `limit` (the end of the package as a
// finished file's index gives it) are taken as the end of the bytes there: what lies behind a package is
// not looked at.
int32_t zr_check_sound_at(zorvmxf_file_t* file, uint64_t position, uint32_t* samples, uint32_t* stride,
                          uint32_t* header_length, uint32_t* span, uint32_t* elements = nullptr,
                          zorvmxf_log_level failure = ZORVMXF_LOG_ERROR, zr_sound_places* places = nullptr,
                          uint64_t limit = UINT64_MAX);
// 0 when every sound stream's element of frame's package stands where the reading calls take its samples from
// (zorvmxf_get_audio_relative_offset), its element number the stream's; ZORVMXF_ERR_NOT_FOUND (logged at
// debug level only) when one does not, or the look-up's code.
int32_t zr_sound_elements_in_place(zorvmxf_file_t* file, uint64_t frame, const char* fn);
// Takes the sound elements of the clip's first package, found at `places`, as the clip's layout: their
// element numbers, and their offsets where the delta entry array places them elsewhere.
void zr_take_sound_places(zorvmxf_read_state* rs, const zr_sound_places& places, const char* fn);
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
