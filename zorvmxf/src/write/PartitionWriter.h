// Partition packs, primer pack, header metadata partitions, random index pack and the stages of finalisation.
//
// Buffers are write descriptors (zorvmxf_byte_range_t: next free byte, bytes left); every writer here writes
// at the descriptor's start and advances it by what it wrote.
#pragma once

#include "LibraryFrame.h"

#include <cstdint>

// Partition kinds (byte 13 of the partition pack key); kZwPartitionReserve only reserves the pack's space.
constexpr uint8_t kZwPartitionHeader = 2;
constexpr uint8_t kZwPartitionBody = 3;
constexpr uint8_t kZwPartitionFooter = 4;
constexpr uint8_t kZwPartitionReserve = 0xFF;

// Partition status bytes (byte 14 of the key).
constexpr uint8_t kZwStatusOpenIncomplete = 1;
constexpr uint8_t kZwStatusClosedIncomplete = 2;
constexpr uint8_t kZwStatusClosedComplete = 4;

// Bits of the partition flag word the writer records per body partition (the reader's word, bit 0 unused);
// the essence bit is set when the pack carries the BodySID, as the reader sets it.
constexpr uint32_t kZwPartitionHasIndex = 0x2;
constexpr uint32_t kZwPartitionHasHeader = 0x4;
constexpr uint32_t kZwPartitionHasEssence = 0x8;

// Stages of finalisation.
enum zw_finalise_stage : uint32_t {
    kZwStageNotStarted = 0,
    kZwStageFooterPlanned = 1,
    kZwStageFooterPartitionWritten = 2,
    kZwStageFooterFillWritten = 3,
    kZwStageIndexCopy = 4,
    kZwStageRip = 5,
    kZwStageDone = 6,
};

struct zw_finalise_state {
    // Partition bookkeeping, kept by the partition pack writer.
    // The number of body partitions written so far is file->partition_count; their offsets and flag words are
    // recorded in file->partition_offsets / file->partition_flags when those tables exist.
    uint64_t previous_partition; // offset of the last partition pack written: Previous Partition of the next
    uint64_t
        essence_start; // offset of the first essence-bearing body partition (valid with has_essence_start)
    bool has_essence_start;
    uint64_t
        accumulated_overhead; // non-essence bytes of body partitions since the essence start (Body Offset)
    uint64_t footer_offset;   // offset of the footer partition once known, else 0

    // Header metadata writing.
    bool finalising;       // set by the first finalisation call: no BodySID / Body Offset any more
    bool history_remapped; // the adopted generations' sets carry this file's local tags
    uint64_t metadata_end; // end of the last header metadata written, relative to its partition start

    // Finalisation.
    uint32_t stage;               // zw_finalise_stage
    bool footer_write_pending;    // the footer buffer is out with the caller
    bool header_rewrite_issued;   // the final header write was handed to the caller
    uint64_t footer_written;      // footer bytes already written to the file
    uint64_t footer_filled;       // bytes in the footer buffer
    uint64_t footer_buffer_size;  // bytes the footer buffer (file->finalisation) holds
    uint64_t planned_index_bytes; // Index Byte Count of the footer partition
    uint64_t index_start;         // footer position where the index tables begin (valid from stage 3)
    uint64_t rip_size;            // random index pack bytes (0 for streaming files)
    uint32_t footer_alignment;
    uint64_t index_copy_position; // read position in the collected index table segments
    uint64_t parked_tail;         // bytes parked in the scratch buffer by an early footer write
    bool tail_parked;             // footer bytes wait in the scratch buffer for the pending write to end
    uint32_t last_segment_step;   // last segment flushes done: 1 index partition, 2 final metadata partition
    uint64_t file_size;           // exact end of the footer once written
    // Pure-linear files: the allocator gave the footer buffer all the planned bytes, and of those the bytes
    // planned behind the header metadata (index tables, fills, random index pack).
    bool footer_buffer_whole;
    uint64_t footer_after_metadata;
};

struct zorvmxf_write_state;

// --- Partition packs
// ------------------------------------------------------------------------------------------

// Size of a partition pack of this file: 108 + 16 per listed essence container label.
uint32_t zorvmxf_partition_pack_size(zorvmxf_file_t* file);

// Writes a partition pack of `kind` (2 header, 3 body, 4 footer; 0xFF reserves the pack's size, zeroed).
// Body partitions are recorded (essence start, Body Offset, partition table, count); a footer records the
// footer offset; every written pack becomes the previous partition. Bytes written, or ZORVMXF_ERR_PARAM,
// ZORVMXF_ERR_NO_SPACE, ZORVMXF_ERR_FILE_MODE.
int64_t zorvmxf_write_partition_header(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, uint8_t kind,
                                       uint64_t this_offset, uint64_t header_bytes, uint64_t index_bytes,
                                       bool essence);

// Records a body partition at `offset` with its flag word in the partition tables (when they exist) and
// counts it. 0, or ZORVMXF_ERR_NO_SPACE when the table is full.
int32_t zorvmxf_record_body_partition(zorvmxf_file_t* file, uint64_t offset, uint32_t flags);

// Status byte of a partition pack of `kind` holding `header_bytes` of header metadata, by the file's state.
uint8_t zorvmxf_partition_status(zorvmxf_file_t* file, uint8_t kind, uint64_t header_bytes);

// --- Primer pack and header metadata
// --------------------------------------------------------------------------

// Writes the file's primer pack (the same entries and tags on every call) and points file->primer at it.
// Bytes written or a negative code.
int64_t zorvmxf_write_primer_pack(zorvmxf_file_t* file, zorvmxf_byte_range_t* out);

// Builds a whole header metadata partition of `kind` (2 header at offset 0, 3 body repetition or streaming
// partition, 4 footer; both at the current write offset) at out's start: partition pack, primer pack, sets,
// static metadata blocks, index segment or index byte count, fill. The partition length, or a code.
int64_t zorvmxf_write_header(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, uint8_t kind);

// Updates a partition built earlier (pack at partition->data) in place for `kind`: status, offsets, index
// byte count of the footer, modification dates and durations in the metadata. The partition length, or a
// code.
int64_t zorvmxf_update_header(zorvmxf_file_t* file, zorvmxf_byte_range_t* partition, uint8_t kind);

// Writes the random index pack: 12 x body partitions + 48 bytes, or a code.
int64_t zorvmxf_write_random_index_pack(zorvmxf_file_t* file, zorvmxf_byte_range_t* out);

// Index Byte Count of a footer partition that holds header metadata: layout 5 the footer's index tables
// aligned to alignment_size; layouts 3 and 4 the one segment of constant-size essence, or in layout 4 the
// collected segments, aligned to the KAG; else 0.
uint64_t zw_footer_index_bytes(zorvmxf_file_t* file);

// Writes a KLV fill item so that `position` + the fill reaches the next multiple of `alignment` (a fill is at
// least `least_fill` bytes, so small gaps go to the boundary after). Bytes written (0 when aligned) or
// ZORVMXF_ERR_NO_SPACE.
int64_t zw_write_fill_to(zorvmxf_byte_range_t* out, uint64_t position, uint32_t alignment,
                         uint32_t least_fill);
// Writes a KLV fill item of exactly `total` bytes (4-byte BER length, zeroed value; total 0 writes nothing,
// 1 to 19 gives ZORVMXF_ERR_INTERNAL). Bytes written or a code.
int64_t zw_write_fill(zorvmxf_byte_range_t* out, uint64_t total);

// --- Finalisation
// -----------------------------------------------------------------------------------------------

// Public: zorvmxf_finalize_clip (zorvmxf.h).
int32_t zorvmxf_finalization_init(zorvmxf_file_t* file);
int32_t zorvmxf_finalization_stage1(zorvmxf_file_t* file, bool recovered);
int32_t zorvmxf_finalization_stage2_4(zorvmxf_file_t* file);
int32_t zorvmxf_finalization_stage5(zorvmxf_file_t* file, uint64_t* file_size_out);
int32_t zorvmxf_write_expand_index_table(zorvmxf_file_t* file, zorvmxf_byte_range_t* footer);
int32_t zorvmxf_finalization_write_buffer_segment(zorvmxf_file_t* file);
int32_t zorvmxf_finalization_reinit_buffer_after_segment_write(zorvmxf_file_t* file);
// Runs the stages from the current one to the end (also used by recovery's in-place finalisation, with
// recovered = true: the footer header metadata comes from zorvmxf_update_header of the header buffer).
int32_t zorvmxf_finalization_run(zorvmxf_file_t* file, bool recovered, uint64_t* file_size_out);

// For zorvmxf_notify_write_done: true when `token` is this file's footer buffer. The pending mark is cleared
// and, once finalisation is done, the footer buffer released.
bool zorvmxf_finalization_notify(zorvmxf_file_t* file, void* token);
// Releases the footer buffer if the file still holds one (close and error paths).
void zorvmxf_finalization_release(zorvmxf_file_t* file);
