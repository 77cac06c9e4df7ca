// Header metadata set writers: the set context handed from parent to child, the derived Instance UIDs, the
// local-item encoders every set writer uses, the primer pack lists and the package trees of the header.
//
// The header writer (partition writing) calls, in this order: the Preface, the earlier generations'
// identification sets, one Identification set per adopted entry and the file's own, Content Storage and
// Essence Container Data, each through zorvmxf_write_generic_structure with its fixed Instance UID index;
// then zorvmxf_write_material_package_tree and zorvmxf_write_source_package_tree. Before the package trees
// it sets zw_header_state::next_uid_index to 9 + 2n (n = adopted identifications).
#pragma once

#include "LibraryFrame.h"

#include <cstddef>
#include <cstdint>

// What a parent hands to a child set it schedules. Copied by value into a write stack entry.
struct zw_set_context {
    // Tracks, sequences and components: the data-definition record of the track. Source Package and the
    // descriptors it or the Multiple Descriptor schedules: the key record of the descriptor (the generic data
    // descriptor writes this record's UL as its data essence coding). Data-stream sub-descriptors: their
    // kind. RDD 18 UDAM sets: the UDAM label.
    const zorvmxf_match_key_t* kind;
    // DM tracks: the key record of the framework set (Clip Descriptive Metadata Framework or the MXF-Live
    // framework set); else null.
    const zorvmxf_match_key_t* framework;
    uint32_t track_id;
    uint32_t linked_track_id; // sub-descriptors and data-stream sub-descriptors: the child's index
    uint32_t source_track_id; // 0: no source package
    uint32_t track_number;
    // Clip Descriptive Metadata: index into the descriptive metadata list. Sound and data descriptors: the
    // stream index.
    uint32_t list_index;
    const void* data; // the record the set is written from (identification, LUT, rectangle, table ...)
    uint8_t ber;      // 1: the set uses 4-byte BER item lengths (key byte 5 = 0x13)
};
static_assert(sizeof(zw_set_context) <= sizeof(zorvmxf_write_stack_entry_t::context),
              "set context must fit a write stack entry");

// Fixed Instance UID indices; every other set takes the running counter.
namespace zw_uid {
constexpr uint32_t preface = 0;
constexpr uint32_t content_storage = 2;
constexpr uint32_t material_package = 4;
constexpr uint32_t source_package = 5;
constexpr uint32_t essence_container_data = 6;
constexpr uint32_t first_identification = 7; // k-th adopted identification: 7 + 2k; own set: 7 + 2n
constexpr uint32_t max_index = 1023;
constexpr int32_t random = -1; // ask the UUID callback
constexpr int32_t none = -2;   // the set frame writes no Instance UID item
} // namespace zw_uid

struct zw_header_state {
    // Descriptor kinds of the file, chosen at file creation from the picture essence type and the static
    // variant (the file writer fills these). Null when the file has no such descriptor.
    const zorvmxf_match_key_t* picture_descriptor_key;
    const zorvmxf_match_key_t* subdescriptor_keys[3]; // processing, texture, clip (in this order)
    uint32_t subdescriptor_count;                     // 0 to 3, those given
    const zorvmxf_match_key_t* sound_descriptor_key;  // AES3 sound essence descriptor when there is sound
    const zorvmxf_match_key_t* data_descriptor_key;   // with dynamic variant 3: supplemental data descriptor

    // Instance UID counter: the header writer sets it to 9 + 2n before the package trees; each scheduled
    // child takes the next value, so a rewritten header repeats the same UIDs.
    uint32_t next_uid_index;
    // Index of the MXF-Live DM track's UID (set by the Material Package writer in MXF-Live mode).
    uint32_t live_dm_track_uid_index;
    // Set by zorvmxf_write_source_package_tree: the Multiple Descriptor lists a Container Constraints
    // Sub-Descriptor (ProRes, or static variant 3).
    uint8_t container_constraints;
    // Bytes reserved behind the identifier of an RDD 18 UDAM set for the maker's static metadata and for
    // the per-frame dynamic metadata (the latter keyed by zw_config::dynamic_md_udam_label); 0 = none.
    uint32_t static_udam_size;
    uint32_t dynamic_udam_size;
};

// A list of key records whose primer pack entries are written together.
struct zw_primer_list {
    const zorvmxf_match_key_t* const* records;
    uint32_t count;
};

extern "C" {

// ---- Set frame and local items ---------------------------------------------------------------------------

// Writes one set: key (byte 5 = 0x13 when the context asks for BER item lengths), 4-byte BER length, the
// Instance UID item (unless instance_uid_index is zw_uid::none; zw_uid::random asks the UUID callback),
// the items of the key record's writer (a record without writer writes none), then the sets the writer
// pushed on the write stack. options is a zw_set_context or null. Bytes written, or a negative code.
int64_t zorvmxf_write_generic_structure(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                        const zorvmxf_match_key_t* key, int32_t instance_uid_index,
                                        void* options);

// Advances a write range by count bytes; ZORVMXF_ERR_NO_SPACE with "%s@%s:%d: length error: %u > %u" when it
// has fewer.
int32_t zorvmxf_shrink_wbuffer_start_int(zorvmxf_byte_range_t* range, uint64_t count, const char* caller,
                                         int line);
#define zorvmxf_shrink_wbuffer_start(range, count)                                                           \
    zorvmxf_shrink_wbuffer_start_int(range, count, __func__, __LINE__)

// Writes the local tag (from this file's primer pack; dynamic != 0 looks it up there) and the item length
// (2 bytes, or with ber = 1 the 4-byte BER form) at out. The caller writes the value behind it. Returns the
// item's total size (header + length), or ZORVMXF_ERR_NOT_AVAILABLE (no tag), ZORVMXF_ERR_INVALID (tag
// 0x00nn), ZORVMXF_ERR_NO_SPACE (does not fit available).
int64_t zorvmxf_add_local_tag_header(zorvmxf_file_t* file, uint8_t* out, const zorvmxf_match_key_t* key,
                                     uint8_t ber, uint64_t length, uint64_t available, int32_t dynamic);
// A fixed-size item (size = the key record's length) whose value is encoded by zorvmxf_write_item from the
// C value at value. Advances *cursor; returns the total size or a negative code.
int64_t zorvmxf_add_local_tag_inc_var(zorvmxf_file_t* file, uint8_t** cursor, const zorvmxf_match_key_t* key,
                                      uint8_t ber, const void* value, uint64_t available);
// A variable-length item: header, then length bytes copied from data. Advances *cursor; total size or code.
int64_t zorvmxf_add_local_tag_bin(zorvmxf_file_t* file, uint8_t** cursor, const zorvmxf_match_key_t* key,
                                  uint8_t ber, const void* data, uint64_t length, uint64_t available,
                                  int32_t dynamic);
// Encodes one C value by the key record's fixed length (1; 2, 4 big-endian; 8 rational / timestamp /
// number; 16, 32 copied). Bytes written, or ZORVMXF_ERR_INVALID for another length.
int64_t zorvmxf_write_item(uint8_t* out, const zorvmxf_match_key_t* key, const void* value);
// count 32-bit values big-endian; the key must be variable-length (ZORVMXF_ERR_INVALID otherwise). Bytes
// written.
int64_t zorvmxf_write_simple_array_items(uint8_t* out, const zorvmxf_match_key_t* key, const uint32_t* values,
                                         uint32_t count);

// ---- Instance UIDs ---------------------------------------------------------------------------------------

// The UID of index (0 to 1023) derived from the 32-byte clip UMID's material number.
void zorvmxf_derive_instance_uid(const uint8_t* umid, uint32_t index, uint8_t* uid_out);
// Writes the 16-byte UID of index at out (0xFFFFFFFF: from the UUID callback). 16, 0 without a UUID
// callback, ZORVMXF_ERR_RANGE for an index above 1023, ZORVMXF_ERR_FILE_MODE for a file not writing,
// ZORVMXF_ERR_PARAM for null arguments.
int64_t zorvmxf_write_uid(zorvmxf_file_t* file, uint8_t* out, uint32_t index);
// Fills 16 bytes from the file's UUID callback; logs and writes nothing when that is not possible.
void zorvmxf_get_uuid(zorvmxf_file_t* file, uint8_t* out);
// The Source Package UID: the clip UMID with byte 16 incremented (within the byte).
void zorvmxf_source_package_uid(zorvmxf_file_t* file, uint8_t* umid_out);

// ---- Package trees ---------------------------------------------------------------------------------------

int64_t zorvmxf_write_material_package_tree(zorvmxf_file_t* file, zorvmxf_byte_range_t* out);
int64_t zorvmxf_write_source_package_tree(zorvmxf_file_t* file, zorvmxf_byte_range_t* out);

// True when a Clip Descriptive Metadata set of this entry needs 4-byte BER item lengths.
bool zorvmxf_cdmd_needs_ber_encoding(const zorvmxf_dm_set_t* descriptive_set);

// ---- Primer pack lists -----------------------------------------------------------------------------------

// Appends count 18-byte entries (tag, UL) at out and advances it. A record with a tag in 0x0001..0x7FFF keeps
// it; others get *next_dynamic_tag, which then counts up (low byte, carrying into the high byte). Bytes
// written, or ZORVMXF_ERR_NO_SPACE when the entries do not fit.
int64_t zorvmxf_add_primer_pack_list(zorvmxf_byte_range_t* out, const zorvmxf_match_key_t* const* list,
                                     uint32_t count, uint16_t* next_dynamic_tag);
// One entry for a UL with a given tag: kept when in 0x0001..0x7FFF, else the next dynamic tag. 18 or
// ZORVMXF_ERR_NO_SPACE.
int64_t zorvmxf_add_primer_pack_entry(zorvmxf_byte_range_t* out, const uint8_t* ul, uint16_t tag,
                                      uint16_t* next_dynamic_tag);

// The lists, in entry order (dynamic tags are handed out in this order).
extern const zw_primer_list zorvmxf_minimum_primerpack_entries;                  // 55
extern const zw_primer_list zorvmxf_standard_primerpack_entries;                 // 106
extern const zw_primer_list zorvmxf_mpeg_additional_primerpack_entries;          // 1
extern const zw_primer_list zorvmxf_zorvraw_additional_primerpack_entries_rdd54; // 3 (static variant 3)
extern const zw_primer_list zorvmxf_zorvraw_additional_primerpack_entries_old;   // 3
extern const zw_primer_list zorvmxf_prores_additional_primerpack_entries;        // 3
extern const zw_primer_list zorvmxf_dli_additional_primerpack_entries_rdd61;     // 16 (ZORVCORE)
extern const zw_primer_list zorvmxf_zorv_metadata_primerpack_entries_old;        // 10
extern const zw_primer_list zorvmxf_zorvraw_additional_primerpack_entries_rdd55; // 120
extern const zw_primer_list zorvmxf_mxf_live_metadata_primerpack_entries;        // 5

// ---- Set writers (called through the key records' writer pointers)
// -----------------------------------------

int64_t zorvmxf_write_ps(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_id(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_cs(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_ecd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_material_package(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_smspd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_timeline_track(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_smst(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_smgs(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_smtc(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_source_clip(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_smds(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_cdmf(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_cdmd(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_mldm(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_rdd18udam(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);

// Descriptors and sub-descriptors.
int64_t zorvmxf_write_essence_descriptor_common(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                uint32_t linked_track_id, const zorvmxf_rational* sample_rate,
                                                const uint8_t* essence_container_label);
int64_t zorvmxf_write_picture_essence_descriptor_common(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                        uint32_t linked_track_id);
int64_t zorvmxf_write_tbcc_data_sets(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                     const zw_set_context* context, const zorvmxf_tbcc_data_sets_t* tables,
                                     uint32_t nd_filter_count, const zorvmxf_match_key_t* tables_key,
                                     const zorvmxf_match_key_t* map_key);
int64_t zorvmxf_write_multiple_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_aped(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_mped(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_cdci_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_generic_picture_essence_descriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                         void* context);
int64_t zorvmxf_write_picture_essence_processing_subdescriptor(zorvmxf_file_t* file,
                                                               zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_zorvraw_picture_essence_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context);
int64_t zorvmxf_write_zorvcore_picture_essence_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                             void* context);
int64_t zorvmxf_write_image_processing_model_parameters_table(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                              void* context);
int64_t zorvmxf_write_texture_gen1_processing_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context);
int64_t zorvmxf_write_texture_gen2_processing_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                            void* context);
int64_t zorvmxf_write_clip_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_sensor_characteristics(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_sensor_dimensions(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_rectangle(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_color_processing(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_color_encoding(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_3d_lut(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_tbcc_data(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_ased(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_supplemental_data_element_essence_descriptor(zorvmxf_file_t* file,
                                                                   zorvmxf_byte_range_t* out, void* context);
int64_t zorvmxf_write_data_stream_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                void* context);
int64_t zorvmxf_write_data_stream_device_subdescriptor(zorvmxf_file_t* file, zorvmxf_byte_range_t* out,
                                                       void* context);
int64_t zorvmxf_write_gded(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);

} // extern "C"
