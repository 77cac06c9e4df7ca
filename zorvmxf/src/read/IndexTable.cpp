// Index tables of a reading file: where the index lies and which file layout that means, segment parsing
// and loading, index entries, content-package offsets and lengths, payload spans and per-frame checks.
#include "ReadState.h"

#include "Klv.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kMaxIndexWithoutSize = uint64_t{1} << 30;

uint8_t* scratch_at(zorvmxf_file_t* file) {
    return file->scratch.data + file->read_state->scratch_delta;
}

int64_t read_rel(zorvmxf_file_t* file, uint64_t relative, uint64_t length, const char* fn) {
    return zr_read_scratch(file, file->read_state->header_position + relative, length, nullptr, fn);
}

// Item of an index table segment: registered tags, 2-byte lengths.
int32_t segment_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* segment, const char* name,
                     zorvmxf_byte_range_t* value) {
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get(name);
    if (!record)
        return ZORVMXF_ERR_NOT_FOUND;
    uint32_t ls = 2;
    return zorvmxf_find_local_tag_via_key(file, value, segment, record, &ls, 0);
}

// A stream id of the segment; a change from the one known so far is taken and noted.
int32_t read_sid(zorvmxf_file_t* file, const zorvmxf_byte_range_t* segment, const char* item,
                 const char* label, const char* fn, uint32_t& sid) {
    zorvmxf_byte_range_t v{};
    if (segment_item(file, segment, item, &v) != 0 || v.length != 4) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error finding %s", fn, label);
        return ZORVMXF_ERR_INVALID;
    }
    const uint32_t found = zorvmxf_be32(v.data);
    if (found != sid) {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: %s changed from %u to %u", fn, label, sid, found);
        sid = found;
    }
    return 0;
}

// Finds an index table segment in [p, p + avail): its offset from p, or a negative code.
int64_t find_segment(zorvmxf_file_t* file, uint8_t* p, uint64_t avail, zorvmxf_klv* out) {
    zorvmxf_byte_range_t range{p, avail};
    uint8_t* key = nullptr;
    ZORVMXF_TRY(zorvmxf_find_section(file, &key, &range, &zorvmxf_key_index_table));
    const uint64_t at = static_cast<uint64_t>(key - p);
    if (zorvmxf_klv_read(key, avail - at, out) != 0)
        return ZORVMXF_ERR_INVALID;
    return static_cast<int64_t>(at);
}

// Where a body partition pack starts right behind an index segment (an optional fill item between them), as
// the essence partition follows the index partition of a constant-size triad file; ZORVMXF_ERR_NOT_FOUND when
// anything else follows. A partition pack further on is not that partition: in a short clip the index found
// first may be the footer's, and behind it may lie the random index pack and whatever was written after the
// clip (a copy of its header partition), never this file's essence.
int64_t body_partition_behind(const uint8_t* p, uint64_t avail) {
    uint64_t at = 0;
    zorvmxf_klv fill{};
    if (zorvmxf_klv_read(p, avail, &fill) == 0 && zorvmxf_check_key(p, &zorvmxf_key_fill_item) == 0)
        at = fill.total;
    constexpr uint8_t kBodyPartition = 0x03; // byte 13 of a partition pack key: 02 header, 03 body, 04 footer
    if (avail - at < 16 || zorvmxf_check_key(p + at, &zorvmxf_key_generic_partition_pack) != 0 ||
        p[at + 13] != kBodyPartition)
        return ZORVMXF_ERR_NOT_FOUND;
    return static_cast<int64_t>(at);
}

} // namespace

bool zorvmxf_layout_is_segmented(int32_t layout) {
    return layout == 3 || layout == 4 || layout == 5;
}
bool zorvmxf_layout_has_index_repetition(int32_t layout) {
    return layout == 4 || layout == 5;
}

int32_t zorvmxf_parse_index_segment(zorvmxf_file_t* file, const zorvmxf_byte_range_t* segment) {
    static const char* const fn = "zorvmxf_parse_index_segment";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !segment) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t v{};
    if (segment_item(file, segment, "Edit Unit Byte Count", &v) != 0 || v.length != 4) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error finding edit_unit_byte_count", fn);
        return ZORVMXF_ERR_INVALID;
    }
    rs->edit_unit_byte_count = zorvmxf_be32(v.data);
    if (read_sid(file, segment, "IndexSID", "index_sid", fn, rs->index_sid) != 0 ||
        read_sid(file, segment, "BodySID", "body_sid", fn, rs->body_sid) != 0)
        return ZORVMXF_ERR_INVALID;
    if (segment_item(file, segment, "Slice Count", &v) != 0 || v.length != 1) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error finding slice count", fn);
        return ZORVMXF_ERR_INVALID;
    }
    rs->slice_count = v.data[0];
    // The delta entry array is optional: without it the element offsets are taken from the first package
    // (zorvmxf_init_cp_internals), as the array would give them.
    static const uint8_t kNoEntries[8] = {0, 0, 0, 0, 0, 0, 0, 6};
    const int32_t deltas = segment_item(file, segment, "Delta Entry Array", &v);
    if (deltas == ZORVMXF_ERR_NOT_FOUND)
        v = zorvmxf_byte_range_t{const_cast<uint8_t*>(kNoEntries), sizeof kNoEntries};
    else if (deltas != 0 || v.length < 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error getting delta entry array", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // A table as large as the item can be: one delta entry per element of a package, however many tracks.
    if (v.length > 8 + uint64_t{kZrMaxDeltaEntries} * 6) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space for delta entry array (%lu)", fn,
                    static_cast<unsigned long>(v.length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    const uint32_t deltaCount = zorvmxf_be32(v.data);
    const uint32_t deltaSize = zorvmxf_be32(v.data + 4);
    if (deltaSize != 6) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: don't know how to handle delta entry length %lu", fn,
                    static_cast<unsigned long>(deltaSize));
        return ZORVMXF_ERR_INVALID;
    }
    if (uint64_t{deltaCount} * 6 + 8 > v.length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error getting delta entry array", fn);
        return ZORVMXF_ERR_INVALID;
    }
    for (uint32_t i = 1; i < deltaCount; ++i) {
        const uint8_t prev = v.data[8 + 6 * (i - 1) + 1];
        const uint8_t cur = v.data[8 + 6 * i + 1];
        if (cur == prev || cur == prev + 1)
            continue;
        if (cur == prev + 2) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: accepting invalid slice number %u at index %u", fn, cur, i);
            continue;
        }
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid slice number %u at index %u", fn, cur, i);
        return ZORVMXF_ERR_INVALID;
    }
    rs->delta_count = deltaCount;
    std::memcpy(rs->delta_entries, v.data + 8, uint64_t{deltaCount} * 6);
    if (segment_item(file, segment, "Index Duration", &v) != 0 || v.length != 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error getting index duration", fn);
        return ZORVMXF_ERR_INVALID;
    }
    rs->segment_duration = zorvmxf_be64(v.data);
    if (rs->segment_duration == 0)
        rs->segment_duration = rs->duration;

    const int32_t r = segment_item(file, segment, "Index Entry Array", &v);
    if (r != 0) {
        rs->cp_type = 1;
        return 0;
    }
    uint32_t count = 0;
    if (v.length < 8 || zorvmxf_batch_check(v.data, v.length, 0, &count) != 0 ||
        zorvmxf_be32(v.data + 4) < 11) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid index entry array", fn);
        return ZORVMXF_ERR_INVALID;
    }
    rs->cp_type = 2;
    file->flags |= zorvmxf_flags::index_entry_array;
    // A finished file's segment places its packages by its entries: a duration that says otherwise (a flipped
    // bit) must not make the reader look for the segment's last packages in the next one.
    if (!rs->recovery_needed && count != 0 && count != rs->segment_duration) {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: index duration %llu, %u entries", fn,
                    static_cast<unsigned long long>(rs->segment_duration), count);
        rs->segment_duration = count;
    }
    rs->entry_size = zorvmxf_be32(v.data + 4);
    // The segment range starts at the value; the key and a 4-byte length stand before it.
    rs->entry_array_offset = static_cast<uint64_t>(v.data - segment->data) + 20;
    rs->its_length = segment->length + 20;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: use its_length %lu", fn, static_cast<unsigned long>(rs->its_length));
    return 0;
}

int64_t zorvmxf_load_index_segment(zorvmxf_file_t* file, uint64_t first, uint64_t last,
                                   uint8_t* destination) {
    static const char* const fn = "zorvmxf_load_index_segment";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !destination) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (rs->its_length == 0 || rs->its_length > file->scratch_size)
        return ZORVMXF_ERR_INVALID;
    uint64_t position = 0;
    if (rs->layout == 3 && first + 1 == file->partition_count && rs->footer_offset != 0) {
        // The segment of the last body partition's packages stands behind the footer partition pack.
        position = rs->footer_offset + rs->footer_pack_skip;
    } else if (rs->layout == 3) {
        if (first + 1 >= file->partition_count) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index error, %lu >= %lu", fn,
                        static_cast<unsigned long>(first + 1),
                        static_cast<unsigned long>(file->partition_count));
            return ZORVMXF_ERR_INVALID;
        }
        position = file->partition_offsets[first + 1] + rs->partition_pack_skip;
    } else {
        // Segments repeat at a fixed stride from the first one found (also for layout 4, where the first
        // one was found behind the footer's header metadata).
        position = rs->first_segment_position + first * rs->stride;
    }
    uint64_t n = 1;
    if (rs->layout != 3 && rs->stride != 0) {
        n = std::min<uint64_t>(last - first + 1, file->scratch_size / rs->stride);
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: try to read %u segments at once", fn, static_cast<unsigned>(n));
        const uint32_t align = zr_io_alignment(file);
        while (n > 1 && ((n - 1) * rs->stride + rs->its_length + 2 * align) > file->scratch_size) {
            --n;
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: reduce to %u segments at once", fn, static_cast<unsigned>(n));
        }
    }
    const uint64_t size = (n - 1) * rs->stride + rs->its_length;
    if (size + zr_io_alignment(file) > file->scratch_size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: internal error %lu < %lu", fn,
                    static_cast<unsigned long>(file->scratch_size), static_cast<unsigned long>(size));
        return ZORVMXF_ERR_INTERNAL;
    }
    const int64_t got = read_rel(file, position, size, fn);
    if (got < 0 || static_cast<uint64_t>(got) < (n - 1) * rs->stride + 17) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: error loading segment %lu: %ld (type %lu, offset 0x%llx, min_io 0x%lx)", fn,
                    static_cast<unsigned long>(first), static_cast<long>(got),
                    static_cast<unsigned long>(rs->layout), static_cast<unsigned long long>(position),
                    static_cast<unsigned long>(zr_io_alignment(file)));
        return ZORVMXF_ERR_READ;
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t* to = destination + i * rs->its_length;
        const uint64_t from = i * rs->stride;
        const uint64_t avail = std::min<uint64_t>(rs->its_length, static_cast<uint64_t>(got) - from);
        std::memset(to, 0, rs->its_length);
        if (file->callbacks.copy_in) {
            ZORVMXF_TRY_NEG(zorvmxf_cpyin(file, to, &file->scratch, rs->scratch_delta + from, avail));
        } else {
            std::memcpy(to, scratch_at(file) + from, avail);
        }
    }
    return static_cast<int64_t>(n);
}

namespace {

// Loads every segment of the file into the index buffer.
int32_t load_all_segments(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_init_index_access";
    zorvmxf_read_state* rs = file->read_state;
    if (rs->segment_duration == 0)
        return ZORVMXF_ERR_INVALID;
    zorvmxf_log(ZORVMXF_LOG_INFO, "index load start");
    const uint64_t segments = (rs->duration + rs->segment_duration - 1) / rs->segment_duration;
    // The segment count comes from the file's duration: its segments must fit in the file.
    const uint64_t limit = rs->file_size != 0 ? rs->file_size : kMaxIndexWithoutSize;
    if (segments == 0 || rs->its_length == 0 || segments > limit / rs->its_length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "index table buffer too small (%u, %u, %u, %u, %llu, %llu)", 0u, 0u,
                    0u, 0u, static_cast<unsigned long long>(segments),
                    static_cast<unsigned long long>(rs->its_length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    const uint64_t need = segments * rs->its_length;
    if (file->static_slot >= 0) {
        if (need > file->index_area_size) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "index table buffer too small (%u, %u, %u, %u, %llu, %llu)", 0u,
                        0u, 0u, 0u, static_cast<unsigned long long>(need),
                        static_cast<unsigned long long>(file->index_area_size));
            return ZORVMXF_ERR_NO_SPACE;
        }
        rs->index_buffer = file->index_area;
        rs->index_buffer_size = file->index_area_size;
    } else if (rs->index_buffer_size < need) {
        if (rs->index_buffer_owned)
            std::free(rs->index_buffer);
        rs->index_buffer = static_cast<uint8_t*>(std::malloc(need));
        rs->index_buffer_owned = rs->index_buffer != nullptr;
        rs->index_buffer_size = rs->index_buffer ? need : 0;
        if (!rs->index_buffer) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not alloc index buffer", fn);
            return ZORVMXF_ERR_ALLOC;
        }
    }
    uint64_t s = 0;
    while (s < segments) {
        const int64_t n =
            zorvmxf_load_index_segment(file, s, segments - 1, rs->index_buffer + s * rs->its_length);
        if (n <= 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not load index segment %u (%ld)", fn,
                        static_cast<unsigned>(s), static_cast<long>(n));
            return n < 0 ? static_cast<int32_t>(n) : ZORVMXF_ERR_INVALID;
        }
        s += static_cast<uint64_t>(n);
    }
    rs->first_loaded = 0;
    rs->loaded_count = segments;
    zorvmxf_log(ZORVMXF_LOG_INFO, "index load done (%u segments)", static_cast<unsigned>(segments));
    return 0;
}

// Index access of an unfinished file without index: the first content packages are measured.
int32_t scan_first_frames(zorvmxf_file_t* file);

int32_t scan_unfinished(zorvmxf_file_t* file, const char* message) {
    zorvmxf_read_state* rs = file->read_state;
    rs->recovery_needed = true;
    file->flags |= zorvmxf_flags::recovery_needed | zorvmxf_flags::index_entry_array;
    rs->layout = 4;
    rs->cp_type = 2;
    rs->slice_count = 1;
    zorvmxf_log(ZORVMXF_LOG_WARNING, message, "zorvmxf_init_index_access");
    return scan_first_frames(file);
}

// What one index table segment says of the frames it covers: from `start`, `entries` packages where it holds
// an entry per package, else `duration` packages of `unit_bytes` each.
struct SegmentCover {
    uint64_t start = 0;
    uint64_t duration = 0;
    uint64_t entries = 0;
    bool has_entries = false;
    uint32_t unit_bytes = 0;
    uint32_t index_sid = 0;
    uint32_t body_sid = 0;
};

// Index table segments code their items with fixed local tags.
constexpr uint16_t kTagStart = 0x3F0C, kTagDuration = 0x3F0D, kTagUnitBytes = 0x3F05, kTagIndexSid = 0x3F06,
                   kTagBodySid = 0x3F07, kTagEntries = 0x3F0A;

// The items of the segment whose value (`length` bytes) starts at `position`. Of the entry array only its
// count is read, checked against the array's length: a segment may be longer than the window read, its
// entries standing last.
bool read_segment_cover(zorvmxf_file_t* file, uint64_t position, uint64_t length, SegmentCover* out,
                        const char* fn) {
    const int64_t got = read_rel(file, position, std::min<uint64_t>(length, file->scratch_size / 2), fn);
    if (got <= 0)
        return false;
    const uint8_t* p = scratch_at(file);
    const uint64_t avail = std::min<uint64_t>(static_cast<uint64_t>(got), length);
    for (uint64_t i = 0; i + 4 <= avail;) {
        const uint16_t tag = zorvmxf_be16(p + i);
        const uint64_t size = zorvmxf_be16(p + i + 2);
        const uint8_t* v = p + i + 4;
        if (tag == kTagEntries) {
            if (size < 8 || i + 12 > avail || zorvmxf_be32(v + 4) < 11 ||
                uint64_t{zorvmxf_be32(v + 4)} * zorvmxf_be32(v) > size - 8)
                return false;
            out->entries = zorvmxf_be32(v);
            out->has_entries = true;
        }
        if (i + 4 + size > avail)
            break;
        if (tag == kTagStart && size == 8)
            out->start = zorvmxf_be64(v);
        else if (tag == kTagDuration && size == 8)
            out->duration = zorvmxf_be64(v);
        else if (tag == kTagUnitBytes && size == 4)
            out->unit_bytes = zorvmxf_be32(v);
        else if (tag == kTagIndexSid && size == 4)
            out->index_sid = zorvmxf_be32(v);
        else if (tag == kTagBodySid && size == 4)
            out->body_sid = zorvmxf_be32(v);
        i += 4 + size;
    }
    return true;
}

// A partition pack of the file: where the bytes behind it (and behind the fill item that follows it) start,
// relative to the header partition, its header and index byte counts and its body SID.
struct PartitionHead {
    uint64_t metadata = 0;
    uint64_t header_bytes = 0;
    uint64_t index_bytes = 0;
    uint32_t body_sid = 0;
    uint64_t essence() const { return metadata + header_bytes + index_bytes; }
};

bool read_partition_head(zorvmxf_file_t* file, uint64_t offset, PartitionHead* out, const char* fn) {
    const int64_t got = read_rel(file, offset, 512, fn);
    zorvmxf_klv pack{};
    if (got < 0 || zorvmxf_klv_read(scratch_at(file), static_cast<uint64_t>(got), &pack) != 0 ||
        pack.length < 88 || zorvmxf_check_key(pack.key, &zorvmxf_key_generic_partition_pack) != 0)
        return false;
    out->header_bytes = zorvmxf_be64(pack.value + 32);
    out->index_bytes = zorvmxf_be64(pack.value + 40);
    out->body_sid = zorvmxf_be32(pack.value + 60);
    out->metadata = offset + pack.total;
    zorvmxf_klv fill{};
    if (zorvmxf_klv_read(scratch_at(file) + pack.total, static_cast<uint64_t>(got) - pack.total, &fill) ==
            0 &&
        zorvmxf_check_key(fill.key, &zorvmxf_key_fill_item) == 0)
        out->metadata += fill.total;
    // Counts from the file: they must stay inside it.
    const zorvmxf_read_state* rs = file->read_state;
    const uint64_t limit = rs->file_size != 0 ? rs->file_size : kMaxIndexWithoutSize;
    return out->header_bytes <= limit && out->index_bytes <= limit && out->metadata <= limit &&
           out->header_bytes + out->index_bytes <= limit - out->metadata;
}

// Partition `k` of the file in file order, relative to the header partition: the header partition, the body
// partitions the random index pack lists, the footer partition. `count` gets how many there are.
uint64_t partition_at(const zorvmxf_file_t* file, uint32_t k, uint32_t* count) {
    const uint32_t bodies = file->partition_offsets ? file->partition_count : 0;
    const bool footer = file->read_state->footer_offset != 0;
    if (count)
        *count = 1 + bodies + (footer ? 1 : 0);
    if (k == 0)
        return 0;
    return k <= bodies ? file->partition_offsets[k - 1] : file->read_state->footer_offset;
}

// The frames the index of a finished file places, whatever its header metadata says of the clip's length: the
// end of the last index table segment of the clip's index (segments follow one another through the file, so
// the last partition that holds one covering frames holds the end), counted in entries where segments hold an
// entry per package. Packages of one size are placed as far as the segment's duration and the clip's essence
// partitions reach: no more than the essence bytes hold, and all of them where the segments leave their
// duration open (0). 0 where the index says nothing of it.
uint64_t indexed_frames(zorvmxf_file_t* file, const char* fn) {
    zorvmxf_read_state* rs = file->read_state;
    uint32_t partitions = 0;
    (void)partition_at(file, 0, &partitions);
    uint64_t end = 0;
    uint32_t unitBytes = 0;
    bool found = false, entries = false, open = false;
    for (uint32_t k = partitions; k-- > 0 && !found;) {
        PartitionHead head;
        if (!read_partition_head(file, partition_at(file, k, nullptr), &head, fn) || head.index_bytes == 0)
            continue;
        const uint64_t stop = head.essence();
        for (uint64_t at = head.metadata + head.header_bytes; at < stop && stop - at >= 17;) {
            const int64_t got = read_rel(file, at, kKlvHeadMax, fn);
            uint64_t length = 0;
            uint32_t ber = 0;
            if (got < 17 || zorvmxf_parse_length(scratch_at(file) + 16, &length, &ber) != 0)
                break;
            const bool segment = zorvmxf_check_key(scratch_at(file), &zorvmxf_key_index_table) == 0;
            const uint64_t value = at + 16 + ber;
            if (value > stop || length > stop - value)
                break;
            SegmentCover cover;
            if (segment && read_segment_cover(file, value, length, &cover, fn) &&
                (rs->index_sid == 0 || cover.index_sid == rs->index_sid) &&
                (rs->body_sid == 0 || cover.body_sid == 0 || cover.body_sid == rs->body_sid) &&
                (cover.has_entries || cover.unit_bytes != 0) && cover.start <= UINT64_MAX / 2) {
                const uint64_t covered = cover.has_entries ? cover.entries : cover.duration;
                if (covered != 0 && covered <= UINT64_MAX / 2) {
                    end = std::max(end, cover.start + covered);
                    entries = cover.has_entries;
                    unitBytes = cover.unit_bytes;
                    found = true;
                } else if (!cover.has_entries && !found) {
                    open = true;
                    unitBytes = cover.unit_bytes;
                }
            }
            at = value + length;
        }
    }
    if (!found && !open)
        return 0;
    if (found && (entries || end == rs->duration))
        return end;
    // Packages of one size: as many as the clip's essence partitions hold whole.
    uint64_t units = 0;
    for (uint32_t k = 0; k < partitions; ++k) {
        PartitionHead head;
        const uint64_t here = partition_at(file, k, nullptr);
        if (!read_partition_head(file, here, &head, fn) || head.body_sid == 0 ||
            head.body_sid != rs->body_sid)
            continue;
        const uint64_t next = k + 1 < partitions                    ? partition_at(file, k + 1, nullptr)
                              : rs->file_size > rs->header_position ? rs->file_size - rs->header_position
                                                                    : 0;
        if (next > head.essence())
            units += (next - head.essence()) / unitBytes;
    }
    return found ? std::min(end, units) : units;
}

} // namespace

int32_t zorvmxf_init_index_access(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_init_index_access";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // A finished file's index says how many packages the clip holds: a duration of its header metadata that a
    // flipped bit changed must neither leave frames out nor add frames that are not there. The file is read
    // with the index's count; the header's own word stays for zorvmxf_get_header_duration. An unknown
    // duration, an unfinished recording's, is the recovery's.
    if (!rs->recovery_needed && !(file->flags & zorvmxf_flags::no_rip) && rs->stated_duration != UINT64_MAX) {
        rs->durations_comparable = true;
        const uint64_t placed = indexed_frames(file, fn);
        if (placed != 0) {
            if (placed != rs->stated_duration)
                zorvmxf_log(ZORVMXF_LOG_INFO, "%s: the header gives %llu frames, the index places %llu", fn,
                            static_cast<unsigned long long>(rs->stated_duration),
                            static_cast<unsigned long long>(placed));
            rs->duration = placed;
            rs->duration_from_index = true;
        }
    }
    rs->index_initialised = false;
    rs->loaded_count = 0;
    rs->stride = 0;
    rs->cp = zorvmxf_cp_layout{};
    file->flags &= ~zorvmxf_flags::index_entry_array;
    const bool footerMetadata = (file->flags & zorvmxf_flags::footer_metadata) != 0;
    const bool indexAfterMetadata = rs->index_byte_count != 0;
    // A file written in one pass keeps the index of a single-header layout in its header partition, while its
    // complete metadata is in the footer.
    const bool indexInHeader = footerMetadata && !indexAfterMetadata && rs->header_partition_index_bytes != 0;
    uint64_t position = 0;
    if (indexInHeader) {
        position = rs->header_pack_skip + rs->header_partition_header_bytes;
    } else if (indexAfterMetadata) {
        position = rs->partition_pack_skip + rs->header_byte_count;
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: ri %lu, pps %lu, hbc %lu", fn,
                    static_cast<unsigned long>(rs->header_position),
                    static_cast<unsigned long>(rs->partition_pack_skip),
                    static_cast<unsigned long>(rs->header_byte_count));
        if (footerMetadata) {
            position += rs->footer_offset;
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: add fpo %llu", fn,
                        static_cast<unsigned long long>(rs->footer_offset));
        }
    } else {
        if (file->partition_count == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index table error (1)", fn);
            return ZORVMXF_ERR_NOT_FOUND;
        }
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: search first body partition", fn);
        position = file->partition_offsets[0];
    }
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: read %lu at 0x%llx", fn,
                static_cast<unsigned long>(file->scratch_size / 2),
                static_cast<unsigned long long>(position));
    int64_t got = read_rel(file, position, file->scratch_size / 2, fn);
    if (got < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error during read (1), (%d/%s)", fn, errno, std::strerror(errno));
        return ZORVMXF_ERR_READ;
    }
    zorvmxf_klv segment{};
    int64_t at = find_segment(file, scratch_at(file), static_cast<uint64_t>(got), &segment);
    uint64_t bufferStart = position;
    if (at >= 0) {
        if (indexInHeader) {
            rs->layout = 1;
        } else if (indexAfterMetadata) {
            if (!footerMetadata)
                rs->layout = 1;
            else
                rs->layout = (file->partition_count >= 2 && (file->partition_flags[1] & 0xA) != 0xA) ? 5 : 4;
        } else if ((file->flags & zorvmxf_flags::no_rip) && file->partition_count < 2) {
            const uint64_t behind = static_cast<uint64_t>(at) + segment.total;
            const int64_t pack =
                body_partition_behind(scratch_at(file) + behind, static_cast<uint64_t>(got) - behind);
            if (pack >= 0) {
                rs->layout = 5;
                file->partition_offsets[1] = position + behind + static_cast<uint64_t>(pack);
                file->partition_flags[0] = 0x1 | 0x2;
                file->partition_flags[1] = 0x1 | 0x8;
                file->partition_count = 2;
                rs->partition_duration = 5;
            } else {
                rs->layout = 2;
            }
        } else {
            rs->layout = file->partition_count < 2 ? 2 : 5;
        }
        // Without a random index pack the file was never finished, however much of its index is there.
        if (file->flags & zorvmxf_flags::no_rip) {
            rs->recovery_needed = true;
            file->flags |= zorvmxf_flags::recovery_needed;
        }
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s:%d found first index segment", fn, __LINE__);
    } else {
        if (file->flags & zorvmxf_flags::no_rip)
            return scan_unfinished(file, "%s: no index table found, scan for first frame");
        const bool second = file->partition_count > 1;
        position = second ? file->partition_offsets[1] : rs->footer_offset;
        got = read_rel(file, position, file->scratch_size / 2, fn);
        if (got < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error during read (2), (%d/%s)", fn, errno,
                        std::strerror(errno));
            return ZORVMXF_ERR_READ;
        }
        at = find_segment(file, scratch_at(file), static_cast<uint64_t>(got), &segment);
        rs->layout = second ? 3 : 4;
        if (at < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index table error (2)", fn);
            return static_cast<int32_t>(at);
        }
        bufferStart = position;
    }
    rs->first_segment_position = bufferStart + static_cast<uint64_t>(at);
    zorvmxf_byte_range_t value{const_cast<uint8_t*>(segment.value), segment.length};
    ZORVMXF_TRY(zorvmxf_parse_index_segment(file, &value));

    if (file->flags & zorvmxf_flags::index_entry_array) {
        // An unfinished file that does not know its duration cannot say how many segments to load: its first
        // packages are measured instead, and recovery collects the segments that were written.
        if ((file->flags & (zorvmxf_flags::no_rip | ZORVMXF_OPEN_RECOVERY_ALLOWED)) &&
            (rs->duration == 0 || rs->duration == UINT64_MAX)) {
            file->partition_count = 1;
            return scan_unfinished(file, "%s: index table incomplete, scan for first frame");
        }
        if (rs->segment_duration < rs->duration && rs->layout != 3) {
            const uint64_t after = static_cast<uint64_t>(at) + segment.total;
            zorvmxf_klv next{};
            const int64_t nextAt =
                after < static_cast<uint64_t>(got)
                    ? find_segment(file, scratch_at(file) + after, static_cast<uint64_t>(got) - after, &next)
                    : -6;
            if (nextAt < 0) {
                // An unfinished file may have stopped before its next segment: its first packages are
                // measured as if no index had been written.
                if (file->flags & zorvmxf_flags::no_rip) {
                    file->partition_count = 1;
                    return scan_unfinished(file, "%s: index table incomplete, scan for first frame");
                }
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index table error (can not handle segment offset)", fn);
                return ZORVMXF_ERR_INVALID;
            }
            rs->stride = segment.total + static_cast<uint64_t>(nextAt);
        } else {
            rs->stride = rs->its_length;
        }
        ZORVMXF_TRY(load_all_segments(file));
    } else if (rs->edit_unit_byte_count == 0) {
        // Neither per-frame entries nor a constant size: no frame could be located.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index table error: needs index entry array", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (rs->duration == 0 || rs->duration == UINT64_MAX) {
        rs->recovery_needed = true;
        file->flags |= zorvmxf_flags::recovery_needed;
    }
    rs->index_initialised = true;
    return 0;
}

namespace {

bool is_key(const uint8_t* p, const zorvmxf_match_key_t* record) {
    return record && zorvmxf_check_key(p, record) == 0;
}

// Measures up to five content packages from `position` (relative to the header partition): each one runs from
// its system metadata pack (its picture element in packages without a system item) to the next package or
// partition. Sizes and per-frame sound sample counts go out; the result is the number of complete packages,
// or a negative code. A package the written bytes end in counts only when each of its elements is there
// whole: a file cut between two of them (behind the system item, in front of the sound) ends on an item
// boundary too.
int64_t measure_packages(zorvmxf_file_t* file, uint64_t position, uint64_t* sizes, uint32_t* samples,
                         uint64_t* first) {
    static const char* const fn = "zorvmxf_init_index_access";
    zorvmxf_read_state* rs = file->read_state;
    const zorvmxf_match_key_t* systemPack = ZR_KEY("System Metadata Pack");
    const uint64_t window = std::min<uint64_t>(file->scratch_size / 2, 65536);
    const uint32_t soundElements =
        rs->has_sound && rs->sound_element_key ? std::max<uint32_t>(rs->sound_count, 1) : 0;
    int64_t count = 0;
    bool inPackage = false;
    uint64_t start = 0;
    rs->packages_open_with_picture = false;
    bool picture = false, data = false;
    uint32_t sounds = 0;
    // Every step moves forward by a whole KLV, so the walk ends at the file's end or after the sixth package;
    // the step limit guards against files made of nothing but tiny items.
    for (uint32_t steps = 0; steps < 100000 && count < 5; ++steps) {
        const int64_t got = read_rel(file, position, window, fn);
        if (got < 0)
            return got;
        zorvmxf_klv klv{};
        if (got < 17 || zorvmxf_klv_read(scratch_at(file), static_cast<uint64_t>(got), &klv) != 0) {
            // A KLV whose value runs past the window is only skipped when its header is readable.
            uint64_t length = 0;
            uint32_t ber = 0;
            if (got < 25 || scratch_at(file)[0] != 0x06 ||
                zorvmxf_parse_length(scratch_at(file) + 16, &length, &ber) != 0)
                break; // end of the written bytes
            klv.total = 16 + ber + length;
            klv.key = scratch_at(file);
        }
        // Packages open with a system item, or, when the first picture comes before any system item, with
        // their picture.
        if (count == 0 && !inPackage && is_key(klv.key, rs->picture_element_key))
            rs->packages_open_with_picture = true;
        const bool system =
            is_key(klv.key, rs->packages_open_with_picture ? rs->picture_element_key : systemPack);
        const bool pack = zorvmxf_check_key(klv.key, &zorvmxf_key_generic_partition_pack) == 0;
        if ((system || pack) && inPackage) {
            sizes[count++] = position - start;
            inPackage = false;
        }
        if (rs->file_size != 0 &&
            (klv.total > rs->file_size || rs->header_position + position > rs->file_size - klv.total))
            break; // the item runs past the written bytes
        if (system && count < 5) {
            if (count == 0 && first)
                *first = position;
            inPackage = true;
            start = position;
            samples[count] = 0;
            picture = rs->packages_open_with_picture;
            data = false;
            sounds = 0;
        } else if (inPackage && is_key(klv.key, rs->picture_element_key)) {
            picture = true;
        } else if (inPackage && is_key(klv.key, rs->data_element_key)) {
            data = true;
        } else if (inPackage && soundElements != 0 && is_key(klv.key, rs->sound_element_key)) {
            ++sounds;
            // The sound elements may take more than the window read here: they are read from the file. The
            // written bytes may end inside them, which only leaves this package open.
            uint32_t n = 0, stride = 0, header = 0, span = 0;
            if (samples[count] == 0 && zr_check_sound_at(file, rs->header_position + position, &n, &stride,
                                                         &header, &span, nullptr, ZORVMXF_LOG_DEBUG) == 0) {
                samples[count] = n;
                rs->cp.sound_header_length = header;
                rs->cp.sound_span = span;
                rs->cp.sound_channel_stride = stride;
            }
        }
        position += klv.total;
    }
    // Only a package still open has a slot to look at: after the fifth is measured every slot is used.
    if (inPackage && count < 5) {
        const bool whole = (picture || rs->picture_element_key == nullptr) && sounds >= soundElements &&
                           (soundElements == 0 || samples[count] != 0) &&
                           (rs->data_element_key == nullptr || data);
        if (whole)
            sizes[count++] = position - start; // the written bytes end behind the last package's last element
    }
    return count;
}

int32_t scan_first_frames(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_init_index_access";
    zorvmxf_read_state* rs = file->read_state;
    const uint64_t partition = file->partition_count ? file->partition_offsets[0] : 0;
    const int64_t got = read_rel(file, partition, file->scratch_size / 2, fn);
    zorvmxf_klv pack{};
    int32_t r = got < 0 ? static_cast<int32_t>(got)
                        : zorvmxf_klv_read(scratch_at(file), static_cast<uint64_t>(got), &pack);
    if (r == 0 && (pack.length < 88 || zorvmxf_check_key(pack.key, &zorvmxf_key_generic_partition_pack) != 0))
        r = ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no partition pack found, can not continue: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    uint32_t kag = zorvmxf_be32(pack.value + 4);
    if (kag == 1)
        kag = rs->kag;
    rs->kag = std::max({rs->kag, kag, zr_io_alignment(file)});
    const uint64_t headerBytes = zorvmxf_be64(pack.value + 32);
    const uint64_t indexBytes = zorvmxf_be64(pack.value + 40);
    if (rs->cp_type == 2 && rs->file_size == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: file size not available: %ld (%s) but needed for VBR essence recovery", fn,
                    static_cast<long>(ZORVMXF_ERR_PARAM), zorvmxf_strerror(ZORVMXF_ERR_PARAM));
        return ZORVMXF_ERR_PARAM;
    }
    rs->segment_duration = 10;
    rs->partition_duration = 10;
    ZORVMXF_TRY(zorvmxf_index_buffer_init(file, (rs->file_size + 83886080) / 250000));

    // The packages follow the partition pack, its fill item, and the metadata and index bytes it announces.
    uint64_t position = partition + pack.total;
    zorvmxf_klv fill{};
    if (pack.total < static_cast<uint64_t>(got) &&
        zorvmxf_klv_read(scratch_at(file) + pack.total, static_cast<uint64_t>(got) - pack.total, &fill) ==
            0 &&
        zorvmxf_check_key(fill.key, &zorvmxf_key_fill_item) == 0)
        position += fill.total;
    if (headerBytes > UINT64_MAX / 2 || indexBytes > UINT64_MAX / 2 ||
        (rs->file_size != 0 && position + headerBytes + indexBytes > rs->file_size))
        return ZORVMXF_ERR_INVALID;
    position += headerBytes + indexBytes;

    uint64_t sizes[5] = {};
    uint32_t samples[5] = {};
    uint64_t first = 0;
    const int64_t measured = measure_packages(file, position, sizes, samples, &first);
    if (measured < 0)
        return static_cast<int32_t>(measured);
    zorvmxf_cp_layout& cp = rs->cp;
    if (measured == 0) {
        // Nothing complete was written: the recovery finds that out on its own.
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: done, %u/%u/%u/%u", fn, rs->kag, 0u, 0u, 0u);
        return 0;
    }
    uint64_t sum = 0;
    for (int64_t i = 0; i < measured; ++i)
        sum += sizes[i];
    const uint64_t align = std::max<uint64_t>(rs->kag, 1);
    const uint64_t average = (sum + static_cast<uint64_t>(measured) - 1) / static_cast<uint64_t>(measured);
    rs->measured_cp_size = (average + align - 1) / align * align;
    cp.first_cp_offset = rs->header_position + first;

    if (rs->has_sound) {
        // Only frames the file's duration allows count towards the cycle (an unknown duration allows all).
        uint64_t frames = static_cast<uint64_t>(measured);
        if (rs->duration != 0 && rs->duration != UINT64_MAX)
            frames = std::min(frames, rs->duration);
        uint32_t smallest = UINT32_MAX, largest = 0;
        for (uint64_t j = 0; j < frames; ++j) {
            smallest = std::min(smallest, samples[j]);
            largest = std::max(largest, samples[j]);
        }
        if (smallest == 0 || largest - smallest > 1) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: found invalid sample sequence, dist %d", fn,
                        static_cast<int>(largest - smallest));
            return ZORVMXF_ERR_INVALID;
        }
        cp.sequence.base = smallest;
        cp.sequence.cycle_length = smallest == largest ? 0 : 5;
        cp.sequence.pattern = 0;
        for (uint64_t j = 0; j < frames && smallest != largest; ++j)
            if (samples[j] == largest)
                cp.sequence.pattern |= 1u << j;
    }
    zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: done, %u/%u/%u/%u", fn, static_cast<unsigned>(rs->measured_cp_size),
                cp.sequence.base, cp.sequence.cycle_length, cp.sequence.pattern);
    cp.known = true;
    return 0;
}

} // namespace

uint64_t zr_segment_frames(zorvmxf_rational rate, uint32_t partitionDuration) {
    return zorvmxf_calc_segment_duration(rate, partitionDuration);
}

uint64_t zorvmxf_calc_its_length(const zorvmxf_index_layout_t* layout, uint64_t segment_duration) {
    if (!layout)
        return 0;
    const uint64_t deltas = 1 + uint64_t{layout->sound_streams} + (layout->without_system_item ? 0 : 1) +
                            (layout->has_data ? 1 : 0);
    if (segment_duration == 0)
        return 117 + 6 * deltas;
    uint64_t entry = layout->slice_count <= 1 ? 15 : 11 + 4 * uint64_t{layout->slice_count};
    if (layout->without_slice_offsets)
        entry -= 4;
    return 129 + 6 * deltas + segment_duration * entry;
}

int32_t zorvmxf_index_buffer_init(zorvmxf_file_t* file, uint64_t frame_count) {
    static const char* const fn = "zorvmxf_index_buffer_init";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (rs->segment_duration == 0)
        rs->segment_duration = zr_segment_frames(rs->edit_rate, 10);
    const uint64_t duration = rs->segment_duration;
    zorvmxf_index_layout_t layout{};
    layout.sound_streams = rs->has_sound ? rs->sound_count : 0;
    layout.has_data = rs->data_element_key ? 1 : 0;
    layout.slice_count = 1;
    rs->its_length = zorvmxf_calc_its_length(&layout, duration);
    rs->entry_size = 15;
    uint64_t segments = frame_count / duration + 1;

    if (file->static_slot >= 0) {
        // Slot memory: the slot's index area takes the entries, its partition tables bound the frame count.
        if (segments > file->partition_capacity) {
            zorvmxf_log(ZORVMXF_LOG_WARNING,
                        "%s: limiting frame_count to %llu due to max. partition count %lu", fn,
                        static_cast<unsigned long long>(duration * file->partition_capacity),
                        static_cast<unsigned long>(file->partition_capacity));
            segments = file->partition_capacity;
        }
        if (zorvmxf_layout_has_index_repetition(rs->layout)) {
            rs->index_buffer = file->index_area;
            rs->index_buffer_size = file->index_area_size;
            rs->index_buffer_owned = false;
        }
        return 0;
    }

    // Sizes come from the file's length: refuse what no file could need instead of asking for it.
    const uint64_t entryBytes = duration * 15;
    if (segments > UINT32_MAX || entryBytes > (uint64_t{1} << 32) ||
        (zorvmxf_layout_has_index_repetition(rs->layout) &&
         segments > (uint64_t{1} << 40) / rs->its_length)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of index buffer failed", fn);
        return ZORVMXF_ERR_ALLOC;
    }
    uint8_t* entries = nullptr;
    uint64_t* offsets = nullptr;
    uint32_t* flags = nullptr;
    uint8_t* records = nullptr;
    uint8_t* segmentsBuffer = nullptr;
    const char* failed = nullptr;
    if (!(entries = static_cast<uint8_t*>(std::calloc(entryBytes, 1))))
        failed = "%s: allocation of index buffer failed";
    const bool grow =
        segments > file->partition_capacity || !file->partition_offsets || !file->partition_flags;
    const uint64_t capacity = std::max<uint64_t>(segments, file->partition_capacity);
    if (!failed && grow && !(offsets = static_cast<uint64_t*>(std::calloc(capacity, 8))))
        failed = "%s: allocation of partition offset buffer failed";
    if (!failed && grow && !(flags = static_cast<uint32_t*>(std::calloc(capacity, 4))))
        failed = "%s: allocation of partition offset buffer failed";
    // A partition pack record per partition (2 KiB each) is what a writer keeps; a reading handle keeps none,
    // so only an existing table is grown to stay in step with the offsets.
    if (!failed && grow && file->partition_records &&
        !(records = static_cast<uint8_t*>(std::calloc(capacity, kStaticPartitionRecordSize))))
        failed = "%s: allocation of partition packs buffer failed";
    if (!failed && zorvmxf_layout_has_index_repetition(rs->layout) &&
        !(segmentsBuffer = static_cast<uint8_t*>(std::calloc(segments, rs->its_length))))
        failed = "%s: allocation of index table buffer failed";
    if (failed) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, failed, fn);
        std::free(entries);
        std::free(offsets);
        std::free(flags);
        std::free(records);
        return ZORVMXF_ERR_ALLOC;
    }
    std::free(file->index_area);
    file->index_area = entries;
    file->index_area_size = entryBytes;
    if (grow) {
        // The partitions found so far stay in the larger tables.
        if (file->partition_offsets)
            std::memcpy(offsets, file->partition_offsets, uint64_t{file->partition_count} * 8);
        if (file->partition_flags)
            std::memcpy(flags, file->partition_flags, uint64_t{file->partition_count} * 4);
        std::free(file->partition_offsets);
        std::free(file->partition_flags);
        file->partition_offsets = offsets;
        file->partition_flags = flags;
    }
    if (records) {
        if (file->partition_records)
            std::memcpy(records, file->partition_records,
                        uint64_t{file->partition_count} * kStaticPartitionRecordSize);
        std::free(file->partition_records);
        file->partition_records = records;
    }
    file->partition_capacity = static_cast<uint32_t>(capacity);
    if (segmentsBuffer) {
        if (rs->index_buffer_owned)
            std::free(rs->index_buffer);
        rs->index_buffer = segmentsBuffer;
        rs->index_buffer_size = segments * rs->its_length;
        rs->index_buffer_owned = true;
    }
    return 0;
}

int32_t zorvmxf_get_index_entry(zorvmxf_file_t* file, uint64_t frame, const uint8_t** entry_out) {
    static const char* const fn = "zorvmxf_get_index_entry";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !entry_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!(file->flags & zorvmxf_flags::index_entry_array) || !rs->index_buffer || rs->segment_duration == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file has no index entry array", fn);
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    const uint64_t segment = frame / rs->segment_duration;
    const uint64_t entry = frame % rs->segment_duration;
    if (segment < rs->first_loaded || segment >= rs->first_loaded + rs->loaded_count) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: load of segment %lu failed", fn,
                    static_cast<unsigned long>(segment));
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    const uint8_t* slot = rs->index_buffer + (segment - rs->first_loaded) * rs->its_length;
    zorvmxf_klv klv{};
    if (zorvmxf_klv_read(slot, rs->its_length, &klv) != 0 ||
        zorvmxf_check_key(slot, &zorvmxf_key_index_table) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no index table segment in slot %lu", fn,
                    static_cast<unsigned long>(segment));
        return ZORVMXF_ERR_INVALID;
    }
    zorvmxf_byte_range_t value{const_cast<uint8_t*>(klv.value), klv.length};
    zorvmxf_byte_range_t array{};
    if (segment_item(file, &value, "Index Entry Array", &array) != 0 || array.length < 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file has no index entry array", fn);
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    const uint32_t count = zorvmxf_be32(array.data);
    const uint32_t size = zorvmxf_be32(array.data + 4);
    if (size != rs->entry_size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle index array element length %lu!", fn,
                    static_cast<unsigned long>(size));
        return ZORVMXF_ERR_INVALID;
    }
    if (entry >= count || 8 + (entry + 1) * size > array.length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: element count %lu, need index %lu!", fn,
                    static_cast<unsigned long>(count), static_cast<unsigned long>(entry));
        return ZORVMXF_ERR_INVALID;
    }
    *entry_out = array.data + 8 + entry * size;
    return 0;
}

int32_t zorvmxf_partition_index_of_frame_get(zorvmxf_file_t* file, uint64_t frame, uint64_t* index_out) {
    static const char* const fn = "zorvmxf_partition_index_of_frame_get";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !index_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const uint64_t duration = rs->partition_duration ? rs->partition_duration : rs->segment_duration;
    if (duration == 0)
        return ZORVMXF_ERR_INVALID;
    uint64_t index = frame / duration;
    if (rs->layout == 5)
        index = index * 3 + (rs->cp_type == 1 ? 1 : 0);
    if (index >= file->partition_count) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: inconsistent partition count for %llu: %llu, %llu", fn,
                    static_cast<unsigned long long>(frame), static_cast<unsigned long long>(index),
                    static_cast<unsigned long long>(file->partition_count));
        return ZORVMXF_ERR_INVALID;
    }
    *index_out = index;
    return 0;
}

int32_t zorvmxf_get_cp_offset(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset_out) {
    static const char* const fn = "zorvmxf_get_cp_offset";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, offset_out != nullptr, fn, rs));
    int32_t r = 0;
    if (!rs->cp.known && (r = zorvmxf_init_cp_internals(file)) != 0)
        return r;
    ZORVMXF_TRY(zorvmxf_prepare_index_entry(file, frame));
    if (frame >= rs->duration && !rs->recovery_needed) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: frame requested %llu, duration %llu", fn,
                    static_cast<unsigned long long>(frame), static_cast<unsigned long long>(rs->duration));
        return ZORVMXF_ERR_RANGE;
    }
    return zorvmxf_get_cp_offset_nocheck(file, frame, offset_out);
}

int32_t zorvmxf_get_cp_length(zorvmxf_file_t* file, uint64_t frame, uint32_t* length_out) {
    static const char* const fn = "zorvmxf_get_cp_length";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, length_out != nullptr, fn, rs));
    // The last package of a recovered clip ends where the recovery found its last element, no further: the
    // cut that ended the recording may have taken the fill behind it (which a constant-size package's edit
    // unit counts, and which the spans learnt from the first package count).
    const bool recoveredLast = rs->recovery_write_offset != 0 && frame + 1 == rs->duration;
    auto recovered_end = [&](uint64_t offset, uint64_t end) {
        return recoveredLast && offset < rs->recovery_write_offset ? std::min(end, rs->recovery_write_offset)
                                                                   : end;
    };
    if (rs->edit_unit_byte_count != 0) {
        *length_out = static_cast<uint32_t>(rs->edit_unit_byte_count);
        uint64_t start = 0;
        if (recoveredLast && zorvmxf_get_cp_offset(file, frame, &start) == 0)
            *length_out =
                static_cast<uint32_t>(recovered_end(start, start + rs->edit_unit_byte_count) - start);
        return 0;
    }
    uint64_t offset = 0;
    int32_t r = zorvmxf_get_cp_offset(file, frame, &offset);
    if (r != 0)
        return r;
    uint64_t end = 0;
    const uint64_t segmentDuration = rs->partition_duration ? rs->partition_duration : rs->segment_duration;
    auto partition_end = [&](uint64_t* out) -> int32_t {
        uint64_t index = 0;
        ZORVMXF_TRY(zorvmxf_partition_index_of_frame_get(file, frame, &index));
        if (index + 1 >= file->partition_count) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: inconsistent partition count for %llu: %llu, %llu", fn,
                        static_cast<unsigned long long>(frame), static_cast<unsigned long long>(index + 1),
                        static_cast<unsigned long long>(file->partition_count));
            return ZORVMXF_ERR_INVALID;
        }
        const uint64_t from = rs->header_position + file->partition_offsets[index];
        const uint64_t to = rs->header_position + file->partition_offsets[index + 1];
        if (!(offset > from && offset < to)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: inconsistent offsets for %llu: %llu, %llu", fn,
                        static_cast<unsigned long long>(frame), static_cast<unsigned long long>(from),
                        static_cast<unsigned long long>(to));
            return ZORVMXF_ERR_INVALID;
        }
        *out = to;
        return 0;
    };
    if (zorvmxf_layout_is_segmented(rs->layout) && segmentDuration != 0 &&
        (frame + 1) % segmentDuration == 0 && frame + 1 < rs->duration && file->partition_count > 1) {
        ZORVMXF_TRY(partition_end(&end));
    } else if (frame + 1 < rs->duration) {
        ZORVMXF_TRY(zorvmxf_get_cp_offset(file, frame + 1, &end));
    } else if (rs->layout == 5) {
        uint64_t index = 0;
        const bool lastPartition = zorvmxf_partition_index_of_frame_get(file, frame, &index) == 0 &&
                                   index + 1 >= file->partition_count;
        if (lastPartition && (file->flags & zorvmxf_flags::no_rip) &&
            (file->flags & zorvmxf_flags::index_entry_array)) {
            // An unfinished triad file has nothing behind its last package: its elements give its length.
            const uint8_t* entry = nullptr;
            ZORVMXF_TRY(zorvmxf_get_index_entry(file, frame, &entry));
            const uint64_t slice = rs->entry_size >= 15 ? zorvmxf_be32(entry + 11) : 0;
            end = offset + slice + rs->cp.sound_span + rs->cp.data_span;
        } else {
            ZORVMXF_TRY(partition_end(&end));
        }
    } else {
        // The last package ends at the footer, or at a partition written behind it (the last segment's index
        // partition of segmented files).
        end = rs->header_position + rs->footer_offset;
        for (uint32_t i = 0; i < file->partition_count; ++i) {
            const uint64_t partition = rs->header_position + file->partition_offsets[i];
            if (partition > offset) {
                end = std::min(end, partition);
                break;
            }
        }
    }
    end = recovered_end(offset, end);
    if (end < offset || end - offset > UINT32_MAX) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: internal error, frame_id %llu, %llu > %llu", fn,
                    static_cast<unsigned long long>(frame), static_cast<unsigned long long>(offset),
                    static_cast<unsigned long long>(end));
        return ZORVMXF_ERR_INTERNAL;
    }
    *length_out = static_cast<uint32_t>(end - offset);
    return 0;
}

int32_t zorvmxf_get_index_data(zorvmxf_file_t* file, uint64_t frame, zorvmxf_index_data_t* record_out) {
    static const char* const fn = "zorvmxf_get_index_data";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !record_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *record_out = zorvmxf_index_data_t{};
    if (frame >= rs->duration && !rs->recovery_needed) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: frame requested %llu, duration %llu", fn,
                    static_cast<unsigned long long>(frame), static_cast<unsigned long long>(rs->duration));
        return ZORVMXF_ERR_RANGE;
    }
    ZORVMXF_TRY(zorvmxf_get_cp_offset(file, frame, &record_out->cp_offset));
    ZORVMXF_TRY(zorvmxf_get_cp_length(file, frame, &record_out->cp_length));
    if (file->flags & zorvmxf_flags::index_entry_array) {
        const uint8_t* entry = nullptr;
        ZORVMXF_TRY(zorvmxf_get_index_entry(file, frame, &entry));
        record_out->temporal_offset = static_cast<int8_t>(entry[0]);
        record_out->key_frame_offset = static_cast<int8_t>(entry[1]);
        record_out->index_flags = entry[2];
        if (rs->entry_size >= 15)
            record_out->first_slice_offset = zorvmxf_be32(entry + 11);
    }
    if (rs->delta_count > 2) {
        if (rs->has_sound)
            record_out->sound_element_delta = zorvmxf_be32(rs->delta_entries + 6 * 2 + 2);
        if (rs->data_count > 0) {
            const uint32_t i = 2 + (rs->has_sound ? std::max(rs->sound_count, 1u) : 0);
            if (i < rs->delta_count)
                record_out->data_element_delta = zorvmxf_be32(rs->delta_entries + 6 * i + 2);
        }
    }
    return 0;
}

int32_t zorvmxf_get_video_relative_offset(zorvmxf_file_t* file, uint64_t, uint64_t* offset_out) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !offset_out) {
        ZORVMXF_NULL_ARG("zorvmxf_get_video_relative_offset");
        return ZORVMXF_ERR_PARAM;
    }
    if (!rs->cp.known) {
        ZORVMXF_TRY(zorvmxf_init_cp_internals(file));
    }
    *offset_out = uint64_t{rs->cp.picture_delta} + rs->cp.picture_header_length;
    return 0;
}

int32_t zorvmxf_umid_get(zorvmxf_file_t* file, const zorvmxf_byte_range_t* buffer, uint8_t* umid_out,
                         uint16_t* umid_length, uint64_t* pack_length) {
    static const char* const fn = "zorvmxf_umid_get";
    if (!file || !buffer || !umid_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!zr_is_read_file(file, fn))
        return ZORVMXF_ERR_FILE_MODE;
    zorvmxf_byte_range_t range = *buffer;
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    const int32_t r =
        zorvmxf_find_section_with_len(file, &value, &ber, &range, ZR_KEY("Package Metadata Set"));
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: package metadata set not found", fn);
        return r;
    }
    const uint64_t avail = buffer->length - static_cast<uint64_t>(value.data - buffer->data);
    if (value.length < 3 || avail < 3 || value.data[0] != 0x83) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: incorrect UMID header", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const uint16_t length = zorvmxf_be16(value.data + 1);
    if (length < 32 || value.length < 3u + 32 || avail < 3u + 32) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: invalid UMID length", fn);
        return ZORVMXF_ERR_INVALID;
    }
    std::memcpy(umid_out, value.data + 3, 32);
    if (umid_length)
        *umid_length = length;
    if (pack_length)
        *pack_length = value.length;
    return 0;
}

int32_t zorvmxf_compare_package_umid_with_file_umid(const uint8_t* file_umid, const uint8_t* package_umid) {
    if (!file_umid || !package_umid)
        return ZORVMXF_ERR_PARAM;
    for (int i = 0; i < 32; ++i) {
        if (file_umid[i] == package_umid[i])
            continue;
        if (i == 16 && package_umid[i] == static_cast<uint8_t>(file_umid[i] + 1))
            continue;
        return ZORVMXF_ERR_NOT_FOUND;
    }
    return 0;
}

bool zr_package_of_clip(const zorvmxf_read_state* rs, const uint8_t* package_umid) {
    if (zorvmxf_compare_package_umid_with_file_umid(rs->umid, package_umid) == 0)
        return true;
    for (uint32_t i = 0; i < rs->source_umid_count; ++i) {
        uint8_t source[32];
        std::memcpy(source, rs->source_umids[i], 32);
        source[12] = 0x13;
        if (std::memcmp(source, package_umid, 32) == 0)
            return true;
    }
    return false;
}

int32_t zorvmxf_check_smp_cont_count(zorvmxf_file_t* file, uint64_t frame, const zorvmxf_byte_range_t* cp) {
    static const char* const fn = "zorvmxf_check_smp_cont_count";
    if (!file || !cp) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Clips of other writers may carry no count at all; a wrong count is a fault only where there is one.
    const zorvmxf_read_state* rs = zr_state(file);
    if (rs && rs->packages_without_system_pack)
        return 0;
    zorvmxf_byte_range_t range = *cp;
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    if (zorvmxf_find_section_with_len(file, &value, &ber, &range, ZR_KEY("System Metadata Pack")) != 0 ||
        value.length < 7 || static_cast<uint64_t>(cp->data + cp->length - value.data) < 7) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: system metadata pack not found", fn);
        return ZORVMXF_ERR_NOT_FOUND;
    }
    const uint16_t count = zorvmxf_be16(value.data + 5);
    if (count != static_cast<uint16_t>(frame & 0xffff)) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: cont_count 0x%04x does not match frame_id 0x%016llx", fn, count,
                    static_cast<unsigned long long>(frame));
        return ZORVMXF_ERR_NOT_FOUND;
    }
    return 0;
}

int32_t zorvmxf_check_pms_umid(zorvmxf_file_t* file, uint64_t frame, const zorvmxf_byte_range_t* cp) {
    static const char* const fn = "zorvmxf_check_pms_umid";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !cp) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (rs->packages_without_umid)
        return 0; // nothing to compare: the clip's packages carry no UMID
    uint8_t umid[32];
    uint16_t length = 0;
    if (zorvmxf_umid_get(file, cp, umid, &length, nullptr) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorvmxf_umid_get() for frame_id 0x%016llx failed", fn,
                    static_cast<unsigned long long>(frame));
        return ZORVMXF_ERR_INVALID;
    }
    if (length != (rs->extended_umid ? 64 : 32)) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: incorrect UMID header @frame_id 0x%016llx", fn,
                    static_cast<unsigned long long>(frame));
        return ZORVMXF_ERR_INVALID;
    }
    umid[12] = 0x13;
    if (!zr_package_of_clip(rs, umid)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: UMID does not match @frame_id 0x%016llx", fn,
                    static_cast<unsigned long long>(frame));
        return ZORVMXF_ERR_NOT_FOUND;
    }
    return 0;
}

int32_t zorvmxf_read_ptp_timestamp(zorvmxf_file_t* file, const zorvmxf_byte_range_t* package,
                                   uint8_t* present_out, uint32_t* seconds_out, uint32_t* nanoseconds_out) {
    static const char* const fn = "zorvmxf_read_ptp_timestamp";
    if (!file || !package || !present_out || !seconds_out || !nanoseconds_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *present_out = 0;
    zorvmxf_byte_range_t range = *package;
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    // A package without the set, or with an empty one (other writers' packages), carries no time.
    const int32_t found =
        zorvmxf_find_section_with_len(file, &value, &ber, &range, ZR_KEY("Package Metadata Set"));
    if (found == ZORVMXF_ERR_NOT_FOUND || (found == 0 && value.length == 0))
        return 0;
    if (found != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: package metadata set not found", fn);
        return ZORVMXF_ERR_NOT_FOUND;
    }
    const uint64_t avail =
        std::min<uint64_t>(value.length, package->length - static_cast<uint64_t>(value.data - package->data));
    if (avail < 3 || value.data[0] != 0x83) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: incorrect UMID header", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const uint64_t next = 3 + uint64_t{zorvmxf_be16(value.data + 1)};
    if (next + 3 > avail || value.data[next] != 0x8A)
        return 0;
    const uint64_t itemLength = zorvmxf_be16(value.data + next + 1);
    if (itemLength < 10 || next + 3 + 10 > avail)
        return 0;
    const uint8_t* v = value.data + next + 3;
    *present_out = 1;
    *seconds_out = zorvmxf_be32(v + 2);
    *nanoseconds_out = zorvmxf_be32(v + 6);
    return 0;
}

int32_t zorvmxf_get_video_frame_span(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset_out,
                                     uint64_t* length_out) {
    static const char* const fn = "zorvmxf_get_video_frame_span";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !offset_out || !length_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint64_t cp = 0;
    ZORVMXF_TRY(zorvmxf_get_cp_offset(file, frame, &cp));
    *offset_out = cp + rs->cp.picture_delta + rs->cp.picture_header_length;
    const bool check = (file->flags & ZORVMXF_OPEN_FRAME_CHECKS) != 0;
    if (!check && rs->cp_type != 2 && rs->cp.constant_picture_size != 0) {
        *length_out = rs->cp.constant_picture_size;
        return 0;
    }
    if (!file->scratch.data) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: scratch buffer not initialized", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    const uint64_t head = uint64_t{rs->cp.picture_delta} + kKlvHeadMax;
    const int64_t got = zr_read_scratch(file, cp, head, nullptr, fn);
    if (got < 0)
        return static_cast<int32_t>(got);
    if (static_cast<uint64_t>(got) < head)
        return ZORVMXF_ERR_READ;
    zorvmxf_byte_range_t range{file->scratch.data + rs->scratch_delta, static_cast<uint64_t>(got)};
    if (check) {
        ZORVMXF_TRY(zorvmxf_check_smp_cont_count(file, frame, &range));
        ZORVMXF_TRY(zorvmxf_check_pms_umid(file, frame, &range));
    }
    const uint8_t* element = range.data + rs->cp.picture_delta;
    ZORVMXF_TRY(zorvmxf_check_key(element, rs->picture_element_key));
    uint64_t length = 0;
    uint32_t ber = 0;
    ZORVMXF_TRY(zorvmxf_parse_length(element + 16, &length, &ber));
    const uint64_t cut = (rs->picture.image_start_offset_present ? rs->picture.image_start_offset : 0) +
                         (rs->picture.image_end_offset_present ? rs->picture.image_end_offset : 0);
    if (cut > length)
        return ZORVMXF_ERR_INVALID;
    *length_out = length - cut;
    return 0;
}

int32_t zorvmxf_get_audio_frame_span(zorvmxf_file_t* file, uint64_t frame, uint32_t channel,
                                     uint64_t* offset_out, uint64_t* length_out) {
    static const char* const fn = "zorvmxf_get_audio_frame_span";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !offset_out || !length_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint64_t cp = 0;
    ZORVMXF_TRY(zorvmxf_get_cp_offset(file, frame, &cp));
    uint64_t relative = 0;
    ZORVMXF_TRY(zorvmxf_get_audio_relative_offset(file, frame, channel, &relative));
    *offset_out = cp + relative;
    if (file->flags & ZORVMXF_OPEN_FRAME_CHECKS) {
        const uint64_t at = *offset_out - rs->cp.sound_header_length;
        const int64_t got = zr_read_scratch(file, at, 16, nullptr, fn);
        if (got < 16)
            return got < 0 ? static_cast<int32_t>(got) : ZORVMXF_ERR_READ;
        ZORVMXF_TRY(zorvmxf_check_key(file->scratch.data + rs->scratch_delta, rs->sound_element_key));
    }
    uint32_t samples = 0;
    ZORVMXF_TRY(zorvmxf_get_audio_samples(file, frame, &samples));
    *length_out = uint64_t{samples} * zr_sound_sample_bits(rs, channel) / 8;
    return 0;
}

int32_t zorvmxf_count_frames(zorvmxf_file_t* file, uint64_t* count_out) {
    static const char* const fn = "zorvmxf_count_frames";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !count_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint64_t frame = 0;
    int32_t r = 0;
    for (;; ++frame) {
        uint64_t offset = 0;
        uint32_t length = 0;
        if ((r = zorvmxf_get_cp_offset(file, frame, &offset)) != 0 ||
            (r = zorvmxf_get_cp_length(file, frame, &length)) != 0)
            break;
        const uint64_t head = uint64_t{rs->cp.picture_delta} + kKlvHeadMax;
        if (head > file->scratch_size) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: size invalid, %u > %u", fn, static_cast<unsigned>(head),
                        static_cast<unsigned>(file->scratch_size));
            r = ZORVMXF_ERR_NO_SPACE;
            break;
        }
        const int64_t got =
            zr_read_scratch(file, offset, std::min<uint64_t>(length, file->scratch_size / 2), nullptr, fn);
        if (got < static_cast<int64_t>(head)) {
            r = got < 0 ? static_cast<int32_t>(got) : ZORVMXF_ERR_READ;
            break;
        }
        zorvmxf_byte_range_t range{file->scratch.data + rs->scratch_delta, static_cast<uint64_t>(got)};
        if ((r = zorvmxf_check_smp_cont_count(file, frame, &range)) != 0 ||
            (r = zorvmxf_check_pms_umid(file, frame, &range)) != 0)
            break;
        const uint8_t* element = range.data + rs->cp.picture_delta;
        if ((r = zorvmxf_check_key(element, rs->picture_element_key)) != 0)
            break;
        uint64_t pictureLength = 0;
        uint32_t ber = 0;
        if ((r = zorvmxf_parse_length(element + 16, &pictureLength, &ber)) != 0)
            break;
        if (rs->file_size != 0 && offset + rs->cp.picture_delta + 16 + ber + pictureLength > rs->file_size) {
            r = ZORVMXF_ERR_CP_INCOMPLETE;
            break;
        }
        if (rs->recovery_needed && rs->footer_offset == 0)
            rs->footer_offset = offset + length - rs->header_position;
    }
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: found %llu complete frames, res %ld", fn,
                static_cast<unsigned long long>(frame), static_cast<long>(r));
    *count_out = frame;
    return r;
}
