// Frame writing: the per-frame fields of the system item, index entries, the partitions a full segment
// needs (index partitions, triads, streaming partitions), index table segments and their collection for
// the footer.
#include "CpTemplate.h"
#include "FileWriter.h"
#include "HeaderWriters.h"
#include "PartitionWriter.h"
#include "WriteConfig.h"
#include "WriteHelpers.h"
#include "WriteState.h"

#include <cinttypes>
#include <cstring>

namespace {

// The smallest gap a fill item can cover: a 16-byte key and a 4-byte length. Passed as the least
// fill wherever a position is aligned and the gap has to be filled.
constexpr uint32_t kLeastFill = 20;

// Messages logged once per process.
bool g_its_too_large_logged = false;
bool g_next_body_logged = false;

// A configured size of 0 means no alignment; 1 makes the rounding leave sizes unchanged.
uint32_t alignment_of(const zw_config& c) {
    return c.constraints.alignment_size != 0 ? c.constraints.alignment_size : 1;
}
// Bytes of a body partition pack and its fill to the KAG, where the partition's index bytes begin.
uint64_t pack_lead(zorvmxf_file_t* file, const zw_config& c) {
    // zorvmxf_start_bp_flush_its and the triad writer subtract this lead from the partition size
    // to state the index byte count, so it must agree with the pack and fill they really write.
    uint64_t lead = zorvmxf_partition_pack_size(file);
    zorvmxf_align_size64(&lead, zw_kag(c), kLeastFill);
    return lead;
}

// The writers advance out.data as they go, so its distance from the buffer's start is the number
// of bytes built so far. Both pointers must belong to the same buffer.
uint64_t position_in(const zorvmxf_byte_range_t& out, const uint8_t* base) {
    return static_cast<uint64_t>(out.data - base);
}

// Room for the partitions just built and the next segment behind them; ZORVMXF_ERR_ALLOC when the reserve
// callback fails, ZORVMXF_ERR_NO_SPACE when the grant does not cover the partitions.
int32_t reserve_next_segment(zorvmxf_file_t* file, zorvmxf_write_state& s, uint64_t size, const char* fn) {
    zw_file_state& f = s.file;
    // Asks for the partitions plus five frames more than a segment. At offset 1,000,000 with 4,096
    // bytes of partitions, an estimated 100,000 bytes per frame and 10 frames per segment, that is
    // 2,504,096 before rounding.
    uint64_t wanted = f.write_offset + size + s.config.estimated_frame_size * (f.segment_duration + 5);
    zorvmxf_align_size64(&wanted, alignment_of(s.config), 0);
    if (const int32_t r = zw_reserve(file, wanted, fn); r != ZORVMXF_OK)
        return ZORVMXF_ERR_ALLOC;
    // Only the partitions have to fit for success. A grant that falls short of the frames behind
    // them is accepted, since zorvmxf_add_frame checks the room for its own package.
    if (f.granted_end < f.write_offset + size) {
        if (!g_next_body_logged) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: next body header does not fit in file", fn);
            g_next_body_logged = true;
        }
        return ZORVMXF_ERR_NO_SPACE;
    }
    return ZORVMXF_OK;
}

// Hands a library buffer to the write callback at the current write offset, marked busy until the caller
// notifies; on failure the mark is taken back.
int32_t write_out(zorvmxf_file_t* file, zw_file_state& f, zorvmxf_media_buffer_t* buffer, uint64_t length,
                  uint32_t busy_bit) {
    // Set before the call, because the callback may finish and notify before it returns; setting
    // the bit afterwards would mark the buffer busy with no notification left to clear it.
    f.mode |= busy_bit;
    // The buffer's address is passed a second time as the token that zorvmxf_notify_write_done
    // compares with the file's own buffers.
    const int32_t r = zorvmxf_write_chunk(file, buffer, 0, f.write_offset, length, buffer);
    if (r != ZORVMXF_OK)
        f.mode &= ~busy_bit;
    return r;
}

// A flush in progress and the snapshot taken before it. refuse() puts the snapshot back and hands the code
// on; finish() writes the buffer's first `length` bytes and closes the segment, refusing when the write
// fails.
struct flush_run {
    zorvmxf_file_t* file;
    zorvmxf_write_state& s;
    zw_write_snapshot snap;

    // The code arrives as int64_t because the writers return sizes or negative codes in that type;
    // callers pass only failures, which fit in 32 bits.
    int32_t refuse(int64_t r) const {
        zw_restore_snapshot(file, s, snap);
        return static_cast<int32_t>(r);
    }

    int32_t finish(zorvmxf_media_buffer_t* buffer, uint64_t length, uint32_t busy_bit) const {
        // The entry count and the write offset change only after the write was accepted. From then
        // on the next index entry goes into slot 0 and the next package lies behind the
        // partitions.
        if (const int32_t r = write_out(file, s.file, buffer, length, busy_bit); r != ZORVMXF_OK)
            return refuse(r);
        s.file.segment_entries = 0;
        s.file.write_offset += length;
        return ZORVMXF_OK;
    }
};

// A local item header (tag from the primer pack, 2-byte length) at *cursor; advances the cursor past it.
int32_t item_header(zorvmxf_file_t* file, uint8_t** cursor, uint8_t* end, const zorvmxf_match_key_t& key,
                    uint64_t length) {
    // The result counts the header and the value's length together, so the length is taken off
    // again: for an 8-byte value a result of 12 moves the cursor by 4. The caller then writes the
    // value itself and advances by its size.
    const int64_t r =
        zorvmxf_add_local_tag_header(file, *cursor, &key, 0, length, static_cast<uint64_t>(end - *cursor), 1);
    if (r < 0)
        return static_cast<int32_t>(r);
    *cursor += r - static_cast<int64_t>(length);
    return ZORVMXF_OK;
}

} // namespace

// The logged bit limits the warning, not the refusal: further calls still return ZORVMXF_ERR_BUSY,
// but silently. This function does not clear the bit, so a caller polling for the buffer doesn't
// flood the log.
int32_t zw_check_busy(zw_file_state& f, uint32_t busy_bit, uint32_t logged_bit, const char* what,
                      const char* fn) {
    if ((f.mode & busy_bit) == 0)
        return ZORVMXF_OK;
    if ((f.mode & logged_bit) == 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: %s buffer busy", fn, what);
        f.mode |= logged_bit;
    }
    return ZORVMXF_ERR_BUSY;
}

extern "C" {

// Writes the items of one index table segment, without the segment's own key and length. All
// values and the total size are worked out first, so a range that is too short is refused before
// the first byte is written.
int64_t zorvmxf_write_its(zorvmxf_file_t* file, zorvmxf_byte_range_t* out, void* context) {
    static const char* const fn = "zorvmxf_write_its";
    (void)context;
    int32_t code = 0;
    if (out == nullptr || out->data == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_write_state* s = zw_writing_state(file, fn, &code);
    if (s == nullptr)
        return code;
    const zw_config& c = s->config;
    const zw_file_state& f = s->file;
    const zorvmxf_cp_sizes_t& z = c.cp_sizes;
    const bool variable = c.index_type == zw_index::variable_size;
    // Entries need both a segment that holds some and a file that keeps them; a constant-size
    // index gets by with the byte count and the delta entries alone.
    const bool with_entries = f.segment_entries != 0 && (f.mode & zw_mode::index_entries) != 0;
    if (f.segment_entries != 0 && f.entries == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no index buffer present", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (!variable && c.picture_element_count > 1) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: multiple video streams handling not yet complete", fn);
        return ZORVMXF_ERR_NOT_IMPLEMENTED;
    }

    // Delta entries: system item, picture, sound elements, data element.
    uint8_t deltas[(3 + kZwMaxSoundStreams) * 6];
    // Grows to at most 3 + kZwMaxSoundStreams, which is what the array holds: system item, one
    // picture and data take three places, and the sounds are capped below.
    uint32_t count = 0;
    auto delta = [&](int8_t pos_table_index, uint8_t slice, uint32_t element_delta) {
        // Six bytes per entry: position table index, slice, and the offset of the element in four
        // big-endian bytes. An index of -1 is stored as 0xFF.
        uint8_t* d = deltas + 6 * count++;
        d[0] = static_cast<uint8_t>(pos_table_index);
        d[1] = slice;
        zorvmxf_put_be32(d + 2, element_delta);
    };
    // Elements behind a picture of varying size have no fixed distance from the package start.
    // They go into slice 1, and their deltas count from the slice start, which each index entry
    // gives as its slice offset.
    uint8_t slice = 0;
    delta(0, 0, 0);
    if (c.picture_element_count != 0) {
        // In MXF a position table index of -1 marks an element subject to temporal reordering, as
        // MPEG pictures can be; other pictures get 0.
        delta(c.picture_container_type == zw_container::mpeg ? -1 : 0, 0, z.system_length);
        if (variable)
            ++slice;
    }
    const uint32_t sounds =
        c.sound_element_count < kZwMaxSoundStreams ? c.sound_element_count : kZwMaxSoundStreams;
    // With a sound slot of 6,000 bytes the third sound (i = 2) gets 12,000 in a variable-size
    // package, counted from its slice. In a constant-size package whose sound starts at 1,000,000
    // it gets 1,012,000, counted from the package start.
    for (uint32_t i = 0; i < sounds; ++i)
        delta(0, slice, variable ? i * z.sound_slot_length : z.sound_offset + i * z.sound_slot_length);
    if (c.data_element_count != 0) {
        uint32_t data_delta = 0;
        // Behind a varying picture the data element follows the sound, if there is one. In a
        // constant-size package without sound its place is worked out from the end: package length
        // minus data length.
        if (variable)
            data_delta = sounds != 0 ? z.sound_length : 0;
        else
            data_delta = sounds != 0 ? z.sound_offset + z.sound_length : z.cp_length - z.data_length;
        delta(0, slice, data_delta);
    }

    // A segment without entries that is written while finalising covers all frames of the file;
    // written earlier, it states a duration of 0.
    const uint64_t duration =
        f.segment_entries == 0 && s->finalise.finalising ? f.frame_count : uint64_t{f.segment_entries};
    // One byte each for temporal offset, key frame offset and flags plus an 8-byte stream offset
    // make 11; a slice offset adds 4.
    const uint32_t entry_size = c.slice_count != 0 ? 15u : 11u;
    // Each term is a 4-byte item header plus the value, in the order of the items below, so a
    // change to one must be made in both places. Four delta entries without index entries give 36
    // + 24 + 5 + 36 = 101 bytes; ten 11-byte entries add 122, making 223.
    const uint64_t needed = 12 + 12 + 12 + 8 + 8 + 8 + 5 + (4 + 8 + 6u * count) +
                            (with_entries ? 4 + 8 + uint64_t{f.segment_entries} * entry_size : 0);
    if (needed > out->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: total length %lu > available length %lu", fn,
                    static_cast<unsigned long>(needed), static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    uint8_t* p = out->data;
    uint8_t* const end = out->data + out->length;
    const zorvmxf_rational rate = zw_edit_rate(&c);
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_index_edit_rate, 8));
    zorvmxf_put_be32(p, static_cast<uint32_t>(rate.num));
    zorvmxf_put_be32(p + 4, rate.den);
    p += 8;
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_index_start_position, 8));
    zorvmxf_put_be64(p, f.index_start_position);
    p += 8;
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_index_duration, 8));
    zorvmxf_put_be64(p, duration);
    p += 8;
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_edit_unit_byte_count, 4));
    // A byte count of 0 tells readers that packages vary in size and have to be found through the
    // index entries.
    zorvmxf_put_be32(p, variable ? 0 : z.cp_length);
    p += 4;
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_body_sid, 4));
    zorvmxf_put_be32(p, f.body_sid);
    p += 4;
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_index_sid, 4));
    zorvmxf_put_be32(p, f.index_sid);
    p += 4;
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_slice_count, 1));
    *p++ = static_cast<uint8_t>(c.slice_count);
    ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_delta_entry_array, 8 + 6u * count));
    zorvmxf_put_be32(p, count);
    zorvmxf_put_be32(p + 4, 6);
    std::memcpy(p + 8, deltas, 6u * count);
    p += 8 + 6u * count;
    if (with_entries) {
        // The item header has a 2-byte length, so the array must stay within 65,535 bytes: that is
        // 5,957 entries of 11 bytes or 4,368 of 15.
        const uint64_t length = 8 + uint64_t{f.segment_entries} * entry_size;
        ZORVMXF_TRY_NEG(item_header(file, &p, end, zorvmxf_key_index_entry_array, length));
        zorvmxf_put_be32(p, f.segment_entries);
        zorvmxf_put_be32(p + 4, entry_size);
        p += 8;
        for (uint32_t i = 0; i < f.segment_entries; ++i) {
            const zw_index_entry& e = f.entries[i];
            p[0] = static_cast<uint8_t>(e.temporal_offset);
            p[1] = static_cast<uint8_t>(e.key_frame_offset);
            p[2] = e.flags;
            zorvmxf_put_be64(p + 3, e.stream_offset);
            // Written only in the 15-byte form; the stride below and the entry size stated in the
            // array header have to match this choice.
            if (entry_size == 15)
                zorvmxf_put_be32(p + 11, e.slice_offset);
            p += entry_size;
        }
    }
    // The range is moved past the written bytes, so the caller can go on writing at out->data with
    // the remaining length.
    const int64_t written = p - out->data;
    out->data = p;
    out->length -= static_cast<uint64_t>(written);
    return written;
}

int64_t zorvmxf_write_index_segment(zorvmxf_file_t* file, zorvmxf_byte_range_t* out) {
    static const char* const fn = "zorvmxf_write_index_segment";
    int32_t code = 0;
    if (out == nullptr || out->data == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_write_state* s = zw_writing_state(file, fn, &code);
    if (s == nullptr)
        return code;
    zw_file_state& f = s->file;
    if (f.segment_entries != 0 && f.entries == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no index buffer present", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // Saved because the writer moves out->data, while collecting needs the address of the
    // segment's first byte.
    uint8_t* const start = out->data;
    const int64_t written =
        zorvmxf_write_generic_structure(file, out, &zorvmxf_key_index_table, zw_uid::random, nullptr);
    if (written < 0)
        return written;
    // Layouts 4 and 5 keep a copy of each segment with entries, which
    // zorvmxf_calc_expanded_index_table_size later measures.
    const bool collects =
        (f.mode & zw_mode::index_entries) != 0 && (s->config.file_layout == 4 || s->config.file_layout == 5);
    if (collects) {
        const int32_t r = zw_collect_index_segment(file, start, static_cast<uint64_t>(written));
        if (r != ZORVMXF_OK)
            return r;
    }
    // Moves on after writing and collecting have both succeeded, so the next segment starts at the
    // frame after this one: start 50 with 25 entries leads to 75. The entry count is not cleared
    // here; flush_run::finish does that once the bytes are handed out.
    f.index_start_position += f.segment_entries;
    return written;
}

// Gives the size the collected segments take when written one after another with each following
// segment aligned to the KAG. It returns 0 when there is nothing to repeat.
uint64_t zorvmxf_calc_expanded_index_table_size(zorvmxf_file_t* file) {
    zorvmxf_write_state* s = zw_state(file);
    if (s == nullptr)
        return 0;
    const zw_file_state& f = s->file;
    const uint32_t layout = s->config.file_layout;
    const bool repeats = layout == 5 || (layout == 4 && (f.mode & zw_mode::index_entries) != 0);
    if (!repeats || f.collected_count == 0 || f.collected == nullptr)
        return 0;
    const uint32_t kag = zw_kag(s->config);
    uint64_t at = 0;
    uint64_t size = 0;
    for (uint32_t i = 0; i < f.collected_count && at < f.collected_size; ++i) {
        uint64_t value = 0;
        uint32_t ber = 0;
        // 17 bytes are a key and the first length byte, the least that can be parsed. That test
        // stands first so that the parser isn't started at the very end of the data. A segment
        // that doesn't fit in what is left ends the walk, and the size summed so far is returned.
        if (f.collected_size - at < 17 || zorvmxf_parse_length(f.collected + at + 16, &value, &ber) != 0 ||
            value > f.collected_size - at - 16 - ber)
            break;
        const uint64_t total = 16 + ber + value;
        at += total;
        size += total;
        // The last segment isn't padded. Two segments of 300 bytes with a KAG of 512 give 512 +
        // 300 = 812. The least fill is a key with a length field as long as the segment's own.
        if (i + 1 < f.collected_count)
            zorvmxf_align_size64(&size, kag, 16 + ber);
    }
    return size;
}

int32_t zorvmxf_start_bp_flush_its(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_start_bp_flush_its";
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, fn, &code);
    if (s == nullptr)
        return code;
    zw_file_state& f = s->file;
    const zw_config& c = s->config;
    // The scratch buffer may still be in the hands of the write callback; building a new partition
    // in it would change bytes not yet written.
    ZORVMXF_TRY(zw_check_busy(f, zw_mode::scratch_busy, zw_mode::scratch_busy_logged, "scratch", fn));
    // The index bytes start behind the pack and its fill to the KAG; with the clip writer's KAG of 512 that
    // is exactly the file's partition pack reserve.
    const uint64_t lead = pack_lead(file, c);
    // The size must be known before anything is written, because the pack at the front states the
    // index byte count. With a lead of 512, a segment of 700 and an alignment of 4,096, the
    // partition takes 4,096 bytes and the pack states 3,584, trailing fill included.
    uint64_t size = zw_index_segment_size(file, f.segment_entries) + lead;
    zorvmxf_align_size64(&size, alignment_of(c), kLeastFill);
    if (size > file->scratch_size || file->scratch.data == nullptr) {
        if (!g_its_too_large_logged) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index table size %u too large for buffer", fn,
                        static_cast<unsigned>(size));
            g_its_too_large_logged = true;
        }
        return ZORVMXF_ERR_INVALID;
    }
    // Room first: a refused reserve leaves the segment pending and nothing recorded.
    if ((code = reserve_next_segment(file, *s, size, fn)) != ZORVMXF_OK)
        return code;

    // Taken before the first call that records something, so that a later failure can put back the
    // state as it was before this partition.
    const flush_run run{file, *s, zw_take_snapshot(file, *s)};
    uint8_t* const base = file->scratch.data;
    zorvmxf_byte_range_t out{base, size};
    // The last argument is false in layout 5, where the essence gets a partition of its own from
    // zorvmxf_start_bp_flush_triads; in other layouts the frames follow in this partition.
    int64_t w = zorvmxf_write_partition_header(file, &out, kZwPartitionBody, f.write_offset, 0, size - lead,
                                               c.file_layout != 5);
    if (w >= 0)
        w = zw_write_fill_to(&out, position_in(out, base), zw_kag(c), kLeastFill);
    if (w >= 0)
        w = zorvmxf_write_index_segment(file, &out);
    // Fills up to exactly `size`, the figure that the pack's index byte count and the reserve were
    // based on.
    if (w >= 0)
        w = zw_write_fill(&out, size - position_in(out, base));
    if (w < 0)
        return run.refuse(w);
    return run.finish(&file->scratch, size, zw_mode::scratch_busy);
}

// Builds up to three partitions in the header buffer and hands them out as one write: metadata,
// index (constant-size only) and essence. With `final` nonzero only the metadata partition is
// written, and no room is reserved for another segment.
int32_t zorvmxf_start_bp_flush_triads(zorvmxf_file_t* file, int32_t final, int32_t recovered) {
    static const char* const fn = "zorvmxf_start_bp_flush_triads";
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, fn, &code);
    if (s == nullptr)
        return code;
    zw_file_state& f = s->file;
    const zw_config& c = s->config;
    ZORVMXF_TRY(zw_check_busy(f, zw_mode::header_busy, zw_mode::header_busy_logged, "header", fn));
    const flush_run run{file, *s, zw_take_snapshot(file, *s)};
    uint8_t* const base = file->header_metadata.data;
    const uint64_t capacity = file->header_metadata_size;
    if (base == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no header buffer", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }

    // The metadata partition: rebuilt, or for a recovered file the header partition read back, updated.
    int64_t w = 0;
    // A recovered file has its header partition already in the buffer, so its stored length must
    // be known and fit. It is updated in place and then recorded as a body partition at the
    // current write offset.
    if (recovered != 0) {
        if (f.header_partition_length == 0 || f.header_partition_length > capacity) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no header partition in buffer", fn);
            return ZORVMXF_ERR_INVALID;
        }
        zorvmxf_byte_range_t partition{base, f.header_partition_length};
        w = zorvmxf_update_header(file, &partition, kZwPartitionBody);
        if (w >= 0) {
            const int32_t r = zorvmxf_record_body_partition(file, f.write_offset, kZwPartitionHasHeader);
            if (r < 0)
                w = r;
        }
    } else {
        zorvmxf_byte_range_t whole{base, capacity};
        w = zorvmxf_write_header(file, &whole, kZwPartitionBody);
    }
    if (w < 0)
        return run.refuse(w);
    // The next partition is built directly behind the metadata partition, in what remains of the
    // same buffer.
    zorvmxf_byte_range_t out{base + w, capacity - static_cast<uint64_t>(w)};

    if (final == 0) {
        const uint32_t alignment = alignment_of(c);
        // The file offset at which the next byte built will land, since the buffer goes out as a
        // whole at write_offset. Partition packs and alignment need this figure, not the offset
        // within the buffer.
        auto position = [&]() { return f.write_offset + position_in(out, base); };
        // A variable-size index is skipped here because zorvmxf_add_index_entry has already sent
        // its entries out through zorvmxf_start_bp_flush_its.
        if (c.index_type != zw_index::variable_size) {
            // Index partition of the constant-size index (a segment without entries).
            const uint64_t lead = pack_lead(file, c);
            uint64_t index_bytes = zw_index_segment_size(file, 0) + lead;
            zorvmxf_align_size64(&index_bytes, alignment, kLeastFill);
            // The lead counts for the alignment but isn't part of the index, so it is taken off
            // again before the pack states the figure.
            index_bytes -= lead;
            w = zorvmxf_write_partition_header(file, &out, kZwPartitionBody, position(), 0, index_bytes,
                                               false);
            // The pack starts on an alignment boundary: its own length is its position in the partition.
            if (w >= 0)
                w = zw_write_fill_to(&out, static_cast<uint64_t>(w), zw_kag(c), kLeastFill);
            if (w >= 0)
                w = zorvmxf_write_index_segment(file, &out);
            if (w >= 0)
                w = zw_write_fill_to(&out, position(), alignment, kLeastFill);
            if (w < 0)
                return run.refuse(w);
        }
        // Essence partition of the next segment.
        w = zorvmxf_write_partition_header(file, &out, kZwPartitionBody, position(), 0, 0, true);
        if (w >= 0)
            w = zw_write_fill_to(&out, position(), alignment, kLeastFill);
        if (w < 0)
            return run.refuse(w);
        // The length is known only after building, so the reserve comes last here; a refusal
        // therefore has to restore the snapshot, unlike the one in zorvmxf_start_bp_flush_its.
        if ((code = reserve_next_segment(file, *s, position_in(out, base), fn)) != ZORVMXF_OK)
            return run.refuse(code);
    }

    const uint64_t length = position_in(out, base);
    return run.finish(&file->header_metadata, length, zw_mode::header_busy);
}

// Streaming puts metadata and index into one partition: header, fill, index segment, fill, all in
// the header buffer and sent as a single write. The frames of the next segment follow directly
// behind it.
int32_t zorvmxf_start_bp_flush_its_stream(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame) {
    static const char* const fn = "zorvmxf_start_bp_flush_its_stream";
    (void)frame;
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, fn, &code);
    if (s == nullptr)
        return code;
    zw_file_state& f = s->file;
    const zw_config& c = s->config;
    ZORVMXF_TRY(zw_check_busy(f, zw_mode::header_busy, zw_mode::header_busy_logged, "header", fn));
    const flush_run run{file, *s, zw_take_snapshot(file, *s)};
    uint8_t* const base = file->header_metadata.data;
    zorvmxf_byte_range_t out{base, file->header_metadata_size};
    int64_t w = zorvmxf_write_header(file, &out, kZwPartitionBody);
    if (w < 0)
        return run.refuse(w);
    // Set again from the returned length, so the position doesn't depend on how far the header
    // writer moved the range.
    out = zorvmxf_byte_range_t{base + w, file->header_metadata_size - static_cast<uint64_t>(w)};
    const uint32_t kag = zw_kag(c);
    w = zw_write_fill_to(&out, position_in(out, base), kag, kLeastFill);
    if (w >= 0)
        w = zorvmxf_write_index_segment(file, &out);
    if (w >= 0)
        w = zw_write_fill_to(&out, position_in(out, base), kag, kLeastFill);
    if (w < 0)
        return run.refuse(w);
    const uint64_t length = position_in(out, base);
    // As with the triads, the reserve follows the building because it needs the final length, and
    // a refusal undoes what was recorded.
    if ((code = reserve_next_segment(file, *s, length, fn)) != ZORVMXF_OK)
        return run.refuse(code);
    return run.finish(&file->header_metadata, length, zw_mode::header_busy);
}

int32_t zorvmxf_add_index_entry(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame) {
    static const char* const fn = "zorvmxf_add_index_entry";
    int32_t code = 0;
    zorvmxf_write_state* s = zw_writing_state(file, frame, fn, &code);
    if (s == nullptr)
        return code;
    zw_file_state& f = s->file;
    if (f.entries == nullptr || f.entry_capacity == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no index buffer present", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const bool streaming = (f.mode & zw_mode::streaming) != 0;
    const bool triads = !streaming && s->config.file_layout == 5;
    // With a triad pending the index partition has already gone out and the entry count is back at
    // 0, so flushing again would write an empty segment. Otherwise a segment ends at its duration
    // or when the entry buffer is full, whichever comes first.
    if ((f.mode & zw_mode::triad_pending) == 0 &&
        (f.segment_entries >= f.segment_duration || f.segment_entries >= f.entry_capacity)) {
        // In triads the index partition is followed by the next triad from the header buffer: both buffers
        // must be free, so that a ZORVMXF_ERR_BUSY leaves the segment pending as a whole.
        if (triads &&
            (code = zw_check_busy(f, zw_mode::header_busy, zw_mode::header_busy_logged, "header", fn)) != 0)
            return code;
        code = streaming ? zorvmxf_start_bp_flush_its_stream(file, frame) : zorvmxf_start_bp_flush_its(file);
        if (code != ZORVMXF_OK)
            return code;
        if (triads)
            f.mode |= zw_mode::triad_pending;
    }
    // The segment's index partition is out; its triad follows, also when an earlier attempt failed after the
    // index partition was written.
    if ((f.mode & zw_mode::triad_pending) != 0) {
        // On failure the pending bit stays set and no entry is added; calling again with the same
        // frame goes straight to this step.
        if ((code = zorvmxf_start_bp_flush_triads(file, 0, 0)) != ZORVMXF_OK)
            return code;
        f.mode &= ~zw_mode::triad_pending;
    }
    // The first frame fixes where the essence begins; stream offsets count from there.
    if (f.frame_count == 0) {
        f.essence_base = f.write_offset;
        f.skipped_bytes = 0;
    } else if (f.write_offset > f.last_frame_end) {
        // A gap between the last package and the write offset consists of partitions, which don't
        // belong to the essence stream. With the base at 10,000, two packages of 1,000 and a
        // partition of 4,096 bytes, the third frame lies at 16,096, and its stream offset is
        // 16,096 - 10,000 - 4,096 = 2,000.
        f.skipped_bytes += f.write_offset - f.last_frame_end;
    }
    // The slot is chosen after the flushes above, as they reset the count; picked earlier it could
    // lie past the end of a full buffer.
    zw_index_entry& e = f.entries[f.segment_entries];
    e.temporal_offset = frame->temporal_offset;
    e.key_frame_offset = frame->key_frame_offset;
    e.flags = frame->index_flags;
    e.stream_offset = f.write_offset - f.essence_base - f.skipped_bytes;
    e.slice_offset = frame->slice_offset;
    ++f.segment_entries;
    return ZORVMXF_OK;
}

// Prepares one package and tells the caller where to write it; the package bytes themselves aren't
// written here. The order matters: room, system item fields, index entry or partitions, and the
// offset last.
int32_t zorvmxf_add_frame(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame, uint64_t* file_offset_out,
                          void* unused) {
    static const char* const fn = "zorvmxf_add_frame";
    (void)unused;
    int32_t code = 0;
    if (frame == nullptr || file_offset_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_write_state* s = zw_writing_state(file, fn, &code);
    if (s == nullptr)
        return code;
    zw_file_state& f = s->file;
    const zw_config& c = s->config;
    // A frame before the header is written, or after finalisation began, would be written over structure.
    if ((f.mode & zw_mode::clip_started) == 0 || s->finalise.finalising) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: clip has not been started", fn);
        return ZORVMXF_ERR_INVALID;
    }

    // A constant-size index states cp_length bytes for every edit unit: a package of another length would
    // put every later frame of the file at the wrong offset.
    if (c.index_type != zw_index::variable_size && c.cp_sizes.cp_length != 0 &&
        frame->total_length != c.cp_sizes.cp_length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: package of %lu bytes in a file of %lu-byte packages", fn,
                    static_cast<unsigned long>(frame->total_length),
                    static_cast<unsigned long>(c.cp_sizes.cp_length));
        return ZORVMXF_ERR_RANGE;
    }

    // 1. Room for the package and the partition pack that may follow it.
    const uint64_t reserve = f.partition_pack_reserve;
    const uint64_t needed = f.write_offset + frame->total_length + reserve;
    if (f.granted_end < needed) {
        // Asks for more than a segment's worth ahead, so that the reserve callback isn't needed
        // for each frame. The larger of the two figures is used, because a package far above the
        // estimate could exceed it.
        const uint64_t wanted = f.granted_end + c.estimated_frame_size * (f.segment_duration + 5) + reserve;
        // The grant is compared again after a successful reserve, since success alone does not
        // show that the package fits.
        if (zw_reserve(file, wanted > needed ? wanted : needed, fn) != ZORVMXF_OK || f.granted_end < needed) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no room for frame %llu", fn,
                        static_cast<unsigned long long>(f.frame_count));
            return ZORVMXF_ERR_NO_SPACE;
        }
    }

    // 2. Per-frame fields of the system item.
    const zw_cp_template& t = s->cp_template;
    if (t.made != 0) {
        uint8_t count[2];
        // The count has 16 bits and wraps: frame 65,535 is followed by 0.
        zorvmxf_put_be16(count, static_cast<uint16_t>(f.frame_count));
        // An offset of 0 means that the template has no such field; the same holds for the
        // timecode and the UMID below.
        if (t.continuity_offset != 0)
            zorvmxf_cpyout(file, &frame->cp, t.continuity_offset, count, 2);
        if ((c.cp_flags & zw_cp_flag::timecode) != 0 && t.timecode_offset != 0) {
            const zorvmxf_rational rate = zw_edit_rate(&c);
            // Thousandths keep fractional rates apart in an integer: 30000/1001 becomes 29970 and
            // 25/1 becomes 25000. The product is formed in 64 bits so that a large numerator can't
            // overflow, and an unusable rate gives 0.
            const uint32_t rate_x1000 =
                rate.den != 0 && rate.num > 0
                    ? static_cast<uint32_t>(uint64_t{uint32_t(rate.num)} * 1000 / rate.den)
                    : 0;
            const uint8_t drop = c.timecode.drop_frame;
            const uint32_t tc = zorvmxf_tc_from_frames(
                rate_x1000, drop, static_cast<uint32_t>(f.start_timecode + f.frame_count));
            // The timecode goes in lowest byte first; the last four bytes stay zero.
            uint8_t stamp[8] = {static_cast<uint8_t>(tc),
                                static_cast<uint8_t>(tc >> 8),
                                static_cast<uint8_t>(tc >> 16),
                                static_cast<uint8_t>(tc >> 24),
                                0,
                                0,
                                0,
                                0};
            // The top two bits of the first byte are flags and not part of the frame number. They
            // are cleared first, then bit 6 is set again for drop-frame counting.
            stamp[0] &= 0x3F;
            if (drop == 1)
                stamp[0] |= 0x40;
            zorvmxf_cpyout(file, &frame->cp, t.timecode_offset, stamp, 8);
        }
        if (t.umid_offset != 0) {
            uint8_t umid[32];
            zorvmxf_write_umid(file, umid, 2);
            zorvmxf_cpyout(file, &frame->cp, t.umid_offset, umid, 32);
        }
    }

    // 3. Index entry, or the partitions a full segment needs.
    const bool segment_full = f.frame_count != 0 && f.frame_count % f.segment_duration == 0;
    if ((f.mode & zw_mode::index_entries) != 0)
        code = zorvmxf_add_index_entry(file, frame);
    else if ((f.mode & zw_mode::streaming) != 0 && segment_full)
        code = zorvmxf_start_bp_flush_its_stream(file, frame);
    else if (c.file_layout == 5 && segment_full)
        code = zorvmxf_start_bp_flush_triads(file, 0, 0);
    // Returns before the frame is counted, so after ZORVMXF_ERR_BUSY, for example, the caller can
    // pass the same frame again.
    if (code != ZORVMXF_OK)
        return code;

    // 4. Counted; the caller writes the package here.
    ++f.frame_count;
    *file_offset_out = f.write_offset;
    // The offset handed out above was read after step 3, because the partitions written there move
    // write_offset. Advancing it now reserves the package's place for the caller.
    f.write_offset += frame->total_length;
    // Remembered so that zorvmxf_add_index_entry can tell partitions written after this package
    // from essence.
    f.last_frame_end = f.write_offset;
    return ZORVMXF_OK;
}

} // extern "C"
