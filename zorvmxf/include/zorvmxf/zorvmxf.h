/* zorvmxf: the public C interface of the MXF container library (reading, writing, recovery). */
#ifndef ZORVMXF_ZORVMXF_H
#define ZORVMXF_ZORVMXF_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* -----------------------------------------------------------------------------------------------------------
 * Return codes: 0 success, 1 a usable result whose file needs recovery, negative values are errors.
 * Unless its line says otherwise, a function returning int32_t gives ZORVMXF_OK or a negative ZORVMXF_ERR_*
 * code (PARAM for a NULL handle or pointer, FILE_MODE for a reading call on a writing handle or the other
 * way round), and a pointer handed out through an out-parameter belongs to the handle and stays valid until
 * the handle is closed or released.
 * -------------------------------------------------------------------------------------------------------- */
enum {
    ZORVMXF_OK = 0,
    ZORVMXF_RECOVERY_NEEDED = 1,
    ZORVMXF_ERR_PARAM = -1,
    ZORVMXF_ERR_RANGE = -2,
    ZORVMXF_ERR_ALLOC = -3,
    ZORVMXF_ERR_READ = -4,
    ZORVMXF_ERR_NO_MXF = -5,
    ZORVMXF_ERR_NOT_FOUND = -6,
    ZORVMXF_ERR_NO_UL = -7,
    ZORVMXF_ERR_BER = -8,
    ZORVMXF_ERR_INVALID = -9,
    ZORVMXF_ERR_NOT_INITIALIZED = -10,
    ZORVMXF_ERR_NOT_AVAILABLE = -11,
    ZORVMXF_ERR_NO_SPACE = -12,
    ZORVMXF_ERR_NOT_SUPPORTED = -13,
    ZORVMXF_ERR_FILE_MODE = -14,
    ZORVMXF_ERR_INTERNAL = -15,
    ZORVMXF_ERR_BUSY = -16,
    ZORVMXF_ERR_NOT_IMPLEMENTED = -17,
    ZORVMXF_ERR_WRITE = -18,
    ZORVMXF_ERR_ALREADY_INITIALIZED = -19,
    ZORVMXF_ERR_CP_INCOMPLETE = -20,
    /* Returned only by zorvmxf_perform_crc_check; it has no text of its own. */
    ZORVMXF_ERR_CRC_MISMATCH = -21
};

/* Log levels: 0 errors, 2 warnings, 3 recovery progress, 4 diagnostics, 5 debug, 6 trace. */
typedef uint32_t zorvmxf_log_level;
enum {
    ZORVMXF_LOG_ERROR = 0,
    ZORVMXF_LOG_WARNING = 2,
    ZORVMXF_LOG_PROGRESS = 3,
    ZORVMXF_LOG_INFO = 4,
    ZORVMXF_LOG_DEBUG = 5,
    ZORVMXF_LOG_TRACE = 6
};
typedef void (*zorvmxf_log_handler_t)(const char* message, zorvmxf_log_level level);

/* Open flags of zorvmxf_open / zorvmxf_stream_init. */
enum {
    ZORVMXF_OPEN_RECOVERY_ALLOWED = 0x1,
    ZORVMXF_OPEN_FRAME_CHECKS = 0x2,
    ZORVMXF_OPEN_LENIENT = 0x4,
    ZORVMXF_OPEN_CP_LAYOUT_MODE = 0x8,
    ZORVMXF_OPEN_ALL_PARTITION_FLAGS = 0x10
};

/* Library version numbers. */
enum {
    ZORVMXF_VERSION_MAJOR = 4,
    ZORVMXF_VERSION_MINOR = 4,
    ZORVMXF_VERSION_PATCH = 13,
    ZORVMXF_VERSION_BUILD = 0
};

/* Fixed sizes shared with callers. */
enum {
    ZORVMXF_UL_SIZE = 16,
    ZORVMXF_UMID_SIZE = 32,
    ZORVMXF_TIMESTAMP_SIZE = 8,
    ZORVMXF_UTF16_CAPACITY = 256,
    ZORVMXF_MAX_STATIC_CLIPS = 4,
    ZORVMXF_SCRATCH_BUFFER_SIZE = 131072,
    ZORVMXF_DYNAMIC_PARTITION_CAPACITY = 81920,
    ZORVMXF_BUILDER_FRAME_CAPACITY = 9830400,
    ZORVMXF_STATIC_PARTITION_BUDGET = 2073,
    ZORVMXF_STATIC_INDEX_AREA_SIZE = 18000,
    ZORVMXF_STATIC_CP_BUFFER_SIZE = 16384,
    ZORVMXF_WRITE_STACK_DEPTH = 64,
    ZORVMXF_KEY_TABLE_SIZE = 564,
    ZORVMXF_KNOWN_KEY_LIST_SIZE = 566,
    /* Sound streams a written file holds. */
    ZORVMXF_MAX_WRITTEN_SOUND_STREAMS = 8,
    /* Sound streams a read file may hold: the element count of a generic container key is one byte. */
    ZORVMXF_MAX_READ_SOUND_STREAMS = 255
};

/* -----------------------------------------------------------------------------------------------------------
 * Value forms
 * -------------------------------------------------------------------------------------------------------- */
typedef uint8_t zorvmxf_ul_t[16];
typedef uint8_t zorvmxf_umid_t[32];

/* Numerator then denominator; in files two big-endian 32-bit numbers. */
typedef struct zorvmxf_rational {
    int32_t num;
    uint32_t den;
} zorvmxf_rational;

/* The 8-byte MXF timestamp as it stands in the file (year big-endian, last byte in units of 4 ms). */
typedef struct zorvmxf_timestamp {
    uint8_t bytes[8];
} zorvmxf_timestamp_t;

/* Byte length, then up to 256 bytes of big-endian UTF-16; no terminator. */
typedef struct zorvmxf_utf16_string {
    uint32_t length;
    uint8_t text[256];
} zorvmxf_utf16_string_t;

/* A byte range: first byte and remaining count. Searches narrow it in place. */
typedef struct zorvmxf_byte_range {
    uint8_t* data;
    uint64_t length;
} zorvmxf_byte_range_t;

/* Variable-length data held in a handle's static metadata buffer. */
typedef struct zorvmxf_data_block {
    uint32_t length;
    uint8_t* data;
} zorvmxf_data_block_t;

/* -----------------------------------------------------------------------------------------------------------
 * Handles, buffers and callbacks
 * -------------------------------------------------------------------------------------------------------- */
typedef struct zorvmxf_file zorvmxf_file_t;
typedef struct zorvmxf_builder zorvmxf_builder_t;
typedef struct zorvmxf_cpbuffers zorvmxf_cpbuffers_t;

typedef struct zorvmxf_config {
    uint32_t static_metadata_buffer_size;
    uint32_t scratch_buffer_size;
    uint32_t header_byte_count;
    uint32_t mode; /* 1 = static memory mode */
    uint32_t max_clip_count;
    uint32_t frame_count;
} zorvmxf_config_t;

typedef struct zorvmxf_media_buffer {
    uint64_t address;
    uint8_t* data;
    uint32_t type; /* 0 host memory, 1 the address value travels with derived sub-buffers */
    uint8_t valid;
    uint64_t context;
} zorvmxf_media_buffer_t;

typedef struct zorvmxf_fileoffset {
    int64_t offset;
    uint32_t from_end;
} zorvmxf_fileoffset_t;

typedef struct zorvmxf_file_attrib {
    uint64_t file_size;
} zorvmxf_file_attrib_t;

typedef struct zorvmxf_cp_data zorvmxf_cp_data_t;

typedef int64_t (*zorvmxf_read_cb)(zorvmxf_media_buffer_t* buffer, uint64_t buffer_offset,
                                   zorvmxf_fileoffset_t position, uint64_t count, void* user_data);
typedef int64_t (*zorvmxf_write_cb)(zorvmxf_media_buffer_t* buffer, uint64_t buffer_offset,
                                    zorvmxf_fileoffset_t position, uint64_t count, void* user_data,
                                    void* token);
typedef int64_t (*zorvmxf_reserve_cb)(int64_t wanted_end, void* user_data);
typedef int64_t (*zorvmxf_alloc_cb)(zorvmxf_media_buffer_t* buffer, uint64_t size);
typedef void (*zorvmxf_release_cb)(zorvmxf_media_buffer_t* buffer);
typedef void (*zorvmxf_uuid_cb)(uint8_t uuid_out[16], void* user_data);
typedef int64_t (*zorvmxf_copy_in_cb)(void* destination, zorvmxf_media_buffer_t* buffer, uint64_t offset,
                                      uint64_t count, void* context);
typedef int64_t (*zorvmxf_copy_out_cb)(zorvmxf_media_buffer_t* buffer, uint64_t offset, const void* source,
                                       uint64_t count, void* context);
typedef int32_t (*zorvmxf_file_attrib_cb)(zorvmxf_file_attrib_t* attributes, void* user_data);
typedef int32_t (*zorvmxf_package_cb)(zorvmxf_cp_data_t* package, void* user_data);

/* Twelve pointer-sized slots, in this order. */
typedef struct zorvmxf_callbacks {
    zorvmxf_read_cb read;
    zorvmxf_write_cb write;
    zorvmxf_reserve_cb reserve;
    zorvmxf_alloc_cb alloc;
    zorvmxf_release_cb release;
    zorvmxf_uuid_cb uuid;
    zorvmxf_copy_in_cb copy_in;
    zorvmxf_copy_out_cb copy_out;
    zorvmxf_file_attrib_cb file_attributes;
    zorvmxf_package_cb package;
    void* user_data;
    uintptr_t io_alignment; /* 0 counts as 1 */
} zorvmxf_callbacks_t;

/* -----------------------------------------------------------------------------------------------------------
 * Key table (one record per item, set or label)
 * -------------------------------------------------------------------------------------------------------- */
struct zorvmxf_match_key;
/* Writes a set's local items at out's start and advances it: bytes written, or a negative code. */
typedef int64_t (*zorvmxf_set_writer_t)(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);

typedef struct zorvmxf_match_key {
    uint8_t ul[16];
    uint8_t mask[16];
    uint8_t local_tag[2];
    uint32_t length; /* 0xFFFFFFFF variable */
    uint32_t flags;
    const char* item_name;
    uint64_t reserved;
    zorvmxf_set_writer_t writer;
} zorvmxf_match_key_t;

enum {
    ZORVMXF_KEY_LENGTH_VARIABLE = -1, /* as uint32_t: 0xFFFFFFFF */
    ZORVMXF_KF_IDENTIFIER = 0x1,
    ZORVMXF_KF_SIGNED = 0x2,
    ZORVMXF_KF_COMPOUND = 0x8,
    ZORVMXF_KF_STRONG_REF_BATCH = 0x10,
    ZORVMXF_KF_UTF16 = 0x20,
    ZORVMXF_KF_TIMESTAMP = 0x80,
    ZORVMXF_KF_LABEL = 0x100,
    ZORVMXF_KF_BOOLEAN = 0x200,
    ZORVMXF_KF_STRONG_REF = 0x1000,
    ZORVMXF_KF_LENGTH = 0x4000,
    ZORVMXF_KF_POSITION = 0x8000,
    ZORVMXF_KF_ENUM_SIGNAL_STANDARD = 0x10000,
    ZORVMXF_KF_RATIONAL = 0x20000,
    ZORVMXF_KF_ENUM_SCANNING = 0x40000,
    ZORVMXF_KF_VERSION = 0x80000,
    ZORVMXF_KF_FLOAT = 0x400000,
    ZORVMXF_KF_REF_BATCH = 0x800000,
    ZORVMXF_KF_FRAME_METADATA = 0x1000000,
    ZORVMXF_KF_ARRAY = 0x2000000,
    ZORVMXF_KF_DM_PAYLOAD = 0x4000000,
    ZORVMXF_KF_LARGE_TABLE = 0x8000000
};

/* Null-terminated list of every record in look-up order. */
extern const zorvmxf_match_key_t* const zorvmxf_known_key_list[];

/* Every record of the table by its constant name. */
#include "zorvmxf/zorvmxf_keys.h"

/* -----------------------------------------------------------------------------------------------------------
 * Records filled by reading and used by writing
 * -------------------------------------------------------------------------------------------------------- */
typedef struct zorvmxf_identification {
    uint8_t instance_uid[16];
    uint8_t this_generation_uid[16];
    zorvmxf_utf16_string_t company_name;
    zorvmxf_utf16_string_t product_name;
    uint8_t product_version_present;
    uint16_t product_version[5]; /* major, minor, patch, build, release */
    zorvmxf_utf16_string_t version_string;
    uint8_t product_uid[16];
    uint8_t modification_date[8];
    uint8_t toolkit_version_present;
    uint16_t toolkit_version[5];
} zorvmxf_identification_t;

typedef struct zorvmxf_identification_list {
    uint32_t count;
    zorvmxf_identification_t identification[10];
} zorvmxf_identification_list_t;

/* One entry of a handle's write stack. */
typedef struct zorvmxf_write_stack_entry {
    const zorvmxf_match_key_t* key;
    int32_t instance_uid_index;
    /* The set context, copied by value; aligned so that the writers can use it as their record in place. */
#if defined(__cplusplus)
    alignas(8) uint8_t context[64];
#else
    _Alignas(8) uint8_t context[64];
#endif
} zorvmxf_write_stack_entry_t;

/* Constraint flag bit: with a picture start alignment above 1, align the picture payload, not its key. */
enum { ZORVMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV = 0x10 };

typedef struct zorvmxf_constraints {
    uint32_t kag;
    uint32_t alignment_size;
    uint32_t flags;
    uint32_t suppression;
    uint32_t picture_start_alignment;
    uint32_t picture_end_alignment;
} zorvmxf_constraints_t;

/* Records whose members belong to the reading and writing code (zorvmxf_records.h). */
typedef struct zorvmxf_picture_essence_descriptor zorvmxf_picture_essence_descriptor_t;
typedef struct zorvmxf_aes3_sound_essence_descriptor zorvmxf_aes3_sound_essence_descriptor_t;
typedef struct zorvmxf_data_essence_descriptor zorvmxf_data_essence_descriptor_t;
typedef struct zorvmxf_unread_tracks zorvmxf_unread_tracks_t;
typedef struct zorvmxf_data_stream_subdescriptor zorvmxf_data_stream_subdescriptor_t;
typedef struct zorvmxf_timecode_descriptor zorvmxf_timecode_descriptor_t;
typedef struct zorvmxf_audio_sample_sequence zorvmxf_audio_sample_sequence_t;
typedef struct zorvmxf_cp_sizes zorvmxf_cp_sizes_t;
typedef struct zorvmxf_index_data zorvmxf_index_data_t;
typedef struct zorvmxf_descriptive_metadata zorvmxf_descriptive_metadata_t;
typedef struct zorvmxf_dm_set zorvmxf_dm_set_t;
typedef struct zorvmxf_clip_xml_metadata zorvmxf_clip_xml_metadata_t;
typedef struct zorvmxf_camera_system_state zorvmxf_camera_system_state_t;
typedef struct zorvmxf_camera_position_and_orientation zorvmxf_camera_position_and_orientation_t;
typedef struct zorvmxf_lens_configuration zorvmxf_lens_configuration_t;
typedef struct zorvmxf_frame_capture zorvmxf_frame_capture_t;
typedef struct zorvmxf_picture_essence_processing_subdescriptor
    zorvmxf_picture_essence_processing_subdescriptor_t;
typedef struct zorvmxf_texture_processing_subdescriptor zorvmxf_texture_processing_subdescriptor_t;
typedef struct zorvmxf_texture_gen1_processing_subdescriptor zorvmxf_texture_gen1_processing_subdescriptor_t;
typedef struct zorvmxf_texture_gen2_processing_subdescriptor zorvmxf_texture_gen2_processing_subdescriptor_t;
typedef struct zorvmxf_image_processing_model_parameters_table
    zorvmxf_image_processing_model_parameters_table_t;
typedef struct zorvmxf_image_processing_model_parameters_tables
    zorvmxf_image_processing_model_parameters_tables_t;
typedef struct zorvmxf_clip_subdescriptor zorvmxf_clip_subdescriptor_t;
typedef struct zorvmxf_sensor_characteristics zorvmxf_sensor_characteristics_t;
typedef struct zorvmxf_sensor_dimensions zorvmxf_sensor_dimensions_t;
typedef struct zorvmxf_rectangle zorvmxf_rectangle_t;
typedef struct zorvmxf_color_processing zorvmxf_color_processing_t;
typedef struct zorvmxf_color_encoding zorvmxf_color_encoding_t;
typedef struct zorvmxf_3d_lut zorvmxf_3d_lut_t;
typedef struct zorvmxf_tbcc_data_sets zorvmxf_tbcc_data_sets_t;
typedef struct zorvmxf_source_clip zorvmxf_source_clip_t;
typedef struct zorvmxf_sequence zorvmxf_sequence_t;
typedef struct zorvmxf_track zorvmxf_track_t;
typedef struct zorvmxf_package_tracks zorvmxf_package_tracks_t;
typedef struct zorvmxf_recovery_info zorvmxf_recovery_info_t;
typedef struct zorvmxf_camera_device_info zorvmxf_camera_device_info_t;
typedef struct zorvmxf_lens_data zorvmxf_lens_data_t;
typedef struct zorvmxf_lens_converter zorvmxf_lens_converter_t;
typedef struct zorvmxf_rec_slate zorvmxf_rec_slate_t;
typedef struct zorvmxf_rec_medium zorvmxf_rec_medium_t;
typedef struct zorvmxf_look_video_param zorvmxf_look_video_param_t;
typedef struct zorvmxf_ancillary_device zorvmxf_ancillary_device_t;
typedef struct zorvmxf_lut_design_data zorvmxf_lut_design_data_t;
typedef struct zorvmxf_frameline_rect zorvmxf_frameline_rect_t;
typedef struct zorvmxf_json_field zorvmxf_json_field_t;
typedef struct zorvmxf_streaming_md zorvmxf_streaming_md_t;

/* -----------------------------------------------------------------------------------------------------------
 * Library frame
 * -------------------------------------------------------------------------------------------------------- */
/* Sets the process-wide log handler and, for a known level, the threshold. */
void zorvmxf_log_init(zorvmxf_log_level level, zorvmxf_log_handler_t handler);
/* Formats and hands one message to the log handler when level is at or below the threshold. */
void zorvmxf_log(zorvmxf_log_level level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
const char* zorvmxf_strerror(int32_t code);
/* Switches to static memory mode when config->mode is 1; ALREADY_INITIALIZED while a static block is live. */
int32_t zorvmxf_init(const zorvmxf_config_t* config);
/* Releases every handle still held in static slots and the static block; OK when not in static mode. */
int32_t zorvmxf_exit(void);
/* 1 while static memory mode is active, else 0. */
uint8_t zorvmxf_static_mode(void);
/* The header byte count given to zorvmxf_init (0 outside static mode). */
uint32_t zorvmxf_static_state_header_byte_count_get(void);
zorvmxf_builder_t* zorvmxf_builder_alloc(void);
/* Hands back a record from zorvmxf_builder_alloc; NULL is ignored. */
void zorvmxf_builder_free(zorvmxf_builder_t* builder);
zorvmxf_file_t* zorvmxf_file_alloc(zorvmxf_builder_t* builder);
/* Hands back a record from zorvmxf_file_alloc without its buffers; NULL is ignored. */
void zorvmxf_file_free(zorvmxf_file_t* file);
/* Frees a handle and every buffer it holds (reading or writing); NULL is ignored. */
void zorvmxf_release(zorvmxf_file_t* file);
zorvmxf_cpbuffers_t* zorvmxf_cpbuffers_alloc(void);
/* Hands back a record from zorvmxf_cpbuffers_alloc; NULL is ignored. */
void zorvmxf_cpbuffers_free(zorvmxf_cpbuffers_t* record);
/* Fills buffer through the handle's alloc callback (or malloc); OK or a negative code (ALLOC). */
int64_t zorvmxf_media_alloc(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t size);
/* Releases a buffer from zorvmxf_media_alloc through the matching callback; safe on an empty buffer. */
void zorvmxf_media_release(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer);
/* Records the buffer's address value and marks it valid. */
void zorvmxf_media_buffer_address_set(zorvmxf_media_buffer_t* buffer, uint64_t address);
/* Marks the buffer's address value as not valid. */
void zorvmxf_media_buffer_address_invalidate(zorvmxf_media_buffer_t* buffer);
/* Makes dst a view of src starting offset bytes in (no copy; src keeps ownership); OK or PARAM. */
int32_t zorvmxf_media_buffer_offset(zorvmxf_media_buffer_t* dst, const zorvmxf_media_buffer_t* src,
                                    uint64_t offset);
/* Logs count bytes as hex at debug level. */
void util_dump_hex(const uint8_t* bytes, uint64_t count);
/* Logs count bytes as hex at debug level, each line labelled from address. */
void util_dump_hex_address(const uint8_t* bytes, uint64_t count, uint64_t address);
/* Writes the library version numbers; OK, or PARAM for a NULL pointer. */
int32_t zorvmxf_get_lib_version(uint32_t* major, uint32_t* minor, uint32_t* patch, uint32_t* build);
/* Writes "major.minor.patch.build" into buffer; OK, PARAM or NO_SPACE. */
int32_t zorvmxf_version_to_string(char* buffer, size_t size);

/* -----------------------------------------------------------------------------------------------------------
 * KLV coding and key look-up
 * -------------------------------------------------------------------------------------------------------- */
/* OK when key_bytes match the record's label under its mask; NOT_FOUND on a miss, NO_UL, PARAM. */
int32_t zorvmxf_check_key(const uint8_t* key_bytes, const zorvmxf_match_key_t* record);
const zorvmxf_match_key_t* zorvmxf_key_from_ul_get(const uint8_t* ul);
const zorvmxf_match_key_t* zorvmxf_key_from_item_name_get(const char* item_name);
/* Copies the named record's label to ul_out; OK, NOT_FOUND for an unknown name, PARAM. */
int32_t zorvmxf_ul_from_item_name_get(uint8_t* ul_out, const char* item_name);
/* True when ul matches the named record; also true for a name the table does not hold. */
bool zorvmxf_ul_by_item_name_check(const uint8_t* ul, const char* item_name);
/* Reads a length field (*length_size 0: BER, size written back; 1 to 8: fixed); RANGE, INVALID. */
int32_t zorvmxf_parse_length(const uint8_t* bytes, uint64_t* value_out, uint32_t* length_size);
/* Writes value as a length field (size chosen when *length_size is 0); OK, RANGE, PARAM. */
int32_t zorvmxf_write_ber_length(uint8_t* out, uint64_t value, uint32_t* length_size);
/* Walks range KLV by KLV to the first key matching record, narrowing range; OK or NOT_FOUND. */
int32_t zorvmxf_find_section(zorvmxf_file_t* file, uint8_t** key_out, zorvmxf_byte_range_t* range,
                             const zorvmxf_match_key_t* record);
/* As zorvmxf_find_section, and hands out the value as a view into range; OK or NOT_FOUND. */
int32_t zorvmxf_find_section_with_len(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                      uint32_t* length_size_out, zorvmxf_byte_range_t* range,
                                      const zorvmxf_match_key_t* record);
/* Writes a fill item key and its length field; bytes written, or a negative code. */
int32_t zorvmxf_write_filler_header(uint8_t* out, uint64_t length, uint32_t* length_size);
/* Length-field size a local set's key announces (1, 2, 4 or BER); OK or INVALID. */
int32_t zorvmxf_local_set_length_length_from_ul(const uint8_t* set_key, uint32_t* size_out);

/* -----------------------------------------------------------------------------------------------------------
 * Header metadata look-ups
 * -------------------------------------------------------------------------------------------------------- */
/* Locates the primer pack in the handle's header metadata; OK, NOT_FOUND or INVALID. */
int32_t zorvmxf_find_primer_pack(zorvmxf_file_t* file);
/* The local tag of record (through the primer when use_primer); tag_out points into the handle. */
int32_t zorvmxf_get_local_tag(zorvmxf_file_t* file, const uint8_t** tag_out,
                              const zorvmxf_match_key_t* record, int32_t use_primer);
/* Label of tag in the primer; ul_out points into the primer. OK or NOT_FOUND. */
int32_t zorvmxf_find_tag_in_primerpack(const uint8_t** ul_out, const uint8_t* tag, const uint8_t* primer);
/* Finds the item with this tag in a local set; item_out points into range. OK or NOT_FOUND. */
int32_t zorvmxf_find_local_tag(zorvmxf_file_t* file, uint8_t** item_out, const zorvmxf_byte_range_t* range,
                               const uint8_t* tag, uint32_t length_size);
/* Finds record's item in a local set; value_out is a view into range. OK or NOT_FOUND. */
int32_t zorvmxf_find_local_tag_via_key(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                       const zorvmxf_byte_range_t* range, const zorvmxf_match_key_t* record,
                                       uint32_t* length_size, int32_t use_primer);
/* Copies record's item value into dst (at most capacity bytes); OK, NOT_FOUND, NO_SPACE. */
int32_t zorvmxf_read_local_tag_bin_via_key(zorvmxf_file_t* file, void* dst, uint64_t* length_out,
                                           uint64_t capacity, const zorvmxf_byte_range_t* range,
                                           const zorvmxf_match_key_t* record, uint32_t* length_size,
                                           int32_t use_primer);
/* Copies record's UTF-16 item into string_out; OK, NOT_FOUND, NO_SPACE. */
int32_t zorvmxf_read_local_tag_utf16_string_via_key(zorvmxf_file_t* file, zorvmxf_utf16_string_t* string_out,
                                                    const zorvmxf_byte_range_t* range,
                                                    const zorvmxf_match_key_t* record, uint32_t* length_size,
                                                    int32_t use_primer);
/* Finds the set of this kind with this instance UID; views into the handle. OK or NOT_FOUND. */
int32_t zorvmxf_find_set_by_instance_uid(zorvmxf_file_t* file, const uint8_t* uid, uint8_t** key_out,
                                         const zorvmxf_match_key_t* record, zorvmxf_byte_range_t* value_out);
/* As zorvmxf_find_section_with_len, limited to sets of one generation. */
int32_t zorvmxf_find_section_of_generation_with_len(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                                    uint32_t* length_size_out,
                                                    const zorvmxf_byte_range_t* range,
                                                    const zorvmxf_match_key_t* record,
                                                    const uint8_t* generation_uid);
/* As zorvmxf_find_section_with_len, limited to the active generation. */
int32_t zorvmxf_find_section_of_active_generation_with_len(zorvmxf_file_t* file,
                                                           zorvmxf_byte_range_t* value_out,
                                                           uint32_t* length_size_out,
                                                           const zorvmxf_byte_range_t* range,
                                                           const zorvmxf_match_key_t* record);
/* As zorvmxf_find_section_with_len, limited to sets whose UID is among uids. */
int32_t zorvmxf_find_section_of_instance_with_len(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                                  uint32_t* length_size_out,
                                                  const zorvmxf_byte_range_t* range,
                                                  const zorvmxf_match_key_t* record, uint32_t count,
                                                  const uint8_t* uids);
/* The index-th identification's generation UID (negative: the last); views into the handle, RANGE. */
int32_t zorvmxf_find_generation_uid_by_index(zorvmxf_file_t* file, const uint8_t** uid_out,
                                             zorvmxf_byte_range_t* set_out, int64_t index);
/* Chooses the generation that later look-ups read; OK or RANGE. */
int32_t zorvmxf_set_active_generation_index(zorvmxf_file_t* file, int32_t index);
/* The index-th descriptive set of a strong-reference batch; value_out is a view. OK or NOT_FOUND. */
int32_t zorvmxf_find_dm_by_index(zorvmxf_file_t* file, const zorvmxf_byte_range_t* batch,
                                 zorvmxf_byte_range_t* value_out, uint8_t* ber_out, int64_t index);
/* Reads every identification set into records (room for 10); OK or a negative code. */
int32_t zorvmxf_read_identification_set_list(zorvmxf_file_t* file, zorvmxf_identification_t* records);
/* Reads every identification set into records (room for 10); OK or a negative code. */
int32_t zorvmxf_identifications_get(zorvmxf_file_t* file, zorvmxf_identification_t* records);
/* Fills list_out with the file's identification sets; OK or a negative code. */
int32_t zorvmxf_identification_list_get(zorvmxf_file_t* file, void* ignored,
                                        zorvmxf_identification_list_t* list_out);
/* Deprecated: the index-th identification, cached in and owned by the handle. */
int32_t zorvmxf_identification_set_get(zorvmxf_file_t* file, uint32_t index,
                                       zorvmxf_identification_t** record_out);
/* Works out which metadata variant the file's header uses; OK or a negative code. */
int32_t zorvmxf_detect_metadata_variant(zorvmxf_file_t* file);
/* Rewrites a set's dynamic local tags to the library's own through primer; OK or INVALID. */
int32_t zorvmxf_remap_local_tags(zorvmxf_file_t* file, zorvmxf_byte_range_t* range, const uint8_t* primer,
                                 uint32_t length_size);

/* -----------------------------------------------------------------------------------------------------------
 * CRC-32C
 * -------------------------------------------------------------------------------------------------------- */
/* Chooses the hardware or table CRC-32C once; later calls do nothing. */
void zorvmxf_crc32c_init(void);
/* CRC-32C of buffer continued from crc (hardware when available). */
uint32_t zorvmxf_crc32c(uint32_t crc, const void* buffer, size_t length);
/* CRC-32C of buffer continued from crc, by table. */
uint32_t zorvmxf_crc32c_sw(uint32_t crc, const void* buffer, size_t length);
/* Fills the operator table that appends length zero bytes to a CRC. */
void crc32c_zeros(uint32_t table[4][256], size_t length);
/* Builds the CRC-32C tables; called by zorvmxf_crc32c_init. */
void generate_table(void);
/* Bitwise CRC-32C of buffer; the reference the fast forms are checked against. */
uint32_t zorvmxf_crc32c_ref(const void* buffer, size_t length);
/* Checks a frame's stored CRC; OK (also without one), CRC_MISMATCH, NOT_AVAILABLE, PARAM. */
int32_t zorvmxf_perform_crc_check(void* ignored, int32_t essence_type, const uint8_t* frame_header,
                                  const uint8_t* data, uint64_t length, uint64_t frame_number);

/* -----------------------------------------------------------------------------------------------------------
 * Utilities
 * -------------------------------------------------------------------------------------------------------- */
/* Packed timecode of frame at rate (frames per 1000 s), with drop-frame counting when asked. */
uint32_t zorvmxf_tc_from_frames(uint32_t rate_x1000, uint8_t drop_frame, uint32_t frame);
/* The rate code of a content-package system item for rate, 0 when it has none. */
uint8_t zorvmxf_get_st0326_rate(const zorvmxf_rational* rate);
/* Greatest common divisor (a when b is 0). */
uint32_t zorvmxf_gcd(uint32_t a, uint32_t b);
/* Writes the 8-byte MXF timestamp of a UTC Unix time. */
void zorvmxf_unixtime_to_timestamp(uint8_t* timestamp_out, int64_t seconds);
/* Writes a fresh random UUID. */
void zorvmxf_get_uuid_linux(uint8_t* uuid_out);
/* Copies 16 label bytes. */
void zorvmxf_ul_copy(uint8_t* destination, const uint8_t* source);
/* True when the 16 bytes are equal. */
bool zorvmxf_ul_identity_check(const uint8_t* a, const uint8_t* b);
const char* zorvmxf_ul_pretty_format(const uint8_t* label);
/* Empties the string. */
void zorvmxf_utf16_string_clear(zorvmxf_utf16_string_t* string);
/* Converts ASCII text to big-endian UTF-16; OK, INVALID for non-ASCII, NO_SPACE. */
int32_t zorvmxf_cstr_ascii_to_utf16(const char* text, zorvmxf_utf16_string_t* string_out);
/* Converts big-endian UTF-16 to terminated ASCII; OK, INVALID, NO_SPACE. */
int32_t zorvmxf_utf16_to_cstr_ascii(const zorvmxf_utf16_string_t* string, char* buffer, size_t size);
/* OK when both strings are equal, NOT_FOUND when not, PARAM. */
int32_t zorvmxf_utf16_strcmp(const zorvmxf_utf16_string_t* a, const zorvmxf_utf16_string_t* b);
/* Pushes a copy of entry on the handle's write stack; OK or NO_SPACE when full. */
int32_t zorvmxf_write_stack_push(zorvmxf_file_t* file, const zorvmxf_write_stack_entry_t* entry);
/* Pops the top entry into entry_out; OK or NOT_AVAILABLE when empty. */
int32_t zorvmxf_write_stack_pop(zorvmxf_file_t* file, zorvmxf_write_stack_entry_t* entry_out);
/* Writes the top entry's set at out; bytes written, 0 for an empty stack, or a negative code. */
int64_t zorvmxf_write_stack_process(zorvmxf_file_t* file, zorvmxf_byte_range_t* out);
/* Sets the descriptor's component depth from its coding label. */
int32_t zorvmxf_component_depth_from_picture_essence_coding(zorvmxf_picture_essence_descriptor_t* descriptor);
/* Escapes text as a JSON string into out; its length, or PARAM or NO_SPACE. */
int32_t zorvmxf_str_to_json(char* out, const char* text, size_t capacity);
/* Unescapes a JSON string into out; its length, or PARAM, NO_SPACE or INVALID. */
int32_t zorvmxf_json_to_str(char* out, const char* text, size_t capacity);
/* Base64 of count bytes into out, length in *out_count; OK or PARAM. */
int32_t zorvmxf_encode_base64(const unsigned char* bytes, int count, char* out, int* out_count);
/* Bytes of count base64 characters into out, length in *out_count; OK or PARAM. */
int32_t zorvmxf_decode_base64(const unsigned char* text, int count, void* out, int* out_count);
/* Rounds *position down to alignment; *remainder gets the bytes dropped. */
void zorvmxf_align_offset64(uint64_t* position, uint32_t alignment, uint32_t* remainder);
/* Rounds *position down to alignment; *remainder gets the bytes dropped. */
void zorvmxf_align_offset32(uint32_t* position, uint32_t alignment, uint32_t* remainder);
/* Grows *size to a multiple of alignment, leaving room for least_gap (a fill item). */
void zorvmxf_align_size32(uint32_t* size, uint32_t alignment, uint32_t least_gap);
/* Grows *size to a multiple of alignment, leaving room for least_gap (a fill item). */
void zorvmxf_align_size64(uint64_t* size, uint32_t alignment, uint32_t least_gap);

/* -----------------------------------------------------------------------------------------------------------
 * Opening, index tables, file queries, frame data (reading)
 * -------------------------------------------------------------------------------------------------------- */
zorvmxf_file_t* zorvmxf_open(int32_t open_flags, int32_t* result, zorvmxf_callbacks_t callbacks);
/* Closes a handle from zorvmxf_open or zorvmxf_stream_init and frees what it holds; NULL is ignored. */
void zorvmxf_close(zorvmxf_file_t* file);
/* Points *out at the picture descriptor, owned by the handle until it is closed. */
int32_t zorvmxf_picture_essence_descriptor_get(zorvmxf_file_t* file,
                                               zorvmxf_picture_essence_descriptor_t** out);
/* Number of sound streams. */
int32_t zorvmxf_number_of_audio_streams_get(zorvmxf_file_t* file, uint32_t* count_out);
/* Points *out at one stream's sound descriptor, owned by the handle; RANGE past the last. */
int32_t zorvmxf_aes3_sound_essence_descriptor_get(zorvmxf_file_t* file, uint32_t stream_index,
                                                  zorvmxf_aes3_sound_essence_descriptor_t** out);
/* Channels one sound stream's elements interleave (1 in the maker's files); RANGE past the last stream. */
int32_t zorvmxf_number_of_audio_channels_get(zorvmxf_file_t* file, uint32_t stream_index,
                                             uint32_t* count_out);
/* The essence tracks of the file package that the reading calls do not serve, by kind. */
int32_t zorvmxf_unread_tracks_get(zorvmxf_file_t* file, zorvmxf_unread_tracks_t* out);
/* Number of data streams. */
int32_t zorvmxf_number_of_data_streams_get(zorvmxf_file_t* file, uint32_t* count_out);
/* Points *out at one stream's data descriptor, owned by the handle; RANGE past the last. */
int32_t zorvmxf_data_essence_descriptor_get(zorvmxf_file_t* file, uint32_t stream_index,
                                            zorvmxf_data_essence_descriptor_t** out);
/* Points *out at the timecode descriptor, owned by the handle until it is closed. */
int32_t zorvmxf_timecode_descriptor_get(zorvmxf_file_t* file, zorvmxf_timecode_descriptor_t** out);
/* Points *out at the descriptive metadata read at open, owned by the handle. */
int32_t zorvmxf_descriptive_metadata_get(zorvmxf_file_t* file, zorvmxf_descriptive_metadata_t** out);
/* Points *out at the clip XML metadata, owned by the handle; NOT_AVAILABLE when the file has none. */
int32_t zorvmxf_clip_xml_metadata_get(zorvmxf_file_t* file, zorvmxf_clip_xml_metadata_t** out);
/* The static and dynamic metadata variants of the file. */
int32_t zorvmxf_metadata_variants_get(zorvmxf_file_t* file, uint32_t* static_out, uint32_t* dynamic_out);
/* Copies the file's per-frame sample-count sequence into out. */
int32_t zorvmxf_audio_sample_sequence_get(zorvmxf_file_t* file, zorvmxf_audio_sample_sequence_t* out);
/* Number of frames; NOT_AVAILABLE (and 0) while the file needs recovery. For a finished file it is the number
   of packages its index places, whatever its header metadata says of the clip's length. */
int32_t zorvmxf_get_duration(zorvmxf_file_t* file, uint64_t* frames_out);
/* The clip's length as its header metadata states it, held against zorvmxf_get_duration's count (*indexed_out
   1 where that count is what the index places): the duration of the timecode component the header's length is
   read from where it differs, else the first length another track of the material package or of a file
   package holding the essence states in the picture's edit rate (its sequence's or component's) where one
   differs, else the count itself. A recovered file's header states nothing: the count. NOT_AVAILABLE while
   the file needs recovery. */
int32_t zorvmxf_get_header_duration(zorvmxf_file_t* file, uint64_t* frames_out, uint8_t* indexed_out);
/* Samples per channel in frame; RANGE past the last frame. */
int32_t zorvmxf_get_audio_samples(zorvmxf_file_t* file, uint64_t frame, uint32_t* samples_out);
/* Fills the sample-count sequence for a sound rate and edit rate; OK, PARAM or INVALID. */
int32_t zorvmxf_setup_audio_sample_sequence(zorvmxf_audio_sample_sequence_t* sequence_out,
                                            const zorvmxf_rational* audio_sampling_rate,
                                            const zorvmxf_rational* edit_rate);
/* Byte offset of a channel's samples in a sound element (0 for a bad sequence). */
uint32_t zorvmxf_audio_channel_offset(const zorvmxf_audio_sample_sequence_t* sequence,
                                      uint32_t bits_per_sample, uint32_t alignment);
/* Size of one content package for constant-size files; NOT_AVAILABLE for variable size. */
int32_t zorvmxf_edit_unit_size(zorvmxf_file_t* file, uint64_t* size_out);
/* Sizes of the content-package items for this file. */
int32_t zorvmxf_cp_sizes(zorvmxf_file_t* file, zorvmxf_cp_sizes_t* sizes_out);
/* Number of identification sets. */
int32_t zorvmxf_get_number_of_identifications(zorvmxf_file_t* file, uint32_t* count);
/* Copies up to capacity primer labels the key table does not hold; *count gets all. */
int32_t zorvmxf_unknown_primer_pack_entries(zorvmxf_file_t* file, uint8_t (*uls)[16], uint32_t capacity,
                                            uint32_t* count);

/* File offset of the content package of frame; RANGE past the last frame. */
int32_t zorvmxf_get_cp_offset(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset_out);
/* Length of the content package of frame; RANGE past the last frame. */
int32_t zorvmxf_get_cp_length(zorvmxf_file_t* file, uint64_t frame, uint32_t* length_out);
/* Whether frame's content package holds the clip's items whole where the index places it: its system item,
   then the picture, sound and data elements with the clip's keys, each within the package. OK; CP_INCOMPLETE
   when it does not (a package a bad block took); READ; NOT_AVAILABLE while the file needs recovery. */
int32_t zorvmxf_check_cp(zorvmxf_file_t* file, uint64_t frame);
/* Splits the package the caller read into data into item views (no copies); CP_INCOMPLETE if short. */
int32_t zorvmxf_get_cp_data(zorvmxf_file_t* file, uint64_t frame, zorvmxf_cp_data_t* data);
/* Offset of the picture payload inside frame's package. */
int32_t zorvmxf_get_video_relative_offset(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset_out);
/* Offset of a sound channel's payload inside frame's package. */
int32_t zorvmxf_get_audio_relative_offset(zorvmxf_file_t* file, uint64_t frame, uint32_t channel,
                                          uint64_t* offset_out);
/* File offset and length of frame's picture payload. */
int32_t zorvmxf_get_video_frame_span(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset_out,
                                     uint64_t* length_out);
/* File offset and length of a sound channel's payload in frame. */
int32_t zorvmxf_get_audio_frame_span(zorvmxf_file_t* file, uint64_t frame, uint32_t channel,
                                     uint64_t* offset_out, uint64_t* length_out);
/* PTP time of a package's system item; *present_out 0 when it carries none. */
int32_t zorvmxf_read_ptp_timestamp(zorvmxf_file_t* file, const zorvmxf_byte_range_t* package,
                                   uint8_t* present_out, uint32_t* seconds_out, uint32_t* nanoseconds_out);
/* Offset and length of the frame metadata inside frame's package; length 0 when the package has none (a
   package of another writer that opens with its picture). */
int32_t zorvmxf_get_cp_metadata_offset(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset_out,
                                       uint64_t* length_out);
/* Decodes a frame-metadata item into state; OK or a negative code. */
int32_t zorvmxf_dyn_metadata(zorvmxf_file_t* file, const zorvmxf_byte_range_t* buffer,
                             zorvmxf_camera_system_state_t* state);
/* Decodes the frame metadata of a split package into state. */
int32_t zorvmxf_get_cp_dyn_metadata(zorvmxf_file_t* file, const zorvmxf_cp_data_t* data,
                                    zorvmxf_camera_system_state_t* state);
/* Reads frame through the read callback and decodes its frame metadata into state. */
int32_t zorvmxf_get_frame_dyn_metadata(zorvmxf_file_t* file, uint64_t frame,
                                       zorvmxf_camera_system_state_t* state);
/* Marks every item of state as absent, the frame capture's values included (capture.absent). */
int32_t zorvmxf_camera_system_state_invalidate(zorvmxf_camera_system_state_t* state);

/* Picture and sound essence type codes of the file. */
int32_t zorvmxf_get_essence_types(zorvmxf_file_t* file, int32_t* picture_type, int32_t* sound_type);
/* The file layout code (operational pattern and wrapping). */
int32_t zorvmxf_get_file_layout(zorvmxf_file_t* file, int32_t* layout);
/* Edit rate, frame layout and drop-frame flag of the picture track. */
int32_t zorvmxf_get_framerate(zorvmxf_file_t* file, zorvmxf_rational* edit_rate, int32_t* frame_layout,
                              int32_t* drop_frame);
/* Start timecode in frames. */
int32_t zorvmxf_get_start_timecode(zorvmxf_file_t* file, uint64_t* frames_out);
/* Copies the clip's 32-byte UMID. */
int32_t zorvmxf_get_clip_umid(zorvmxf_file_t* file, uint8_t* umid_out);
/* Modification time of the file, as a packed timestamp. */
int32_t zorvmxf_get_last_modified_time(zorvmxf_file_t* file, uint64_t* timestamp_out);
/* Creation time of the file, as a packed timestamp. */
int32_t zorvmxf_get_creation_date(zorvmxf_file_t* file, uint64_t* timestamp_out);

/* Streaming parser. */
zorvmxf_file_t* zorvmxf_stream_init(int32_t open_flags, int32_t* result, zorvmxf_callbacks_t callbacks);
/* Parses the next length bytes; packages go to the package callback. Bytes skipped, 0, or a negative code. */
int32_t zorvmxf_stream_feed(zorvmxf_file_t* stream, zorvmxf_media_buffer_t* buffer, uint32_t length);

/* Recovery of unfinished files. */
/* Scans an unfinished file and fills record with what recovery would write; OK or a negative code. */
int32_t zorvmxf_attempt_recovery(zorvmxf_file_t* file, zorvmxf_recovery_info_t* record);
/* Takes a recovery record's layout into the handle so the file can be read. */
int32_t zorvmxf_apply_recovery(zorvmxf_file_t* file, const zorvmxf_recovery_info_t* record);
/* Limits a recovered clip to frame_count frames; RANGE beyond what was found. */
int32_t zorvmxf_recovery_truncate_clip(zorvmxf_file_t* file, uint64_t frame_count);
/* Writes the missing index, footer and header updates through the write callback. */
int32_t zorvmxf_recover_finalize_clip(zorvmxf_file_t* file, uint64_t* file_size_out);

/* Packages and tracks. */
/* Reads the source clip with this UID into out; NOT_FOUND when missing. */
int32_t zorvmxf_get_source_clip(zorvmxf_file_t* file, const uint8_t* component_uid,
                                zorvmxf_source_clip_t* out);
/* Reads the sequence with this UID into out; NOT_FOUND when missing. */
int32_t zorvmxf_get_sequence(zorvmxf_file_t* file, const uint8_t* sequence_uid, zorvmxf_sequence_t* out);
/* Reads the track with this UID into out; NOT_FOUND when missing. */
int32_t zorvmxf_get_track(zorvmxf_file_t* file, const uint8_t* track_uid, zorvmxf_track_t* out);
/* Reads the tracks of the source and material packages; FILE_MODE on a writing handle. */
int32_t zorvmxf_get_tracks(zorvmxf_file_t* file, zorvmxf_package_tracks_t* source_package,
                           zorvmxf_package_tracks_t* material_package, int32_t unused);

/* Descriptive-set JSON payloads. */
/* As zorvmxf_cstr_ascii_to_utf16. */
int32_t zorvmxf_metadata_convert_cstr_to_utf16(const char* text, zorvmxf_utf16_string_t* string_out);
/* As zorvmxf_utf16_to_cstr_ascii. */
int32_t zorvmxf_metadata_convert_utf16_to_cstr(const zorvmxf_utf16_string_t* string, char* buffer,
                                               size_t capacity);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_dev_info_to_json(const zorvmxf_camera_device_info_t* record, char* buffer,
                                                  size_t size);
/* Fills record from length bytes of JSON; OK, PARAM or INVALID. */
int32_t zorvmxf_metadata_convert_dev_info_from_json(zorvmxf_camera_device_info_t* record, const char* json,
                                                    size_t length);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_lensdata_to_json(const zorvmxf_lens_data_t* record, char* buffer,
                                                  size_t size);
/* Fills record from length bytes of JSON; OK, PARAM or INVALID. */
int32_t zorvmxf_metadata_convert_lensdata_from_json(zorvmxf_lens_data_t* record, const char* json,
                                                    size_t length);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_lensconverter_to_json(const zorvmxf_lens_converter_t* record, char* buffer,
                                                       size_t size);
/* Fills record from length bytes of JSON; OK, PARAM or INVALID. */
int32_t zorvmxf_metadata_convert_lensconverter_from_json(zorvmxf_lens_converter_t* record, const char* json,
                                                         size_t length);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_rec_slate_to_json(const zorvmxf_rec_slate_t* record, char* buffer,
                                                   size_t size);
/* Fills record from length bytes of JSON; OK, PARAM or INVALID. */
int32_t zorvmxf_metadata_convert_rec_slate_from_json(zorvmxf_rec_slate_t* record, const char* json,
                                                     size_t length);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_rec_medium_to_json(const zorvmxf_rec_medium_t* record, char* buffer,
                                                    size_t size);
/* Fills record from length bytes of JSON; OK, PARAM or INVALID. */
int32_t zorvmxf_metadata_convert_rec_medium_from_json(zorvmxf_rec_medium_t* record, const char* json,
                                                      size_t length);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_look_video_param_to_json(const zorvmxf_look_video_param_t* record,
                                                          char* buffer, size_t size);
/* Fills record from length bytes of JSON; OK, PARAM or INVALID. */
int32_t zorvmxf_metadata_convert_look_video_param_from_json(zorvmxf_look_video_param_t* record,
                                                            const char* json, size_t length);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_ancillary_device_to_json(const zorvmxf_ancillary_device_t* record,
                                                          char* buffer, size_t size);
/* Fills record from length bytes of JSON; OK, PARAM or INVALID. */
int32_t zorvmxf_metadata_convert_ancillary_device_from_json(zorvmxf_ancillary_device_t* record,
                                                            const char* json, size_t length);
/* JSON text of record into buffer (size bytes); its length, or a negative code. */
int32_t zorvmxf_metadata_convert_lut_design_data_to_json(const zorvmxf_lut_design_data_t* record,
                                                         char* buffer, size_t size);
/* Fills record from JSON, allocating its tables; free with ..._from_json_free. OK, PARAM, INVALID. */
int32_t zorvmxf_metadata_convert_lut_design_data_from_json(zorvmxf_lut_design_data_t* record,
                                                           const char* json, size_t length);
/* Frees what zorvmxf_metadata_convert_lut_design_data_from_json allocated in record. */
void zorvmxf_metadata_convert_lut_design_data_from_json_free(zorvmxf_lut_design_data_t* record);
/* JSON text of count frame lines into buffer; its length, or a negative code. */
int32_t zorvmxf_metadata_convert_frameline_to_json(const char* file_name,
                                                   const zorvmxf_frameline_rect_t* const* rects,
                                                   uint32_t count, char* buffer, size_t size);
/* Frame lines of a JSON text into rects (up to capacity); OK or a negative code. */
int32_t zorvmxf_metadata_convert_frameline_from_json(char* file_name, size_t file_name_capacity,
                                                     zorvmxf_frameline_rect_t* const* rects,
                                                     uint32_t capacity, uint32_t* count_out, const char* json,
                                                     size_t length);

/* -----------------------------------------------------------------------------------------------------------
 * Writing: builder, file creation, frames, finalisation
 * -------------------------------------------------------------------------------------------------------- */
zorvmxf_builder_t* zorvmxf_builder_create(void);
/* Frees a builder and its settings; NULL is ignored. */
void zorvmxf_builder_destroy(zorvmxf_builder_t* builder);
/* Sets the I/O callbacks files created from the builder will use; write and uuid are required. */
int32_t zorvmxfb_callbacks(zorvmxf_builder_t* builder, zorvmxf_callbacks_t callbacks);
/* Sets KAG, alignment and picture alignment constraints; INVALID for a bad combination. */
int32_t zorvmxfb_constraints_alignments_set(zorvmxf_builder_t* builder,
                                            const zorvmxf_constraints_t* constraints);
/* Sets the file layout code; NOT_SUPPORTED for a layout the writer cannot produce. */
int32_t zorvmxfb_file_layout(zorvmxf_builder_t* builder, uint32_t layout);
/* Frames per body partition (0: one partition). */
int32_t zorvmxfb_set_partition_duration(zorvmxf_builder_t* builder, uint32_t duration);
/* Number of sound streams and of hardware streams (at least as many); INVALID or RANGE. */
int32_t zorvmxfb_number_of_audio_streams_set(zorvmxf_builder_t* builder, uint32_t streams,
                                             uint32_t hw_streams);
/* Copies one stream's sound descriptor into the builder; RANGE past the set count. */
int32_t zorvmxfb_aes3_sound_essence_descriptor_set(zorvmxf_builder_t* builder, uint32_t stream_index,
                                                   const zorvmxf_aes3_sound_essence_descriptor_t* descriptor);
/* Number of data streams; RANGE above the maximum. */
int32_t zorvmxfb_number_of_data_streams_set(zorvmxf_builder_t* builder, uint32_t count);
/* Copies one stream's data descriptor into the builder; RANGE past the set count. */
int32_t zorvmxfb_data_essence_descriptor_set(zorvmxf_builder_t* builder, uint32_t stream_index,
                                             const zorvmxf_data_essence_descriptor_t* descriptor);
/* Variable-size picture essence with its bit rate. */
int32_t zorvmxfb_vbe_data_set(zorvmxf_builder_t* builder, uint64_t bit_rate, int32_t constant_size);
/* Constant-size picture essence of size bytes. */
int32_t zorvmxfb_cbe_image_size_set(zorvmxf_builder_t* builder, uint64_t size);
/* The label of the frame-metadata item (a static record, not copied). */
int32_t zorvmxfb_metadata_dynamic_md_udam_label_set(zorvmxf_builder_t* builder,
                                                    const zorvmxf_match_key_t* key);
/* Whether frame metadata writes distinguished (absent) values. */
int32_t zorvmxfb_metadata_distinguished_values_flag_set(zorvmxf_builder_t* builder, int32_t on);
/* Copies earlier identification sets to write before the file's own. */
int32_t zorvmxfb_adopt_identification_list(zorvmxf_builder_t* builder,
                                           const zorvmxf_identification_list_t* list);
/* Copies the metadata history of an open source file; the source stays the caller's. */
int32_t zorvmxfb_adopt_metadata_history(zorvmxf_builder_t* builder, zorvmxf_file_t* source_file);
/* Fixes the essence configuration and works out the package layout. */
int32_t zorvmxfb_essence_configuration_done_trigger(zorvmxf_builder_t* builder);
/* OK when the builder holds all a file needs; NOT_INITIALIZED naming what is missing. */
int32_t zorvmxfb_check_prerequisites(zorvmxf_builder_t* builder);
/* Works out the content-package layout from the settings. */
int32_t zorvmxfb_cp_data_calculate(zorvmxf_builder_t* builder);
/* Sizes of the content-package items the builder will write. */
int32_t zorvmxfb_cp_sizes(zorvmxf_builder_t* builder, zorvmxf_cp_sizes_t* sizes);
/* Estimated bytes per frame (package plus index share). */
int32_t zorvmxfb_estimate_frame_size(zorvmxf_builder_t* builder, uint64_t* size_out);
/* Frames that still fit in bytes of free space. */
int32_t zorvmxfb_get_remaining_frames(zorvmxf_builder_t* builder, uint64_t bytes, uint64_t* frames_out);
/* Static and dynamic metadata variants to write; NOT_SUPPORTED for unknown ones. */
int32_t zorvmxfb_metadata_variants_set(zorvmxf_builder_t* builder, uint32_t static_variant,
                                       uint32_t dynamic_variant);
/* Copies the picture descriptor into the builder after checking it. */
int32_t zorvmxfb_picture_essence_descriptor_set(zorvmxf_builder_t* builder,
                                                const zorvmxf_picture_essence_descriptor_t* descriptor);
/* OK when the picture descriptor is consistent; INVALID naming the fault. */
int32_t
zorvmxfb_picture_essence_descriptor_consistency_check(zorvmxf_builder_t* builder,
                                                      const zorvmxf_picture_essence_descriptor_t* descriptor);
/* Copies the timecode descriptor into the builder after checking it. */
int32_t zorvmxfb_timecode_descriptor_set(zorvmxf_builder_t* builder,
                                         const zorvmxf_timecode_descriptor_t* descriptor);
/* OK when the timecode descriptor is consistent; INVALID naming the fault. */
int32_t zorvmxfb_timecode_descriptor_consistency_check(zorvmxf_builder_t* builder,
                                                       const zorvmxf_timecode_descriptor_t* descriptor);
/* Copies the file's own identification set into the builder. */
int32_t zorvmxfb_identification_set_set(zorvmxf_builder_t* builder,
                                        const zorvmxf_identification_t* identification);
/* Whether packages carry a PTP timestamp in their system item. */
int32_t zorvmxfb_ptp_timestamp_set_flag(zorvmxf_builder_t* builder, uint32_t flag);
/* Copies descriptive metadata into the builder for the header. */
int32_t zorvmxfb_descriptive_metadata_set(zorvmxf_builder_t* builder,
                                          const zorvmxf_descriptive_metadata_t* list);
/* Copies descriptive metadata into a created file before its header is written. */
int32_t zorvmxf_descriptive_metadata_set(zorvmxf_file_t* file, const zorvmxf_descriptive_metadata_t* list);
/* Frame metadata the builder writes into the next package. */
int32_t zorvmxfb_put_frame_metadata(zorvmxf_builder_t* builder, const zorvmxf_camera_system_state_t* state);
/* PTP time the builder writes into the next package. */
int32_t zorvmxfb_put_ptp_timestamp(zorvmxf_builder_t* builder, uint32_t first, uint32_t second);
/* Writes the package's keys and headers around the payloads in frame's buffer. */
int32_t zorvmxfb_add_cp_structures(zorvmxf_builder_t* builder, zorvmxf_cp_data_t* frame,
                                   uint32_t samples_per_channel);

zorvmxf_file_t* zorvmxf_file_create(zorvmxf_builder_t* builder, const uint8_t* umid, int32_t* result);
zorvmxf_file_t* zorvmxf_stream_create(zorvmxf_builder_t* builder, const uint8_t* umid, int32_t* result);
/* Streaming metadata of a stream handle; FILE_MODE on a file handle. */
int32_t zorvmxf_set_streaming_md(zorvmxf_file_t* file, const zorvmxf_streaming_md_t* record);
/* Creation timestamp to write (8 bytes); INVALID after the clip has started. */
int32_t zorvmxf_creation_time(zorvmxf_file_t* file, const uint8_t* timestamp);
/* Modification timestamp to write (8 bytes). */
int32_t zorvmxf_modification_time(zorvmxf_file_t* file, const uint8_t* timestamp);
/* Writes the header partition and starts the clip at this timecode; INVALID when already started. */
int32_t zorvmxf_start_clip(zorvmxf_file_t* file, uint64_t start_timecode_frames);
/* Frame metadata for the next frame; the state is copied. */
int32_t zorvmxf_put_frame_metadata(zorvmxf_file_t* file, const zorvmxf_camera_system_state_t* state);
/* PTP time for the next frame. */
int32_t zorvmxf_put_ptp_timestamp(zorvmxf_file_t* file, uint32_t first, uint32_t second);
/* Writes the package's keys and headers around the payloads in frame's buffer. */
int32_t zorvmxf_add_cp_structures(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame,
                                  uint32_t samples_per_channel);
/* Writes one package through the write callback and indexes it; *file_offset_out gets its offset. */
int32_t zorvmxf_add_frame(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame, uint64_t* file_offset_out,
                          void* unused);
/* Frames that still fit in bytes of free space, counting index and footer. */
int32_t zorvmxf_get_remaining_frames(zorvmxf_file_t* file, uint64_t bytes, uint64_t* frames_out);
/* Frees the buffer the write callback was handed with token; INVALID for an unknown token. */
int32_t zorvmxf_notify_write_done(zorvmxf_file_t* file, void* token);
/* Writes the last index, footer and header updates; *file_size_out gets the size. Release after. */
int32_t zorvmxf_finalize_clip(zorvmxf_file_t* file, uint64_t* file_size_out);
/* Clip XML metadata to write with the footer; copied. */
int32_t zorvmxf_clip_xml_metadata_set(zorvmxf_file_t* file, const zorvmxf_clip_xml_metadata_t* xml);
/* Writes the 12-byte SMPTE UMID prefix at umid; OK or PARAM. */
int32_t zorvmxf_fill_umid_smpte_header(uint8_t* umid);

/* -----------------------------------------------------------------------------------------------------------
 * Declarations added by the reading and writing code (keep below this line)
 * -------------------------------------------------------------------------------------------------------- */

/* Reading (mxfread): members of the descriptor, content-package, index and timecode records. */
#include "zorvmxf/zorvmxf_records.h"

#ifdef __cplusplus
}
#endif

#endif /* ZORVMXF_ZORVMXF_H */
