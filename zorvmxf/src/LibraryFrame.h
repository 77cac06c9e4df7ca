// Internal records of the library frame: the file and builder handles, the process-wide static state,
// the content-package buffer record and the logging shorthands every source file uses.
#pragma once

#include "zorvmxf/zorvmxf.h"

#include "Try.h"

#include <cstddef>
#include <cstdint>

struct zorvmxf_read_state;
struct zorvmxf_write_state;

// Bits of zorvmxf_file::flags beyond the open flags (which occupy the low bits given at open time).
namespace zorvmxf_flags {
constexpr int32_t writing = INT32_MIN;         // the sign bit: a handle opened for writing
constexpr int32_t recovery_needed = 0x1;       // shares bit 0 with "recovery allowed" on purpose
constexpr int32_t index_entry_array = 0x8;     // bit 3
constexpr int32_t footer_closed_header = 0x80; // bit 7
constexpr int32_t footer_metadata = 0x100;     // bit 8
constexpr int32_t no_rip = 0x800;              // bit 11
constexpr int32_t rdd55 = 0x2000;              // bit 13
} // namespace zorvmxf_flags

// Bytes each static-mode partition is budgeted for its offset (8), flag word (4) and partition record.
constexpr uint32_t kStaticPartitionRecordSize = ZORVMXF_STATIC_PARTITION_BUDGET - 12;

struct zorvmxf_cpbuffers {
    uint8_t* buffer;
    uint64_t size;
    uint64_t used;
    uint64_t reserved;
    int32_t use_count;
};

struct zorvmxf_builder {
    uint8_t* static_metadata;
    uint32_t static_metadata_size;
    uint8_t* scratch;
    uint32_t scratch_size;
    uint64_t frame_capacity;
    zorvmxf_cpbuffers_t* cpbuffers;
    int32_t static_slot; // -1 in dynamic mode
    // Settings of the writer; owned by the writing code.
    struct zorvmxf_write_state* write_state;
};

struct zorvmxf_file {
    int32_t flags; // open flags and state flags (zorvmxf_flags)
    zorvmxf_callbacks_t callbacks;
    int32_t static_slot; // -1 in dynamic mode

    // Media buffers of the handle.
    zorvmxf_media_buffer_t scratch;
    uint64_t scratch_size;
    zorvmxf_media_buffer_t header_metadata;
    uint64_t header_metadata_size;
    zorvmxf_media_buffer_t finalisation;
    zorvmxf_media_buffer_t adopted_generations; // writing only

    // Header metadata window and what the look-ups keep about it.
    zorvmxf_byte_range_t header_window;
    const uint8_t* primer;          // value of the primer pack (its count field), or null
    const uint8_t* identifications; // value of the identifications batch, or null
    int32_t active_generation;
    uint32_t metadata_variant; // static variant: 1 legacy, 2 XML, 3 RDD 55
    uint32_t dynamic_variant;

    // Cache of the older identification getter.
    uint8_t identification_cache_filled;
    uint32_t identification_cache_count;
    zorvmxf_identification_t identification_cache[10];

    // Partition tables and index area (allocated by opening or file creation in dynamic mode).
    uint64_t* partition_offsets;
    uint32_t* partition_flags;
    uint8_t* partition_records;
    uint32_t partition_count;
    uint32_t partition_capacity;
    uint8_t* index_area;
    uint64_t index_area_size;

    // Static metadata buffer: filled from the top by reservations, from the bottom by payloads.
    uint8_t* static_metadata;
    uint32_t static_metadata_size;
    uint32_t static_metadata_reserved; // top part
    uint32_t static_metadata_used;     // bottom part

    zorvmxf_cpbuffers_t* cpbuffers; // shared with the builder the file was created from

    // Write stack of the set writers (last in, first out).
    zorvmxf_write_stack_entry_t write_stack[ZORVMXF_WRITE_STACK_DEPTH];
    uint32_t write_stack_count;

    // State of the reading and writing code, each owned by its own sources.
    struct zorvmxf_read_state* read_state;
    struct zorvmxf_write_state* write_state;
};

// Process-wide state, written by zorvmxf_init / zorvmxf_exit only.
struct zorvmxf_static_state_t {
    uint8_t static_mode;
    uint32_t clip_count;
    uint32_t frame_count;
    uint32_t partition_capacity;
    uint8_t builder_in_use[ZORVMXF_MAX_STATIC_CLIPS];
    uint8_t file_in_use[ZORVMXF_MAX_STATIC_CLIPS];
    uint8_t* builder_slot[ZORVMXF_MAX_STATIC_CLIPS];
    uint8_t* file_slot[ZORVMXF_MAX_STATIC_CLIPS];
    uint64_t block_size;
    uint8_t* block;
    uint32_t static_metadata_buffer_size;
    uint32_t scratch_buffer_size;
    uint32_t header_byte_count;
};
extern zorvmxf_static_state_t zorvmxf_static_state;

// Hooks of the reading and writing code; weak so that the frame links before those parts exist.
extern "C" void zorvmxf_read_state_free(zorvmxf_file_t* file) __attribute__((weak));
extern "C" void zorvmxf_write_state_free(zorvmxf_file_t* file) __attribute__((weak));
extern "C" void zorvmxf_builder_write_state_free(zorvmxf_builder_t* builder) __attribute__((weak));

// Frames per index segment for an edit rate and a partition duration in nominal seconds (Utilities.cpp).
extern "C" uint64_t zorvmxf_calc_segment_duration(zorvmxf_rational edit_rate, uint32_t partition_duration);
// The content-package sizes of a file opened for writing (write/CpLayout.cpp).
int32_t zorvmxf_write_file_cp_sizes(const zorvmxf_file_t* file, zorvmxf_cp_sizes_t* sizes_out);

// True when the handle was opened for writing.
inline bool zorvmxf_is_write_file(const zorvmxf_file_t* file) {
    return (file->flags & zorvmxf_flags::writing) != 0;
}

// "%s: called with 0 pointer" at level 0 with the reporting function's name.
#define ZORVMXF_NULL_ARG(fn) zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: called with 0 pointer", fn)

// Big-endian helpers for values inside KLV items.
inline uint16_t zorvmxf_be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t zorvmxf_be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint64_t zorvmxf_be64(const uint8_t* p) {
    return (static_cast<uint64_t>(zorvmxf_be32(p)) << 32) | zorvmxf_be32(p + 4);
}
inline uint64_t zorvmxf_be_n(const uint8_t* p, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}
inline void zorvmxf_put_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void zorvmxf_put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void zorvmxf_put_be64(uint8_t* p, uint64_t v) {
    zorvmxf_put_be32(p, static_cast<uint32_t>(v >> 32));
    zorvmxf_put_be32(p + 4, static_cast<uint32_t>(v));
}
// The 4-byte BER length form (0x83 and three big-endian bytes): the writers use it wherever a length is
// patched in after the value is written, so the field never changes size.
inline void zorvmxf_put_ber4(uint8_t* p, uint64_t v) {
    p[0] = 0x83;
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
