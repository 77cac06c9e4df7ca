// Content-package template (system item), the static metadata blocks and the per-frame metadata block.
//
// The template lives in the content-package buffer record (zorvmxf_cpbuffers_t) shared by a builder and the
// files made from it:
//   buffer[0 .. header_length)                         the system item, copied to offset 0 of every package;
//   buffer[header_length .. header_length + data_len)  the prepared per-frame data item (dynamic variant 3).
// The record's `used` holds the header length and `reserved` the data item length once a template is built;
// `size` is the capacity of `buffer`.
//
// Per-frame fields of the system item are written by the frame writer at the offsets recorded in
// zw_cp_template (all byte offsets from the start of the template, i.e. of the package).
#pragma once

#include "LibraryFrame.h"
#include "WriteConfig.h"

#include <cstdint>

struct zorvmxf_write_state;

// The template reads the content-package flags of WriteConfig.h (zw_cp_flag): align_picture_payload (the
// system item plus the picture KLV header end on the alignment), timecode (the user date/time stamp holds an
// SMPTE 12M timecode), items_aligned (align to alignment_size, else the KLV grid), sound_or_data (the system
// item's label is the generic multiple-mappings label), extended_umid (64-byte package UMID item); and
// one more bit: without align_picture_payload, no system item is built.
constexpr uint32_t kZwCpFlagNoSystemItem = 0x04;

// What the template is built from (taken from the writer's configuration, see
// zw_cp_template_params_from_state, or filled directly).
struct zw_cp_template_params {
    uint32_t flags;                   // zw_cp_flag bits and kZwCpFlagNoSystemItem
    uint32_t klv_alignment;           // KLV alignment grid (item alignment)
    uint32_t essence_alignment;       // alignment_size
    uint32_t picture_start_alignment; // 0 or 1: none
    uint32_t video_hdr;               // picture item KLV header length (needed with align_picture_not_klv)
    uint32_t sound_streams;
    uint32_t data_streams;
    zorvmxf_rational edit_rate;
    const uint8_t* essence_container_label; // 16 bytes, or null (only needed without multiple_mappings)
    uint32_t dynamic_variant;               // 3: per-frame sets in an 8,192-byte data item
    uint32_t legacy_dynamic_length;         // 256 with static variant 1, else 0
    uint32_t lens_unit_size;                // RDD 18 lens unit metadata bytes (0 unless configured)
    uint32_t camera_unit_size;              // RDD 18 camera unit metadata bytes (0 unless configured)
    uint8_t ptp;                            // PTP timestamp item in the package metadata set
    const uint8_t* data_element_key;        // 16 bytes: the file's data essence element key, or null
    const uint8_t* data_stream_id; // 16 bytes: Linked Data Stream ID of the first data stream, or null
};

struct zw_cp_template {
    // Outputs of zorvmxf_create_cp_template; offsets from the start of the template (0 = not in the
    // template).
    uint8_t made;               // a template is in the buffer record
    uint32_t header_length;     // H: the system item's length
    uint32_t data_item_length;  // 8,192 with dynamic variant 3, else 0
    uint32_t continuity_offset; // 2 bytes, big-endian frame count
    uint32_t timecode_offset;   // 8 bytes of the user date/time stamp after its 0x81 byte
    uint32_t umid_offset;       // package UMID value
    uint32_t umid_length;       // 32, or 64 with extended_umid
    uint32_t ptp_offset;        // 16-byte PTP value (first/second go to bytes 2..5 and 6..9)
    uint32_t legacy_offset;     // legacy dynamic metadata value (legacy_length bytes)
    uint32_t legacy_length;
    uint32_t lens_unit_offset;   // RDD 18 lens unit data area
    uint32_t camera_unit_offset; // RDD 18 camera unit data area
    uint32_t dynamic_variant;
    uint32_t data_streams;
    uint8_t data_element_key[16]; // as configured (byte 13 and 15 are set when writing)
    uint8_t data_stream_id[16];

    // PTP values for the next content package (zorvmxf_put_ptp_timestamp / zorvmxfb_put_ptp_timestamp).
    uint32_t ptp_first;
    uint32_t ptp_second;

    // XML document of static variant 2, kept in the file's static metadata buffer.
    uint8_t xml_present;
    uint32_t xml_length;
    uint32_t xml_offset; // from the start of the static metadata buffer

    // Legacy element table of the written header: per element type 0 to 7 the value size and the file
    // offset of its value (0/0 = not written).
    uint32_t legacy_element_size[8];
    uint64_t legacy_element_offset[8];
};

// Inputs of the ZORVRAW legacy static block (static variant 1).
struct zw_legacy_static_source {
    const zorvmxf_picture_essence_descriptor_t* picture; // with clip and texture sub-descriptors
    const zorvmxf_descriptive_metadata_t* descriptive;   // may be null
    const uint8_t* generation_uid;                       // 16 bytes: the file's This Generation UID
    const uint8_t* primer;                               // value of the file's current primer pack
    uint8_t* scratch;                                    // free room for converted LUT items
    uint64_t scratch_size;
};

// One adopted earlier generation (the record table of the metadata history block).
struct zw_old_generation {
    const uint8_t* metadata; // stored maker metadata set value (2-byte tag, 4-byte BER length, value items)
    uint32_t length;         // 0: nothing to write
};

// ---- Content-package template ----------------------------------------------------------------------------
// Length of the system item: the base (132 bytes, 164 with extended_umid) aligned to `alignment` (the
// item alignment) with at least 20 bytes of fill; with align_picture_payload the system item plus the picture
// KLV header (`video_hdr`) end on the larger of `alignment` and `picture_start_alignment`, so that the
// picture payload starts on it. 0 when no length can be given (logged): align_picture_payload without
// `video_hdr`, or an alignment that is not a multiple of the picture start alignment.
uint32_t zorvmxf_calculate_cp_header_length(uint32_t flags, uint32_t alignment,
                                            uint32_t picture_start_alignment, uint32_t video_hdr);
// Builds the template into `buffers` (allocating or, in static mode, using the preallocated area) and records
// the offsets in `tpl`. 0, ZORVMXF_ERR_PARAM, ZORVMXF_ERR_ALLOC or ZORVMXF_ERR_NO_SPACE.
int32_t zorvmxf_create_cp_template_params(const zw_cp_template_params* params, zorvmxf_cpbuffers_t* buffers,
                                          zw_cp_template* tpl);
// The same from a writer state's configuration (builder or file).
int32_t zorvmxf_create_cp_template(zorvmxf_write_state* state, zorvmxf_cpbuffers_t* buffers);
// Template inputs from a writer state's configuration.
zw_cp_template_params zw_cp_template_params_from_state(const zorvmxf_write_state* state);

// Start and length of the template (system item) and of the prepared data item; null/0 when not built.
inline const uint8_t* zw_cp_template_header(const zw_cp_template* tpl, const zorvmxf_cpbuffers_t* buffers) {
    return tpl && tpl->made && buffers ? buffers->buffer : nullptr;
}
inline const uint8_t* zw_cp_template_data_item(const zw_cp_template* tpl,
                                               const zorvmxf_cpbuffers_t* buffers) {
    return tpl && tpl->made && buffers && tpl->data_item_length ? buffers->buffer + tpl->header_length
                                                                : nullptr;
}

// ---- Per-frame metadata
// ------------------------------------------------------------------------------------ Encodes one frame's
// state into the prepared data item (dynamic variant 3) or the template's legacy block.
int32_t zorvmxf_put_frame_metadata_cp(const zw_cp_template* tpl, zorvmxf_cpbuffers_t* buffers,
                                      const zorvmxf_camera_system_state_t* state);
// Universal set items written at base + *at (at most `max` bytes from base), advancing *at: the item's UL, a
// 4-byte BER length and the value. Bytes written or a negative code (ZORVMXF_ERR_NO_SPACE when it does not
// fit).
int64_t zorvmxf_write_universal_set_item(uint8_t* base, uint64_t* at, uint64_t max,
                                         const zorvmxf_match_key_t* key, const void* value);
// An array item of `count` u32 values (count taken modulo 65,536); the key must be variable-length
// (ZORVMXF_ERR_INVALID).
int64_t zorvmxf_write_universal_set_array(uint8_t* base, uint64_t* at, uint64_t max,
                                          const zorvmxf_match_key_t* key, const uint32_t* values,
                                          uint32_t count);

// ---- Static metadata blocks of the header
// ------------------------------------------------------------------ All write at `out` (at most `room`
// bytes); `position` is the file offset of `out`, which decides the 4-byte alignment fills. They return the
// bytes written or a negative code.

// Element header of legacy element `type` (0 to 7) with `size` value bytes: alignment fill, tag, 4-byte
// length; records the element in tpl's legacy element table. Returns the bytes before the value.
int64_t zw_legacy_md_element_header_write(zw_cp_template* tpl, const uint8_t* primer, uint8_t* out,
                                          uint64_t room, uint64_t position, uint32_t type, uint32_t size);
int64_t zorvmxf_legacy_md_element_header_write(zorvmxf_file_t* file, uint8_t* out, uint64_t room,
                                               uint64_t position, uint32_t type, uint32_t size);

// Static variant 1: the ZORVRAW legacy colour processing set.
int64_t zw_static_md_zorvraw_legacy_write(zw_cp_template* tpl, const zw_legacy_static_source* source,
                                          uint8_t* out, uint64_t room, uint64_t position);
int64_t zorvmxf_static_md_zorvraw_legacy_write(zorvmxf_file_t* file, uint8_t* out, uint64_t room,
                                               uint64_t position);

// Static variant 2: the XML document set by zorvmxf_clip_xml_metadata_set (0 bytes without one).
int64_t zw_static_md_xdcam_write(const uint8_t* document, uint32_t length, uint8_t* out, uint64_t room);
int64_t zorvmxf_static_md_xdcam_write(zorvmxf_file_t* file, uint8_t* out, uint64_t room);

// Maker metadata of adopted earlier generations, one colour processing set per generation; `primer` is the
// value of the file's current primer pack (its batch header).
int64_t zw_write_old_generation_static_md(const zw_old_generation* generations, uint32_t count,
                                          const uint8_t* primer, uint8_t* out, uint64_t room,
                                          uint64_t position);
int64_t zorvmxf_write_old_generation_static_md(zorvmxf_file_t* file, uint8_t* out, uint64_t room,
                                               uint64_t position);
