// Running state of a writing file: write offset, granted reserve, partitions, pending index entries, busy
// buffers; and the calls of file creation, clip start and frame writing that the partition, finalisation and
// recovery code use.
//
// Buffers and tables that live in the handle itself (zorvmxf_file):
// - header buffer: file->header_metadata (file->header_metadata_size bytes); its write token is
//   &file->header_metadata;
// - scratch buffer (128 KiB): file->scratch, token &file->scratch;
// - footer buffer: file->finalisation, token &file->finalisation;
// - body partition tables: file->partition_offsets / file->partition_flags, file->partition_count body
//   partitions recorded of file->partition_capacity;
// - adopted metadata history: file->adopted_generations.
// Builder settings, labels and the content-package layout stay in zorvmxf_write_state::config
// (WriteConfig.h).
#pragma once

#include "LibraryFrame.h"
#include "PartitionWriter.h"

#include <cstdint>

// Bits of zw_file_state::mode.
namespace zw_mode {
constexpr uint32_t writing = 0x1;
constexpr uint32_t clip_started = 0x2;
constexpr uint32_t header_busy = 0x8;                 // header buffer is out with the caller
constexpr uint32_t header_release_after_write = 0x10; // the final header write: release on notification
constexpr uint32_t scratch_busy = 0x20;               // scratch buffer is out with the caller
constexpr uint32_t pure_linear = 0x40;                // constraint flag 2 or layout 5: offsets only grow
constexpr uint32_t index_entries = 0x80;              // per-frame index entries (variable-size index)
constexpr uint32_t streaming = 0x100;
constexpr uint32_t live_metadata = 0x200;
constexpr uint32_t multiple_wrappings = 0x400; // partition packs always list the multiple-wrappings label
constexpr uint32_t footer_alignment = 0x800;   // MPEG, ProRes and streaming files
constexpr uint32_t no_rip = 0x1000;            // streaming files have no random index pack
constexpr uint32_t extended_umid = 0x2000;     // builder flag 0x80
constexpr uint32_t creation_time_given = 0x4000;
constexpr uint32_t modification_time_given = 0x8000;
constexpr uint32_t distinguished_values =
    0x10000;                            // partitions holding header metadata get the incomplete status
constexpr uint32_t recovered = 0x20000; // the handle was recovered and is finalised in place
constexpr uint32_t header_busy_logged = 0x40000;  // "header buffer busy" was logged for this file
constexpr uint32_t scratch_busy_logged = 0x80000; // "scratch buffer busy" was logged for this file
constexpr uint32_t triad_pending = 0x100000;      // a segment's index partition is written, its triad is not
} // namespace zw_mode

// One frame's entry as kept until its segment is written.
struct zw_index_entry {
    int8_t temporal_offset;
    int8_t key_frame_offset;
    uint8_t flags;
    uint64_t stream_offset; // content-package bytes before this package (partition bytes not counted)
    uint32_t slice_offset;
};

// Live metadata of a streaming file (zorvmxf_set_streaming_md).
struct zorvmxf_streaming_md {
    uint32_t stream_generation_index;
    uint8_t streaming_mode;
};

struct zw_file_state {
    uint32_t mode;      // zw_mode bits
    uint32_t index_sid; // 2
    uint32_t body_sid;  // 1

    uint8_t umid[32];         // the file UMID given at creation
    uint8_t creation_time[8]; // MXF timestamps
    uint8_t modification_time[8];
    uint64_t start_timecode; // frames, given to zorvmxf_start_clip

    // Stream generation index and mode of the live metadata set (streaming files).
    uint32_t stream_generation_index;
    uint8_t streaming_mode;

    // The descriptor keys chosen at file creation are kept in zw_header_state (HeaderWriters.h).

    // The previous partition, the footer offset, the essence start and the Body Offset bookkeeping are kept
    // by the partition pack writer (zw_finalise_state, PartitionWriter.h), as is the finalising mark.
    uint64_t write_offset;           // next byte to be written (after the clip start: next content package)
    uint64_t granted_end;            // from the reserve callback
    uint32_t partition_pack_reserve; // 140 (+16 sound, +16 data) aligned to the header KAG, min fill 20
    uint64_t header_region_length;   // bytes written at clip start from offset 0
    // Bytes of the header partition at the start of the header buffer (set at clip start; recovery sets it
    // to the header partition it read, which the in-place triads and footer update).
    uint64_t header_partition_length;

    // Frames and index.
    uint64_t frame_count;          // frames added so far
    uint64_t index_start_position; // frames indexed by segments written so far
    uint32_t segment_entries;      // pending entries of the current segment
    uint64_t segment_duration;     // frames per segment
    uint64_t essence_base;         // write offset of the clip's first content package
    uint64_t skipped_bytes;        // partition bytes written between content packages since then
    uint64_t last_frame_end;       // write offset after the last content package
    zw_index_entry* entries;       // one segment of entries (segment_duration slots), or null
    uint64_t entry_capacity;

    // Index table segments collected for the footer (layout 4, and layout 5 with a variable-size index).
    uint8_t* collected;
    uint64_t collected_size; // bytes in use
    uint64_t collected_capacity;
    uint32_t collected_count; // segments collected
    uint64_t its_length;      // bytes of one full segment
};

// The writing state of a write handle, or null with *code set: ZORVMXF_ERR_PARAM for null (logged as a null
// argument of `fn`), ZORVMXF_ERR_FILE_MODE "file is no write file" for other handles.
zorvmxf_write_state* zw_writing_state(zorvmxf_file_t* file, const char* fn, int32_t* code);
// The same for an entry point that also takes a record or range: a null one is a null argument
// (ZORVMXF_ERR_PARAM, logged), checked before the file.
zorvmxf_write_state* zw_writing_state(zorvmxf_file_t* file, const void* argument, const char* fn,
                                      int32_t* code);

// What starting a clip or flushing a segment's partitions changes in the file's state before the write is
// certain, so that a refused write leaves the file as it was and the caller may try again.
struct zw_write_snapshot {
    uint32_t partition_count;
    zw_finalise_state finalise;
    uint64_t write_offset;
    uint64_t index_start_position;
    uint64_t collected_size;
    uint32_t collected_count;
};
zw_write_snapshot zw_take_snapshot(const zorvmxf_file_t* file, const zorvmxf_write_state& state);
void zw_restore_snapshot(zorvmxf_file_t* file, zorvmxf_write_state& state, const zw_write_snapshot& snapshot);

// ZORVMXF_ERR_BUSY when the buffer of `busy_bit` ("header", "scratch") is still out with the caller, logged
// once per file at warning level (`logged_bit` remembers it); else ZORVMXF_OK.
int32_t zw_check_busy(zw_file_state& f, uint32_t busy_bit, uint32_t logged_bit, const char* what,
                      const char* fn);

// File creation common to files and streams (streaming != 0): the new handle or null with *result set.
zorvmxf_file_t* zorvmxf_file_create_int(zorvmxf_builder_t* builder, const uint8_t* umid, int32_t* result,
                                        int32_t streaming);

extern "C" {
// variant 0: the file UMID; 1: with byte 16 + 1; 2: as 1 and, with extended UMIDs, length byte 0x33.
int32_t zorvmxf_write_umid(zorvmxf_file_t* file, uint8_t* umid_out, uint64_t variant);
// The file's segment duration, or the one computed from its edit rate and partition duration.
uint64_t zorvmxf_segment_frames(zorvmxf_file_t* file);

// Index entry of the frame about to be added; flushes a full segment first.
int32_t zorvmxf_add_index_entry(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame);
// Index partition of the finished segment (scratch buffer).
int32_t zorvmxf_start_bp_flush_its(zorvmxf_file_t* file);
// Layout 5: metadata partition, and unless final the index and essence partitions of the next triad.
int32_t zorvmxf_start_bp_flush_triads(zorvmxf_file_t* file, int32_t final, int32_t recovered);
// Streaming: a body partition with header metadata and the pending index entries.
int32_t zorvmxf_start_bp_flush_its_stream(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame);
// Local items of an index table segment (the set writer of "Index Table Segment"); bytes or code.
int64_t zorvmxf_write_its(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context);
// Whole index table segment with the pending entries (fresh instance UID); collected in layouts 4 and 5
// (variable-size index); the index start position grows by its duration. Bytes or code.
int64_t zorvmxf_write_index_segment(zorvmxf_file_t* file, zorvmxf_byte_range_t* out);
// Bytes the collected segments take in the footer, each but the last padded to the header KAG.
uint64_t zorvmxf_calc_expanded_index_table_size(zorvmxf_file_t* file);
// Hands `length` bytes at `buffer_offset` of `buffer` to the write callback for `file_offset`: 0,
// ZORVMXF_ERR_NOT_INITIALIZED, ZORVMXF_ERR_WRITE.
int32_t zorvmxf_write_chunk(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t buffer_offset,
                            uint64_t file_offset, uint64_t length, void* token);
}

// Bytes of one index table segment holding `entries` entries of this file (0: without entry array).
uint64_t zw_index_segment_size(zorvmxf_file_t* file, uint64_t entries);
// Appends one index table segment to the collection for the footer (grows it as needed): 0 or
// ZORVMXF_ERR_ALLOC.
int32_t zw_collect_index_segment(zorvmxf_file_t* file, const uint8_t* segment, uint64_t length);
// Asks the reserve callback for room up to `wanted_end` (without callback it is granted): 0;
// ZORVMXF_ERR_ALLOC for a negative answer or one below an earlier grant. The granted end is kept in
// zw_file_state::granted_end.
int32_t zw_reserve(zorvmxf_file_t* file, uint64_t wanted_end, const char* fn);
