// Content packages of a reading file: the layout learnt from the first frames (element offsets, header
// lengths, sound stride, element numbers and sample sequence), frame offsets, where each sound stream's
// element lies in a package, and the split of a package the caller has read into picture, sound and data
// views.
#include "ReadState.h"

#include "Klv.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool g_split_logged = false; // frame-split messages are given once until a split succeeds

uint8_t* scratch_at(zorvmxf_file_t* file) {
    return file->scratch.data + file->read_state->scratch_delta;
}

bool is_smpte_key(const uint8_t* p) {
    return p[0] == 0x06 && p[1] == 0x0e && p[2] == 0x2b && p[3] == 0x34;
}

uint32_t delta_of(const zorvmxf_read_state* rs, uint32_t i) {
    return zorvmxf_be32(rs->delta_entries + 6 * i + 2);
}

// The delta entry of the picture: the first one that places an element of the first slice where the picture
// starts. That is the second entry behind a system item and the first in packages without one (other
// writers'); 1 when no entry says so.
uint32_t picture_entry_of(const zorvmxf_read_state* rs) {
    for (uint32_t i = 0; i < rs->delta_count; ++i) {
        if (rs->delta_entries[6 * i + 1] == 0 && delta_of(rs, i) == rs->cp.picture_delta)
            return i;
    }
    return 1;
}

// Size of a KLV whose key is at p within [p, p + avail): 16 + BER + value, or negative.
int64_t klv_size(const uint8_t* p, uint64_t avail) {
    if (avail < 17)
        return ZORVMXF_ERR_INVALID;
    uint64_t length = 0;
    uint32_t ber = 0;
    if ((p[16] & 0x80) && avail < 17u + (p[16] & 0x7f))
        return ZORVMXF_ERR_INVALID;
    if (zorvmxf_parse_length(p + 16, &length, &ber) != 0)
        return ZORVMXF_ERR_INVALID;
    return static_cast<int64_t>(16 + ber + length);
}

uint32_t sound_channels(const zorvmxf_read_state* rs) {
    return std::max(rs->sound_count, 1u);
}

} // namespace

namespace {

// The bytes a sound check reads, at offsets from the first sound element: a buffer the caller holds.
class BufferBytes {
public:
    explicit BufferBytes(const zorvmxf_byte_range_t* buffer) : buffer_(buffer) {}
    bool bounded() const { return false; }
    const uint8_t* at(uint64_t offset, uint64_t, uint64_t* available, int32_t* code) {
        *code = 0;
        *available = offset < buffer_->length ? buffer_->length - offset : 0;
        return buffer_->data + std::min(offset, buffer_->length);
    }

private:
    const zorvmxf_byte_range_t* buffer_;
};

// The same from the file, through the scratch buffer: a buffer's end is the file's end there, and so is
// `limit`.
class FileBytes {
public:
    FileBytes(zorvmxf_file_t* file, uint64_t position, const char* fn, uint64_t limit)
        : cursor_(file, fn, limit), base_(position), limit_(limit) {}
    bool bounded() const { return limit_ != UINT64_MAX; }
    const uint8_t* at(uint64_t offset, uint64_t need, uint64_t* available, int32_t* code) {
        const uint8_t* p = cursor_.at(base_ + offset, need, available, code);
        if (p)
            *available = std::min(*available, base_ + offset < limit_ ? limit_ - (base_ + offset) : 0);
        return p;
    }

private:
    zr_scratch_cursor cursor_;
    uint64_t base_;
    uint64_t limit_;
};

struct SoundRun {
    uint32_t samples = 0;
    uint32_t stride = 0;
    uint32_t header_length = 0;
    uint64_t span = 0;
    uint64_t elements = 0; // the span without the fill behind the last element
};

// The sound elements from offset 0 of `bytes` on: one per stream, each behind the one before and its fill,
// all of one sample count (an element of a stream that interleaves several channels is as many times larger);
// the last one whole in the bytes there. Only key and length of the items are read, so the elements need not
// all be in memory at once. What is wrong is logged at `failure`: a caller that probes bytes which may end
// anywhere (a cut recording) expects to be told no. The stride is the distance of one element to the next
// where all are that far apart, else 0.
template <class Bytes>
int32_t check_sound_run(zorvmxf_read_state* rs, Bytes& bytes, SoundRun* out, zorvmxf_log_level failure,
                        const char* fn, zr_sound_places* places) {
    uint64_t avail = 0;
    int32_t code = 0;
    const uint8_t* p = bytes.at(0, kKlvHeadMax, &avail, &code);
    if (!p)
        return code;
    int32_t r = avail >= 16 ? zorvmxf_check_key(p, rs->sound_element_key) : ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(std::max<zorvmxf_log_level>(failure, ZORVMXF_LOG_WARNING),
                    "%s: error checking for audio: %ld (%s)", fn, static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    const uint32_t bits = rs->sound[0].quantization_bits;
    if (bits == 0)
        return ZORVMXF_ERR_INVALID;
    uint64_t length = 0;
    uint32_t ber = 0;
    if (klv_size(p, avail) < 0 || zorvmxf_parse_length(p + 16, &length, &ber) != 0)
        return ZORVMXF_ERR_INVALID;
    // Every item of a package is shorter than the package, whose length is a 32-bit number: larger lengths
    // are damage, and the offsets summed from them stay far from wrapping.
    if (length > UINT32_MAX)
        return ZORVMXF_ERR_INVALID;
    if (places) {
        places->offset[0] = 0;
        places->number[0] = p[15];
    }
    const uint32_t count = static_cast<uint32_t>(length * 8 / zr_sound_sample_bits(rs, 0));
    // Whether the bytes reach `end`, the end of an element.
    auto holds = [&](uint64_t end) -> int32_t {
        if (!bytes.at(end - 1, 1, &avail, &code))
            return code;
        return avail >= 1 ? 0 : ZORVMXF_ERR_INVALID;
    };
    // After the element: a fill item, or another SMPTE key.
    auto after_element = [&](uint64_t at, uint64_t* fillSize) -> int32_t {
        *fillSize = 0;
        const uint8_t* q = bytes.at(at, kKlvHeadMax, &avail, &code);
        if (!q)
            return code;
        if (avail < 16)
            return 0; // nothing more in the bytes there
        if (zorvmxf_check_key(q, &zorvmxf_key_fill_item) == 0) {
            // Nor when they end inside the fill item's length.
            if (avail < 17 || ((q[16] & 0x80) && avail < 17u + (q[16] & 0x7f)))
                return 0;
            const int64_t f = klv_size(q, avail);
            if (f < 0 || f > INT64_C(0xffffffff))
                return ZORVMXF_ERR_INVALID;
            *fillSize = static_cast<uint64_t>(f);
            return 0;
        }
        if (!is_smpte_key(q)) {
            zorvmxf_log(failure, "%s: fill item after sound is missing", fn);
            return ZORVMXF_ERR_NO_UL;
        }
        return 0;
    };
    // Elements of streams of different channel counts differ in size: each one is found behind the one
    // before, never at a multiple of the first one's size.
    const uint32_t channels = sound_channels(rs);
    uint64_t at = 0;
    uint64_t size = 16 + ber + length;
    uint64_t stride = 0;
    bool evenlySpaced = true;
    for (uint32_t c = 1; c < channels; ++c) {
        ZORVMXF_TRY(holds(at + size));
        uint64_t fill = 0;
        ZORVMXF_TRY(after_element(at + size, &fill));
        const uint64_t distance = size + fill;
        if (c == 1)
            stride = distance;
        evenlySpaced = evenlySpaced && distance == stride;
        at += distance;
        const uint8_t* q = bytes.at(at, kKlvHeadMax, &avail, &code);
        if (!q)
            return code;
        if (avail < 17) {
            zorvmxf_log(failure, "%s: error checking for audio channel %u: %ld (%s)", fn, c,
                        static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_INVALID;
        }
        r = zorvmxf_check_key(q, rs->sound_element_key);
        if (r != 0) {
            zorvmxf_log(failure, "%s: error checking for audio channel %u: %ld (%s)", fn, c,
                        static_cast<long>(r), zorvmxf_strerror(r));
            return r;
        }
        uint64_t l = 0;
        uint32_t b = 0;
        const int64_t element = klv_size(q, avail);
        if (element < 0 || zorvmxf_parse_length(q + 16, &l, &b) != 0 || l > UINT32_MAX)
            return ZORVMXF_ERR_INVALID;
        const uint64_t channelCount = l * 8 / zr_sound_sample_bits(rs, c);
        if (channelCount != count) {
            zorvmxf_log(failure, "%s: sample count error in audio channel %u (%lu/%lu)", fn, c,
                        static_cast<unsigned long>(channelCount), static_cast<unsigned long>(count));
            return ZORVMXF_ERR_INVALID;
        }
        if (places) {
            places->offset[c] = static_cast<uint32_t>(at);
            places->number[c] = q[15];
        }
        size = static_cast<uint64_t>(element);
        if (at > UINT32_MAX)
            return ZORVMXF_ERR_INVALID;
    }
    ZORVMXF_TRY(holds(at + size));
    uint64_t lastFill = 0;
    // Inside a package a finished file's index places, what follows the last element carries nothing,
    // whatever became of it; the caller looks for a data element there when the clip has one.
    if (const int32_t trailing = after_element(at + size, &lastFill);
        trailing != 0 && !(bytes.bounded() && trailing == ZORVMXF_ERR_NO_UL))
        return trailing;
    out->samples = count;
    out->stride = channels > 1 && evenlySpaced ? static_cast<uint32_t>(stride) : 0;
    out->header_length = 16 + ber;
    out->elements = at + size;
    out->span = out->elements + lastFill;
    return out->span > UINT32_MAX ? ZORVMXF_ERR_INVALID : 0;
}

void put_sound_run(const SoundRun& run, uint32_t* samples, uint32_t* stride, uint32_t* header_length,
                   uint32_t* span, uint32_t* elements = nullptr) {
    if (elements)
        *elements = static_cast<uint32_t>(run.elements);
    if (samples)
        *samples = run.samples;
    if (stride)
        *stride = run.stride;
    if (header_length)
        *header_length = run.header_length;
    if (span)
        *span = static_cast<uint32_t>(run.span);
}

} // namespace

int32_t zorvmxf_check_single_audio_frame_data(zorvmxf_file_t* file, zorvmxf_byte_range_t* buffer,
                                              uint32_t* samples, uint32_t* stride, uint32_t* header_length,
                                              uint32_t* span) {
    static const char* const fn = "zorvmxf_check_single_audio_frame_data";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !buffer || !buffer->data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    BufferBytes bytes(buffer);
    SoundRun run;
    ZORVMXF_TRY(check_sound_run(rs, bytes, &run, ZORVMXF_LOG_ERROR, fn, nullptr));
    put_sound_run(run, samples, stride, header_length, span);
    buffer->data += std::min<uint64_t>(run.span, buffer->length);
    buffer->length -= std::min<uint64_t>(run.span, buffer->length);
    return 0;
}

int32_t zr_check_sound_at(zorvmxf_file_t* file, uint64_t position, uint32_t* samples, uint32_t* stride,
                          uint32_t* header_length, uint32_t* span, uint32_t* elements,
                          zorvmxf_log_level failure, zr_sound_places* places, uint64_t limit) {
    static const char* const fn = "zorvmxf_check_single_audio_frame_data";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->scratch.data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    FileBytes bytes(file, position, fn, limit);
    SoundRun run;
    ZORVMXF_TRY(check_sound_run(rs, bytes, &run, failure, fn, places));
    put_sound_run(run, samples, stride, header_length, span, elements);
    return 0;
}

int32_t zorvmxf_check_skip_item(zorvmxf_file_t* file, uint32_t position, const zorvmxf_match_key_t* expected,
                                const zorvmxf_match_key_t* following) {
    static const char* const fn = "zorvmxf_check_skip_item";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !expected || !file->scratch.data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Only the bytes of the last scratch read are looked at.
    const uint64_t end = uint64_t{rs->scratch_delta} + rs->scratch_valid;
    if (position >= end || end - position < 16)
        return ZORVMXF_ERR_INVALID;
    const uint8_t* p = file->scratch.data + position;
    ZORVMXF_TRY(zorvmxf_check_key(p, expected));
    const int64_t item = klv_size(p, end - position);
    if (item < 0 || static_cast<uint64_t>(item) > end - position || item > INT32_MAX)
        return ZORVMXF_ERR_INVALID;
    const uint64_t next = position + static_cast<uint64_t>(item);
    if (end - next < 16)
        return ZORVMXF_ERR_INVALID;
    const uint8_t* q = file->scratch.data + next;
    if (zorvmxf_check_key(q, &zorvmxf_key_fill_item) == 0) {
        const int64_t fill = klv_size(q, end - next);
        if (fill < 0 || item + fill > INT32_MAX)
            return ZORVMXF_ERR_INVALID;
        return static_cast<int32_t>(item + fill);
    }
    const zorvmxf_match_key_t* follower = following ? following : ZR_KEY("System Metadata Pack");
    if (expected == rs->sound_element_key)
        follower = rs->sound_element_key;
    if (!follower)
        return ZORVMXF_ERR_NOT_FOUND;
    ZORVMXF_TRY(zorvmxf_check_key(q, follower));
    return static_cast<int32_t>(item);
}

int32_t zorvmxf_prepare_index_entry(zorvmxf_file_t* file, uint64_t frame) {
    static const char* const fn = "zorvmxf_prepare_index_entry";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (zorvmxf_is_write_file(file))
        return ZORVMXF_ERR_FILE_MODE;
    const bool indexed = (file->flags & zorvmxf_flags::index_entry_array) != 0;
    if ((!indexed && rs->edit_unit_byte_count == 0) || !rs->index_initialised) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not initialized!", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    if (frame >= rs->duration && !rs->recovery_needed) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: frame requested %llu, duration %llu", fn,
                    static_cast<unsigned long long>(frame), static_cast<unsigned long long>(rs->duration));
        return ZORVMXF_ERR_RANGE;
    }
    // Every segment of a finished file is loaded at open, so its entry is in memory already. A recovered file
    // has the segments of its index partitions; the one its last partition would have got is built from the
    // entries that recovery found there, the first time a frame of it is asked for.
    if (rs->recovery_index && indexed && rs->segment_duration != 0) {
        const uint64_t segment = frame / rs->segment_duration;
        if (segment >= rs->first_loaded + rs->loaded_count)
            return zr_build_recovery_segment(file, segment);
    }
    return 0;
}

int32_t zr_build_recovery_segment(zorvmxf_file_t* file, uint64_t segment) {
    static const char* const fn = "zorvmxf_prepare_index_entry";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !rs->index_buffer || rs->its_length < 20)
        return ZORVMXF_ERR_NOT_INITIALIZED;
    // Only the segment right behind the collected ones has entries of its own.
    if (segment != rs->first_loaded + rs->loaded_count || segment < rs->first_loaded) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: frame requested in segment %llu, recovered %llu", fn,
                    static_cast<unsigned long long>(segment),
                    static_cast<unsigned long long>(rs->first_loaded + rs->loaded_count));
        return ZORVMXF_ERR_RANGE;
    }
    const uint64_t at = (segment - rs->first_loaded) * rs->its_length;
    if (at > rs->index_buffer_size || rs->index_buffer_size - at < rs->its_length)
        return ZORVMXF_ERR_NO_SPACE;
    uint8_t* slot = rs->index_buffer + at;
    if (zorvmxf_check_key(slot, &zorvmxf_key_index_table) != 0) {
        const uint32_t size = rs->entry_size == 11 ? 11 : 15;
        const uint64_t arrayLength = 8 + rs->pending_entries * size;
        const uint64_t required = 20 + uint64_t{rs->segment_items_length} + 4 + arrayLength;
        const uint64_t pendingEnd = rs->pending_entries_offset + rs->pending_entries * 15;
        if (required > rs->its_length || arrayLength > 0xffff || pendingEnd > rs->index_buffer_size ||
            rs->pending_entries_offset < at + rs->its_length) {
            zorvmxf_log(ZORVMXF_LOG_ERROR,
                        "%s: recovery index entry array required length %lu > available length %lu", fn,
                        static_cast<unsigned long>(required), static_cast<unsigned long>(rs->its_length));
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memset(slot, 0, rs->its_length);
        uint8_t* p = slot;
        std::memcpy(p, zorvmxf_key_index_table.ul, 16);
        zorvmxf_put_ber4(p + 16, required - 20);
        p += 20;
        std::memcpy(p, rs->segment_items, rs->segment_items_length);
        p += rs->segment_items_length;
        p[0] = zorvmxf_key_index_entry_array.local_tag[0];
        p[1] = zorvmxf_key_index_entry_array.local_tag[1];
        zorvmxf_put_be16(p + 2, static_cast<uint16_t>(arrayLength));
        zorvmxf_put_be32(p + 4, static_cast<uint32_t>(rs->pending_entries));
        zorvmxf_put_be32(p + 8, size);
        p += 12;
        const uint8_t* pending = rs->index_buffer + rs->pending_entries_offset;
        for (uint64_t i = 0; i < rs->pending_entries; ++i, p += size)
            std::memcpy(p, pending + 15 * i, size);
        rs->entry_size = size;
    }
    rs->loaded_count = segment - rs->first_loaded + 1;
    return 0;
}

int32_t zorvmxf_get_essence_partition_offset(zorvmxf_file_t* file, uint64_t frame, uint64_t* partition_offset,
                                             uint64_t* accumulated) {
    static const char* const fn = "zorvmxf_get_essence_partition_offset";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !partition_offset || !accumulated) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (rs->layout != 5) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: only triads layout supported.", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // The two-partition table that index access sets up for an unfinished file without random index pack.
    if ((file->flags & zorvmxf_flags::no_rip) && file->partition_count == 2 && file->partition_flags &&
        (file->partition_flags[1] & 0x8) && frame < 5) {
        *partition_offset = file->partition_offsets[1];
        *accumulated = 0;
        return 0;
    }
    const uint64_t segmentDuration = rs->partition_duration ? rs->partition_duration : rs->segment_duration;
    if (segmentDuration == 0 || !file->partition_offsets || file->partition_count == 0)
        return ZORVMXF_ERR_INVALID;
    uint32_t phase = 0;
    if (rs->cp_type == 1)
        phase = 1;
    else if (rs->cp_type != 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid essence format", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const uint64_t k = frame / segmentDuration;
    if (k > (uint64_t{file->partition_count} - phase) / 3) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no essence partition for frame %llu", fn,
                    static_cast<unsigned long long>(frame));
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    const uint64_t marker = 3 * k + phase;
    if (marker >= file->partition_count) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no essence partition for frame %llu", fn,
                    static_cast<unsigned long long>(frame));
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    uint64_t sum = 0;
    for (uint64_t j = 1; j <= k; ++j) {
        const uint64_t here = file->partition_offsets[3 * j + phase];
        const uint64_t afterPrevious = file->partition_offsets[3 * (j - 1) + phase + 1];
        if (here < afterPrevious)
            return ZORVMXF_ERR_INVALID; // partitions out of order
        sum += here - afterPrevious;
    }
    *partition_offset = file->partition_offsets[marker];
    *accumulated = sum;
    return 0;
}

int32_t zorvmxf_get_cp_offset_nocheck(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset) {
    static const char* const fn = "zorvmxf_get_cp_offset_nocheck";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !offset) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const uint64_t segmentSize = rs->partition_duration ? rs->partition_duration : rs->segment_duration;
    if (file->flags & zorvmxf_flags::index_entry_array) {
        const uint8_t* entry = nullptr;
        ZORVMXF_TRY(zorvmxf_get_index_entry(file, frame, &entry));
        uint64_t prefix = 0;
        if (segmentSize != 0 && zorvmxf_layout_is_segmented(rs->layout))
            prefix = (frame / segmentSize) * rs->cp.partition_prefix;
        uint64_t between = 0;
        if (rs->layout == 5) {
            // The metadata and index partitions between the essence partitions before this frame's.
            uint64_t partition = 0;
            ZORVMXF_TRY(zorvmxf_get_essence_partition_offset(file, frame, &partition, &between));
        }
        *offset = rs->cp.first_cp_offset + prefix + zorvmxf_be64(entry + 3) + between;
    } else if (rs->layout == 5) {
        uint64_t partition = 0, between = 0;
        ZORVMXF_TRY(zorvmxf_get_essence_partition_offset(file, frame, &partition, &between));
        if (segmentSize == 0)
            return ZORVMXF_ERR_INVALID;
        *offset = rs->header_position + partition + rs->cp.partition_prefix +
                  (frame % segmentSize) * rs->edit_unit_byte_count;
    } else {
        *offset = rs->cp.first_cp_offset + frame * rs->edit_unit_byte_count;
    }
    zorvmxf_log(ZORVMXF_LOG_TRACE, "%s: index %lu -> offset 0x%08lx", fn, static_cast<unsigned long>(frame),
                static_cast<unsigned long>(*offset));
    return 0;
}

namespace {

// Data span of RDD 55 files: the data element behind the picture (and the sound elements and fill items
// between them) plus the fill item that may follow it. `position` is the end of a picture element.
int32_t measure_data_span(zorvmxf_file_t* file, uint64_t frame, uint64_t position) {
    static const char* const fn = "zorvmxf_init_cp_internals";
    zorvmxf_read_state* rs = file->read_state;
    const uint64_t pictureEnd = position;
    // Items are walked one by one: each step moves past a whole KLV, and a package holds only a few.
    for (uint32_t step = 0;; ++step) {
        const int64_t got = zr_read_scratch(file, position, 64, nullptr, fn);
        if (got < 0) {
            zorvmxf_log(
                ZORVMXF_LOG_ERROR,
                "%s: read error (%ld) while trying to find data wrapping key (skipping picture element)", fn,
                static_cast<long>(got));
            return static_cast<int32_t>(got);
        }
        const uint8_t* p = scratch_at(file);
        const int64_t size = got >= 17 && is_smpte_key(p) ? klv_size(p, static_cast<uint64_t>(got))
                                                          : int64_t{ZORVMXF_ERR_NOT_FOUND};
        if (size > 0 && zorvmxf_check_key(p, rs->data_element_key) == 0)
            break;
        // Any item of this package may stand before the data element; the next package or partition ends the
        // search.
        const zorvmxf_match_key_t* systemPack = ZR_KEY("System Metadata Pack");
        const bool skippable = size > 0 && !(systemPack && zorvmxf_check_key(p, systemPack) == 0) &&
                               zorvmxf_check_key(p, &zorvmxf_key_generic_partition_pack) != 0;
        if (!skippable || step >= 64) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no data wrapping key found in frame %lu@0x%08lx", fn,
                        static_cast<unsigned long>(frame + 1), static_cast<unsigned long>(pictureEnd));
            return size < 0 ? static_cast<int32_t>(size) : ZORVMXF_ERR_NOT_FOUND;
        }
        position += static_cast<uint64_t>(size);
    }
    int64_t got = zr_read_scratch(file, position, 64, nullptr, fn);
    const int64_t dataSize =
        got >= 17 ? klv_size(scratch_at(file), static_cast<uint64_t>(got)) : int64_t{ZORVMXF_ERR_INVALID};
    if (dataSize < 0)
        return static_cast<int32_t>(dataSize);
    uint64_t span = static_cast<uint64_t>(dataSize);
    got = zr_read_scratch(file, position + span, 64, nullptr, fn);
    if (got < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: read error (%ld) while trying to find data wrapping key (skip picture fill)", fn,
                    static_cast<long>(got));
        return static_cast<int32_t>(got);
    }
    // Bytes after the data element: nothing (the file ends), a fill item, or the next package's key. A fill
    // whose length the file's end cut (a recording cut there) carries nothing: the span ends with the data.
    if (got >= 16) {
        const uint8_t* p = scratch_at(file);
        if (zorvmxf_check_key(p, &zorvmxf_key_fill_item) == 0) {
            const int64_t fill = klv_size(p, static_cast<uint64_t>(got));
            if (fill < 0 && !zorvmxf_klv_length_cut(p, static_cast<uint64_t>(got))) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error parsing fill item length: %ld (%s)", fn,
                            static_cast<long>(fill), zorvmxf_strerror(static_cast<int32_t>(fill)));
                return static_cast<int32_t>(fill);
            }
            if (fill > 0)
                span += static_cast<uint64_t>(fill);
        } else if (!is_smpte_key(p)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: fill item after data is missing", fn);
            return ZORVMXF_ERR_NO_UL;
        }
    }
    if (span > UINT32_MAX)
        return ZORVMXF_ERR_INVALID;
    rs->cp.data_span = static_cast<uint32_t>(span);
    rs->data_count = 1;
    return 0;
}

// Where the first content package starts: behind the partition pack (and its fill and index bytes) in front
// of the essence. Triad files say by their first partition whether it holds the essence (variable size) or
// the index of a constant-size segment; *essencePartition gets the partition that holds it.
int32_t locate_first_package(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint32_t* essencePartition,
                             const char* fn) {
    zorvmxf_cp_layout& cp = rs->cp;
    uint64_t start =
        rs->header_position + rs->metadata_partition_offset + rs->partition_pack_skip + rs->header_byte_count;
    // Metadata taken from the footer (a file written in one pass) lies behind the essence: the essence then
    // follows the header partition.
    if (file->flags & zorvmxf_flags::footer_metadata)
        start = rs->header_position + rs->header_pack_skip + rs->header_partition_header_bytes;
    *essencePartition = 1;
    if (rs->layout == 5) {
        const uint32_t flags0 =
            file->partition_count && file->partition_flags ? file->partition_flags[0] & 0xA : 0;
        if (flags0 == 0x8) {
            rs->cp_type = 2;
            *essencePartition = 0;
        } else if (flags0 == 0x2 && file->partition_count > 1) {
            rs->cp_type = 1;
            *essencePartition = 1;
        } else {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid file layout", fn);
            return ZORVMXF_ERR_INVALID;
        }
        start = rs->header_position + file->partition_offsets[*essencePartition];
    }
    int64_t got = zr_read_scratch(file, start, file->scratch_size / 2, nullptr, fn);
    if (got < 0)
        return static_cast<int32_t>(got);
    zorvmxf_byte_range_t window{scratch_at(file), static_cast<uint64_t>(got)};
    uint8_t* pack = nullptr;
    int32_t r = zorvmxf_find_section(file, &pack, &window, &zorvmxf_key_generic_partition_pack);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no partition pack key found (1)", fn);
        return r;
    }
    zorvmxf_klv packKlv{};
    const uint64_t packAt = static_cast<uint64_t>(pack - scratch_at(file));
    if (zorvmxf_klv_read(pack, static_cast<uint64_t>(got) - packAt, &packKlv) != 0 || packKlv.length < 88) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: partition pack size exceeded", fn);
        return ZORVMXF_ERR_INVALID;
    }
    uint32_t kag = zorvmxf_be32(packKlv.value + 4);
    if (kag == 1)
        kag = rs->kag;
    rs->kag = std::max({rs->kag, kag, zr_io_alignment(file)});
    const uint64_t packIndexBytes = zorvmxf_be64(packKlv.value + 40);
    uint64_t after = packAt + packKlv.total;
    zorvmxf_klv fill{};
    if (after < static_cast<uint64_t>(got) &&
        zorvmxf_klv_read(scratch_at(file) + after, static_cast<uint64_t>(got) - after, &fill) == 0 &&
        zorvmxf_check_key(fill.key, &zorvmxf_key_fill_item) == 0)
        after += fill.total;
    cp.first_cp_offset = start + after + packIndexBytes;
    return ZORVMXF_OK;
}

// Without a delta entry array (it is optional) the element offsets come from the first package, as other
// writers' arrays give them: the system item and the picture in the first slice at their places; behind a
// picture of variable size the sound and data elements in the second slice, from the first of them on.
int32_t deltas_from_first_package(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint64_t first,
                                  const char* fn) {
    const zorvmxf_match_key_t* systemPack = ZR_KEY("System Metadata Pack");
    const bool variable = rs->edit_unit_byte_count == 0;
    uint8_t* d = rs->delta_entries;
    uint32_t n = 0;
    uint8_t slice = 0;
    uint64_t sliceStart = 0;
    bool picture = false, inSecondSlice = false;
    for (uint64_t at = 0; n < kZrMaxDeltaEntries;) {
        const int64_t got = zr_read_scratch(file, first + at, 32, nullptr, fn);
        if (got < 0)
            return static_cast<int32_t>(got);
        const uint8_t* key = scratch_at(file);
        uint64_t length = 0;
        uint32_t ber = 0;
        if (got < 17 || key[0] != 0x06 || zorvmxf_parse_length(key + 16, &length, &ber) != 0)
            break;
        const bool system = systemPack && zorvmxf_check_key(key, systemPack) == 0;
        if ((system && at != 0) || zorvmxf_check_key(key, &zorvmxf_key_generic_partition_pack) == 0)
            break; // the next package
        uint64_t delta = UINT64_MAX;
        if (system) {
            delta = 0;
        } else if (!picture && rs->picture_element_key &&
                   zorvmxf_check_key(key, rs->picture_element_key) == 0) {
            delta = at;
            picture = true;
        } else if (picture && zorvmxf_check_key(key, &zorvmxf_key_fill_item) != 0) {
            if (variable && !inSecondSlice) {
                slice = 1;
                sliceStart = at;
                inSecondSlice = true;
            }
            delta = at - sliceStart;
        }
        if (delta != UINT64_MAX) {
            d[6 * n] = 0;
            d[6 * n + 1] = slice;
            zorvmxf_put_be32(d + 6 * n + 2, static_cast<uint32_t>(delta));
            ++n;
        }
        at += 16 + ber + length;
    }
    rs->delta_count = n;
    return ZORVMXF_OK;
}

// Whether the package at file position `offset` is whole from its start to where the next package or a
// partition starts: items with SMPTE keys one after another, each whole in the file, that open with the
// system metadata pack or the picture element and hold the picture element, a sound element for every sound
// stream and the data element where the clip has them. Only keys and lengths are read.
bool whole_package_at(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint64_t offset, const char* fn) {
    const zorvmxf_match_key_t* systemPack = ZR_KEY("System Metadata Pack");
    if (!rs->picture_element_key || !systemPack)
        return false;
    bool picture = false, data = false;
    uint32_t sounds = 0;
    for (uint64_t at = offset, items = 0; items < 64; ++items) {
        const int64_t got = zr_read_scratch(file, at, kKlvHeadMax, nullptr, fn);
        const uint8_t* p = scratch_at(file);
        const bool opening = got >= 17 && (zorvmxf_check_key(p, systemPack) == 0 ||
                                           zorvmxf_check_key(p, rs->picture_element_key) == 0);
        // The file's end, the next package or a partition end the package.
        if (at != offset &&
            (got < 17 || (opening && (picture || zorvmxf_check_key(p, systemPack) == 0)) ||
             (is_smpte_key(p) && zorvmxf_check_key(p, &zorvmxf_key_generic_partition_pack) == 0)))
            return picture && (!rs->has_sound || !rs->sound_element_key || sounds >= sound_channels(rs)) &&
                   (!rs->data_element_key || data);
        if (got < 17 || !is_smpte_key(p) || (at == offset && !opening))
            return false;
        const int64_t size = klv_size(p, static_cast<uint64_t>(got));
        if (size < 0)
            return false;
        if (zorvmxf_check_key(p, rs->picture_element_key) == 0)
            picture = true;
        else if (rs->sound_element_key && zorvmxf_check_key(p, rs->sound_element_key) == 0)
            ++sounds;
        else if (rs->data_element_key && zorvmxf_check_key(p, rs->data_element_key) == 0)
            data = true;
        at += static_cast<uint64_t>(size);
    }
    return false;
}

// The package the layout is learnt from, read into the scratch buffer (*window): the first one of a finished
// file that is whole, frame 0 unless a bad block took it (the index places the others); the first one in a
// file that needs recovery, and when none is whole. *frame_out and *offset_out say which and where.
int32_t read_model_package(zorvmxf_file_t* file, zorvmxf_read_state* rs, zorvmxf_byte_range_t* window,
                           uint64_t* frame_out, uint64_t* offset_out, const char* fn) {
    *frame_out = 0;
    *offset_out = rs->cp.first_cp_offset;
    if (!rs->recovery_needed && rs->duration != UINT64_MAX && !whole_package_at(file, rs, *offset_out, fn)) {
        for (uint64_t frame = 1; frame < rs->duration; ++frame) {
            uint64_t offset = 0;
            if (zorvmxf_prepare_index_entry(file, frame) != 0 ||
                zorvmxf_get_cp_offset_nocheck(file, frame, &offset) != 0 ||
                (rs->footer_offset != 0 && offset >= rs->header_position + rs->footer_offset))
                break;
            if (whole_package_at(file, rs, offset, fn)) {
                *frame_out = frame;
                *offset_out = offset;
                break;
            }
        }
    }
    const int64_t got = zr_read_scratch(file, *offset_out, file->scratch_size / 2, nullptr, fn);
    if (got < 0)
        return static_cast<int32_t>(got);
    *window = zorvmxf_byte_range_t{scratch_at(file), static_cast<uint64_t>(got)};
    return 0;
}

// The UMID, system item and picture element of the package the layout is learnt from: whether packages carry
// a system metadata pack and a UMID for the frame checks, whether they open with their picture, the picture's
// delta and header length, and (without an index) its constant size. *probe gets the end of the first picture
// element found, in *probeFrame; 0 when none was found.
int32_t measure_picture(zorvmxf_file_t* file, zorvmxf_read_state* rs, bool indexed, uint64_t* probe,
                        uint64_t* probeFrame, const char* fn) {
    zorvmxf_cp_layout& cp = rs->cp;
    int32_t r = ZORVMXF_OK;
    zorvmxf_byte_range_t window{};
    uint64_t modelFrame = 0, modelOffset = 0;
    ZORVMXF_TRY(read_model_package(file, rs, &window, &modelFrame, &modelOffset, fn));
    rs->packages_open_with_picture = window.length >= 17 && rs->picture_element_key &&
                                     zorvmxf_check_key(window.data, rs->picture_element_key) == 0;
    // Packages of other writers may carry no package metadata set (bmx writes no system item unless asked,
    // and an empty set in one): the clip then has no per-frame metadata and no package UMID to compare,
    // which is no fault of its first package. A set that is there must hold a UMID.
    zorvmxf_byte_range_t search = window;
    zorvmxf_byte_range_t set{};
    uint32_t setLengthSize = 0;
    const bool hasPackageMetadata = zorvmxf_find_section_with_len(file, &set, &setLengthSize, &search,
                                                                  ZR_KEY("Package Metadata Set")) == 0 &&
                                    set.length > 0;
    rs->extended_umid = 0;
    if (hasPackageMetadata) {
        uint8_t umid[32];
        uint16_t umidLength = 0;
        if (zorvmxf_umid_get(file, &window, umid, &umidLength, nullptr) != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorvmxf_umid_get() failed", fn);
            return ZORVMXF_ERR_INVALID;
        }
        rs->extended_umid = umidLength == 64 ? 1 : 0;
    }
    rs->packages_without_umid = !hasPackageMetadata;
    search = window;
    uint8_t* system = nullptr;
    const zorvmxf_match_key_t* systemKey = ZR_KEY("Generic System Item");
    const bool hasSystem = systemKey && zorvmxf_find_section(file, &system, &search, systemKey) == 0;
    search = window;
    const zorvmxf_match_key_t* packKey = ZR_KEY("System Metadata Pack");
    rs->packages_without_system_pack =
        !(hasSystem && packKey && zorvmxf_find_section(file, &system, &search, packKey) == 0);
    const uint32_t pictureEntry = hasSystem ? 1 : 0;
    if (rs->delta_count == 0 && (r = deltas_from_first_package(file, rs, modelOffset, fn)) != 0)
        return r;
    if (rs->delta_count <= pictureEntry) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error in delta entry array", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (rs->delta_entries[6 * pictureEntry + 1] != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error in video delta entry", fn);
        return ZORVMXF_ERR_INVALID;
    }
    cp.picture_delta = delta_of(rs, pictureEntry);
    if (rs->has_sound && rs->delta_count > pictureEntry + 1)
        cp.sound_delta = delta_of(rs, pictureEntry + 1);

    for (uint64_t frame = modelFrame;; ++frame) {
        uint64_t cpOffset = 0;
        if (frame == modelFrame) {
            cpOffset = modelOffset;
        } else {
            if (!(indexed && rs->duration >= 2 && frame < rs->duration))
                break;
            ZORVMXF_TRY(zorvmxf_prepare_index_entry(file, frame));
            if ((r = zorvmxf_get_cp_offset_nocheck(file, frame, &cpOffset)) != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR,
                            "%s: end of file reached while trying to find picture wrapping key", fn);
                return r;
            }
            if (rs->footer_offset != 0 && cpOffset >= rs->header_position + rs->footer_offset) {
                zorvmxf_log(ZORVMXF_LOG_ERROR,
                            "%s: end of file reached while trying to find picture wrapping key", fn);
                return ZORVMXF_ERR_INVALID;
            }
        }
        const int64_t got = zr_read_scratch(file, cpOffset + cp.picture_delta, 32, nullptr, fn);
        if (got < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: read error (%ld) while trying to find picture wrapping key",
                        fn, static_cast<long>(got));
            return static_cast<int32_t>(got);
        }
        if (got >= 17 && zorvmxf_check_key(scratch_at(file), rs->picture_element_key) == 0) {
            uint64_t length = 0;
            uint32_t ber = 0;
            if (zorvmxf_parse_length(scratch_at(file) + 16, &length, &ber) == 0) {
                cp.picture_length_size = ber;
                cp.picture_header_length = 16 + ber;
                if (rs->picture.image_start_offset_present)
                    cp.picture_header_length += rs->picture.image_start_offset;
                if (!indexed) {
                    const uint64_t cut =
                        (rs->picture.image_start_offset_present ? rs->picture.image_start_offset : 0) +
                        (rs->picture.image_end_offset_present ? rs->picture.image_end_offset : 0);
                    cp.constant_picture_size = length > cut ? length - cut : 0;
                }
                *probe = cpOffset + cp.picture_delta + 16 + ber + length;
                *probeFrame = frame;
                break;
            }
        }
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no picture wrapping key found in frame %lu@0x%08lx", fn,
                    static_cast<unsigned long>(frame + 1), static_cast<unsigned long>(cpOffset));
    }
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: video offset 0x%08lx, hdr 0x%08lx, offset 0x%08lx", fn,
                static_cast<unsigned long>(cp.picture_delta),
                static_cast<unsigned long>(cp.picture_header_length),
                static_cast<unsigned long>(rs->picture.image_start_offset));
    return ZORVMXF_OK;
}

// Segmented files: the bytes between a body partition's start and its first package.
int32_t measure_partition_prefix(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint32_t essencePartition,
                                 const char* fn) {
    zorvmxf_cp_layout& cp = rs->cp;
    if (!file->partition_offsets) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: multi body file but no partition offsets", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (rs->layout == 5 && rs->cp_type != 1 && rs->cp_type != 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid essence format", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const int64_t got = zr_read_scratch(file, rs->header_position + file->partition_offsets[essencePartition],
                                        4096, nullptr, fn);
    zorvmxf_klv p{};
    if (got < 0 || zorvmxf_klv_read(scratch_at(file), static_cast<uint64_t>(got), &p) != 0 || p.length < 88 ||
        zorvmxf_check_key(p.key, &zorvmxf_key_generic_partition_pack) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no partition pack key found (2)", fn);
        return ZORVMXF_ERR_NOT_FOUND;
    }
    uint64_t prefix = p.total;
    zorvmxf_klv f{};
    if (zorvmxf_klv_read(scratch_at(file) + p.total, static_cast<uint64_t>(got) - p.total, &f) == 0 &&
        zorvmxf_check_key(f.key, &zorvmxf_key_fill_item) == 0)
        prefix += f.total;
    cp.partition_prefix = prefix + zorvmxf_be64(p.value + 40);
    return ZORVMXF_OK;
}

// Cycles of the sample sequence looked at for one place of it whose packages do not check.
constexpr uint64_t kSequenceRetries = 16;

// Sound: sample counts of the first frames give the sample sequence. A file whose sound cannot be located is
// read without it.
int32_t measure_sound_sequence(zorvmxf_file_t* file, zorvmxf_read_state* rs, bool indexed, const char* fn) {
    zorvmxf_cp_layout& cp = rs->cp;
    cp.sound_header_length = 20;
    uint32_t smallest = UINT32_MAX, largest = 0, firstStride = 0;
    bool stridesEqual = true, haveStride = false;
    uint32_t counts[5] = {0, 0, 0, 0, 0};
    bool accepted = false;
    zr_sound_places places; // of the first package whose sound checks
    bool placed = false;
    for (uint64_t base = 0; !accepted; base += 5) {
        bool incomplete = false;
        for (uint32_t j = 0; j < 5; ++j) {
            const uint64_t frame = base + j;
            if (frame >= rs->duration)
                break;
            // Read from the file element by element: eight channels, or sound of a high sample rate, take
            // more than one scratch window. A file that needs recovery may end inside any of these frames:
            // its frames end there, and its sound is none the less there.
            uint32_t samples = 0, stride = 0, header = 0, span = 0;
            auto check = [&](uint64_t f) -> int32_t {
                uint64_t cpOffset = 0;
                ZORVMXF_TRY(zorvmxf_get_cp_offset_nocheck(file, f, &cpOffset));
                uint64_t soundAt = cp.sound_delta;
                if (indexed) {
                    const uint8_t* entry = nullptr;
                    ZORVMXF_TRY(zorvmxf_prepare_index_entry(file, f));
                    ZORVMXF_TRY(zorvmxf_get_index_entry(file, f, &entry));
                    soundAt += rs->entry_size >= 15 ? zorvmxf_be32(entry + 11) : 0;
                }
                const int64_t got = zr_read_scratch(file, cpOffset + soundAt, 20, nullptr, fn);
                if (got < 20)
                    return ZORVMXF_ERR_READ;
                return zr_check_sound_at(file, cpOffset + soundAt, &samples, &stride, &header, &span, nullptr,
                                         ZORVMXF_LOG_DEBUG, placed ? nullptr : &places);
            };
            // A package whose sound does not check is no error here: a cut recording may end inside it, and a
            // bad block may have taken it from a finished file, whose package checks say so.
            int32_t checked = check(frame);
            if (checked == ZORVMXF_ERR_READ && frame == 0)
                return ZORVMXF_ERR_READ;
            // In a finished file, a package whose sound does not check (a bad block took it) says nothing of
            // its place in the sample sequence: the same place in a later cycle does.
            for (uint64_t later = frame + 5; checked != 0 && !rs->recovery_needed && later < rs->duration &&
                                             later < frame + 5 * kSequenceRetries;
                 later += 5)
                checked = check(later);
            if (checked == ZORVMXF_ERR_READ) {
                incomplete = true;
                break;
            }
            if (checked != 0) {
                if (rs->recovery_needed) {
                    incomplete = true;
                    break;
                }
                continue;
            }
            placed = true;
            cp.sound_header_length = header;
            cp.sound_span = span;
            counts[j] = samples;
            smallest = std::min(smallest, samples);
            largest = std::max(largest, samples);
            if (!haveStride) {
                firstStride = stride;
                haveStride = true;
            } else if (stride != firstStride) {
                stridesEqual = false;
            }
        }
        const uint64_t positions = std::min<uint64_t>(5, rs->duration);
        bool allSet = true;
        for (uint64_t j = 0; j < positions; ++j)
            allSet = allSet && counts[j] != 0;
        if (allSet && largest >= smallest && largest - smallest <= 1 && !incomplete) {
            accepted = true;
            break;
        }
        if (!(indexed && base + 9 < rs->duration))
            break;
    }
    if (smallest == UINT32_MAX && rs->recovery_needed) {
        // The file ends before the first frame's sound is whole: the recovery learns the sound from the
        // packages it finds complete.
    } else if (smallest == UINT32_MAX) {
        // No frame gave a sample count: the sound cannot be located, so the file is read without it.
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no sound element found, reading without sound", fn);
        rs->has_sound = 0;
        rs->sound_count = 0;
    } else {
        if (largest - smallest > 1) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: found invalid sample sequence, dist %d", fn,
                        static_cast<int>(largest - smallest));
            return ZORVMXF_ERR_INVALID;
        }
        cp.sound_channel_stride = stridesEqual ? firstStride : 0;
        cp.sequence.base = smallest;
        cp.sequence.cycle_length = smallest == largest ? 0 : 5;
        cp.sequence.pattern = 0;
        if (smallest != largest) {
            uint32_t unknown = 0; // places no whole package gave a count for
            uint32_t larger = 0;
            for (uint64_t j = 0; j < std::min<uint64_t>(5, rs->duration); ++j) {
                if (counts[j] == 0) {
                    unknown |= 1u << j;
                } else if (counts[j] == largest) {
                    cp.sequence.pattern |= 1u << j;
                    ++larger;
                } else if (counts[j] != smallest) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: found invalid sample sequence, %d/%d/%d", fn,
                                static_cast<int>(smallest), static_cast<int>(counts[j]),
                                static_cast<int>(largest));
                    return ZORVMXF_ERR_INVALID;
                }
            }
            // A short finished clip whose packages of one place a bad block took: the samples of a whole
            // cycle say how many of the places hold the larger count, and where all those left do, they are
            // set.
            const zorvmxf_rational audio = rs->sound[0].sample_rate;
            const uint64_t cycleUnits = uint64_t{audio.den} * static_cast<uint64_t>(rs->edit_rate.num);
            const uint64_t cycleSamples =
                static_cast<uint64_t>(std::max(audio.num, 0)) * 5 * rs->edit_rate.den;
            if (unknown != 0 && cycleUnits != 0 && cycleSamples % cycleUnits == 0 &&
                cycleSamples / cycleUnits ==
                    5 * uint64_t{smallest} + larger + static_cast<uint64_t>(std::popcount(unknown)))
                cp.sequence.pattern |= unknown;
        }
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: audio sample sequence %d/%d/0x%x", fn,
                    static_cast<int>(cp.sequence.base), static_cast<int>(cp.sequence.cycle_length),
                    cp.sequence.pattern);
        zr_take_sound_places(rs, places, fn);
    }
    return ZORVMXF_OK;
}

} // namespace

int32_t zorvmxf_init_cp_internals(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_init_cp_internals";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, true, fn, rs));
    const bool indexed = (file->flags & zorvmxf_flags::index_entry_array) != 0;
    if (!file->header_window.data || !rs->index_initialised || (!indexed && rs->edit_unit_byte_count == 0)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not initialized", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    rs->cp = zorvmxf_cp_layout{};
    uint32_t essencePartition = 1;
    int32_t r = locate_first_package(file, rs, &essencePartition, fn);
    if (r != 0)
        return r;
    // The partition prefix first: the packages the picture is measured in may lie in any segment.
    if (zorvmxf_layout_is_segmented(rs->layout) && file->partition_count > 1 &&
        (r = measure_partition_prefix(file, rs, essencePartition, fn)) != 0)
        return r;
    uint64_t probe = 0, probeFrame = 0;
    ZORVMXF_TRY(measure_picture(file, rs, indexed, &probe, &probeFrame, fn));
    if (rs->data_element_key && probe != 0 && (r = measure_data_span(file, probeFrame, probe)) != 0)
        return r;
    if (rs->has_sound && rs->sound_element_key && (r = measure_sound_sequence(file, rs, indexed, fn)) != 0)
        return r;
    rs->cp.known = true;
    return 0;
}

void zr_take_sound_places(zorvmxf_read_state* rs, const zr_sound_places& places, const char* fn) {
    const uint32_t streams = std::min(rs->sound_count, kZrMaxSoundStreams);
    std::memcpy(rs->cp.sound_element_number, places.number, streams);
    rs->cp.sound_elements_known = streams != 0;
    // FFmpeg places every sound element of its packages as if it had the first one's size, so a stereo
    // element ahead of mono ones puts the rest where other bytes lie; the package's own walk places them as
    // an array that is absent would.
    const uint32_t first = picture_entry_of(rs) + 1;
    if (streams == 0 || uint64_t{first} + streams > rs->delta_count)
        return;
    const uint32_t base = delta_of(rs, first);
    for (uint32_t s = 1; s < streams; ++s) {
        const uint32_t found = base + places.offset[s];
        if (delta_of(rs, first + s) == found)
            continue;
        zorvmxf_log(ZORVMXF_LOG_WARNING,
                    "%s: sound stream %u lies at %u in the first package, the delta entry array places it at "
                    "%u: the package's places are taken",
                    fn, s, found, delta_of(rs, first + s));
        zorvmxf_put_be32(rs->delta_entries + 6 * (first + s) + 2, found);
    }
}

namespace {

// Whether the item at file position `position` is the element of sound stream `stream`: a sound element whose
// key carries the element number that stream's element has in the first package (where that was learnt).
// *size gets the element's size, *header its key and length bytes.
int32_t sound_element_at(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint64_t position, uint32_t stream,
                         uint64_t* size, uint32_t* header, const char* fn) {
    const int64_t got = zr_read_scratch(file, position, kKlvHeadMax, nullptr, fn);
    if (got < 0)
        return static_cast<int32_t>(got);
    const uint8_t* p = scratch_at(file);
    if (got < 17)
        return ZORVMXF_ERR_NOT_FOUND;
    ZORVMXF_TRY(zorvmxf_check_key(p, rs->sound_element_key));
    if (rs->cp.sound_elements_known && stream < kZrMaxSoundStreams &&
        p[15] != rs->cp.sound_element_number[stream])
        return ZORVMXF_ERR_NOT_FOUND;
    const int64_t total = klv_size(p, static_cast<uint64_t>(got));
    if (total < 0)
        return static_cast<int32_t>(total);
    *size = static_cast<uint64_t>(total);
    *header = static_cast<uint32_t>(16 + (p[16] & 0x80 ? 1 + (p[16] & 0x7f) : 1));
    return 0;
}

// Where the element of sound stream `stream` starts in the package at file position `cp`, relative to it:
// at *at, where the delta entries place it, when it is there; else found by walking the package's sound
// elements from its first one, at `first`, each behind the one before and its fill (packages without fill
// items move their later elements with the sample count of the frame, which one array cannot give). A
// package that does not hold the stream's element in its place among the others gives
// ZORVMXF_ERR_NOT_FOUND: another stream's samples are never handed out for it. *header gets the element's
// key and length bytes.
int32_t locate_sound_element(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint64_t frame, uint32_t stream,
                             uint64_t cp, uint64_t first, uint64_t* at, uint32_t* header, const char* fn,
                             zorvmxf_log_level failure = ZORVMXF_LOG_ERROR) {
    uint64_t size = 0;
    if (sound_element_at(file, rs, cp + *at, stream, &size, header, fn) == 0)
        return 0;
    uint64_t position = first;
    for (uint32_t s = 0;; ++s) {
        const int32_t r = sound_element_at(file, rs, cp + position, s, &size, header, fn);
        if (r != 0) {
            zorvmxf_log(failure, "%s: frame %llu holds no element of sound stream %u in its place (%ld: %s)",
                        fn, static_cast<unsigned long long>(frame), stream, static_cast<long>(r),
                        zorvmxf_strerror(r));
            return ZORVMXF_ERR_NOT_FOUND;
        }
        if (s == stream) {
            *at = position;
            return 0;
        }
        position += size;
        const int64_t got = zr_read_scratch(file, cp + position, kKlvHeadMax, nullptr, fn);
        if (got < 0)
            return static_cast<int32_t>(got);
        if (got >= 17 && zorvmxf_check_key(scratch_at(file), &zorvmxf_key_fill_item) == 0) {
            const int64_t fill = klv_size(scratch_at(file), static_cast<uint64_t>(got));
            if (fill < 0)
                return static_cast<int32_t>(fill);
            position += static_cast<uint64_t>(fill);
        }
    }
}

// The offset of a sound stream's payload in frame's package, as zorvmxf_get_audio_relative_offset gives it; a
// package that does not hold the stream's element in its place is logged at `failure`.
int32_t audio_relative_offset(zorvmxf_file_t* file, uint64_t frame, uint32_t channel, uint64_t* offset,
                              const char* fn, zorvmxf_log_level failure) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !offset) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (zorvmxf_is_write_file(file))
        return ZORVMXF_ERR_FILE_MODE;
    if (!rs->has_sound || rs->sound_count == 0)
        return ZORVMXF_ERR_NOT_AVAILABLE;
    if (channel >= rs->sound_count)
        return ZORVMXF_ERR_RANGE;
    if (!rs->cp.known) {
        ZORVMXF_TRY(zorvmxf_init_cp_internals(file));
    }
    uint64_t slice = 0;
    if (file->flags & zorvmxf_flags::index_entry_array) {
        ZORVMXF_TRY(zorvmxf_prepare_index_entry(file, frame));
        if (frame >= rs->duration && !rs->recovery_needed) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: frame requested %llu, duration %llu", fn,
                        static_cast<unsigned long long>(frame),
                        static_cast<unsigned long long>(rs->duration));
            return ZORVMXF_ERR_RANGE;
        }
        const uint8_t* entry = nullptr;
        ZORVMXF_TRY(zorvmxf_get_index_entry(file, frame, &entry));
        slice = rs->entry_size >= 15 ? zorvmxf_be32(entry + 11) : 0;
    }
    // The sound entries follow the picture's, which is the first entry in packages without a system item.
    const uint32_t entry = channel + picture_entry_of(rs) + 1;
    if (entry >= rs->delta_count)
        return ZORVMXF_ERR_INVALID;
    uint64_t at = slice + delta_of(rs, entry);
    uint32_t header = rs->cp.sound_header_length;
    // Once the first package told which element is whose, every read looks at the element it hands out.
    if (rs->cp.sound_elements_known && !rs->streaming) {
        uint64_t cp = 0;
        ZORVMXF_TRY(zorvmxf_get_cp_offset_nocheck(file, frame, &cp));
        ZORVMXF_TRY(locate_sound_element(file, rs, frame, channel, cp, slice + delta_of(rs, entry - channel),
                                         &at, &header, fn, failure));
    }
    *offset = at + header;
    return 0;
}

} // namespace

int32_t zorvmxf_get_audio_relative_offset(zorvmxf_file_t* file, uint64_t frame, uint32_t channel,
                                          uint64_t* offset) {
    return audio_relative_offset(file, frame, channel, offset, "zorvmxf_get_audio_relative_offset",
                                 ZORVMXF_LOG_ERROR);
}

int32_t zr_sound_elements_in_place(zorvmxf_file_t* file, uint64_t frame, const char* fn) {
    zorvmxf_read_state* rs = file->read_state;
    if (!rs->has_sound || rs->sound_count == 0 || rs->streaming)
        return 0;
    for (uint32_t s = 0; s < rs->sound_count; ++s) {
        uint64_t offset = 0;
        ZORVMXF_TRY(audio_relative_offset(file, frame, s, &offset, fn, ZORVMXF_LOG_DEBUG));
    }
    return 0;
}

int32_t zorvmxf_get_cp_data(zorvmxf_file_t* file, uint64_t frame, zorvmxf_cp_data_t* data) {
    static const char* const fn = "zorvmxf_get_cp_data";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, data != nullptr, fn, rs));
    int32_t r = 0;
    // A stream learns its layout from the package it was fed.
    if (!rs->cp.known && (r = rs->streaming ? zorvmxf_stream_init_cp_internals(file, data)
                                            : zorvmxf_init_cp_internals(file)) != 0)
        return r;
    const zorvmxf_cp_layout& cp = rs->cp;
    const bool addressable = data->cp.data || data->cp.valid || data->cp.type == 1;
    auto log_once = [&](const char* format, auto... args) {
        if (!g_split_logged)
            zorvmxf_log(ZORVMXF_LOG_ERROR, format, args...);
        g_split_logged = true;
    };
    if (addressable) {
        const uint64_t total = data->total_length;
        // Every view must lie inside the package the caller read; a short or damaged package is reported,
        // never handed out past its end.
        if (uint64_t{cp.picture_delta} + 24 > total) {
            log_once("%s: total_length does not cover video! (%lu/%lu)", fn,
                     static_cast<unsigned long>(cp.picture_delta + 24), static_cast<unsigned long>(total));
            return ZORVMXF_ERR_CP_INCOMPLETE;
        }
        zorvmxf_media_buffer_offset(&data->picture, &data->cp, cp.picture_delta);
        uint8_t head[24];
        int64_t c = zorvmxf_cpyin(file, head, &data->cp, cp.picture_delta, sizeof head);
        if (c < 0)
            return static_cast<int32_t>(c);
        r = zorvmxf_check_key(head, rs->picture_element_key);
        if (r != 0) {
            log_once("%s: structure error: video wrapping key not found (%ld)\n", fn, static_cast<long>(r));
            return r;
        }
        uint64_t length = 0;
        uint32_t ber = 0;
        ZORVMXF_TRY(zorvmxf_parse_length(head + 16, &length, &ber));
        const uint64_t startCut = rs->picture.image_start_offset_present ? rs->picture.image_start_offset : 0;
        const uint64_t endCut = rs->picture.image_end_offset_present ? rs->picture.image_end_offset : 0;
        if (startCut + endCut > length)
            return ZORVMXF_ERR_INVALID;
        const uint64_t pictureEnd = cp.picture_delta + 16 + ber + length;
        if (pictureEnd > total) {
            log_once("%s: total_length does not cover video! (%lu/%lu)", fn,
                     static_cast<unsigned long>(pictureEnd), static_cast<unsigned long>(total));
            return ZORVMXF_ERR_CP_INCOMPLETE;
        }
        data->picture_size = static_cast<uint32_t>(length - startCut - endCut);
        uint64_t end = pictureEnd;
        const bool more = rs->has_sound || rs->data_element_key;
        if (end + 17 <= total) {
            uint8_t next[26];
            const uint64_t take = std::min<uint64_t>(sizeof next, total - end);
            if ((c = zorvmxf_cpyin(file, next, &data->cp, end, take)) < 0)
                return static_cast<int32_t>(c);
            if (zorvmxf_check_key(next, &zorvmxf_key_fill_item) == 0) {
                const int64_t f = klv_size(next, take);
                if (f < 0 || end + static_cast<uint64_t>(f) > total) {
                    if (more)
                        return ZORVMXF_ERR_CP_INCOMPLETE;
                } else {
                    end += static_cast<uint64_t>(f);
                }
            } else if (!is_smpte_key(next) && more) {
                log_once("%s: parse error after video item (%ld)", fn, static_cast<long>(ZORVMXF_ERR_NO_UL));
                return ZORVMXF_ERR_NO_UL;
            }
        }
        data->picture_end = static_cast<uint32_t>(end);
        if (rs->has_sound && rs->sound_element_key) {
            if (end >= total) {
                log_once("%s: CP incomplete (%lu, %lu)", fn, static_cast<unsigned long>(end),
                         static_cast<unsigned long>(total));
                return ZORVMXF_ERR_INVALID;
            }
            zorvmxf_media_buffer_offset(&data->sound, &data->cp, end);
            uint8_t s[26];
            const uint64_t take = std::min<uint64_t>(sizeof s, total - end);
            if ((c = zorvmxf_cpyin(file, s, &data->cp, end, take)) < 0)
                return static_cast<int32_t>(c);
            r = take >= 17 ? zorvmxf_check_key(s, rs->sound_element_key) : ZORVMXF_ERR_NOT_FOUND;
            if (r != 0) {
                log_once("%s: audio wrapping key not found: %ld (%s)", fn, static_cast<long>(r),
                         zorvmxf_strerror(r));
                return r;
            }
            const int64_t element = klv_size(s, take);
            if (element < 0 || end + static_cast<uint64_t>(element) > total)
                return ZORVMXF_ERR_CP_INCOMPLETE;
            const uint64_t payload =
                static_cast<uint64_t>(element) - 16 - (s[16] & 0x80 ? 1 + (s[16] & 0x7f) : 1);
            const uint32_t bits = rs->sound[0].quantization_bits;
            data->samples_per_channel =
                bits ? static_cast<uint32_t>(payload * 8 / zr_sound_sample_bits(rs, 0)) : 0;
            const uint32_t channels = sound_channels(rs);
            uint64_t stride = cp.sound_channel_stride;
            // The last channel element: the first one where there is one channel.
            uint64_t lastAt = end;
            int64_t lastSize = element;
            uint8_t l[26];
            uint64_t t = 0;
            if (stride != 0 && channels >= 2) {
                // The clip's stride was learnt from the packages measured first, a cut clip's from its first
                // one alone: where a package's elements moved with its sample count (no fill between them),
                // the last stream's element does not lie there, and the package is walked instead.
                lastAt = end + stride * (channels - 1);
                t = lastAt + 17 <= total ? std::min<uint64_t>(sizeof l, total - lastAt) : 0;
                const uint32_t lastStream = channels - 1;
                const bool there = t != 0 && zorvmxf_cpyin(file, l, &data->cp, lastAt, t) >= 0 &&
                                   zorvmxf_check_key(l, rs->sound_element_key) == 0 &&
                                   (!cp.sound_elements_known || lastStream >= kZrMaxSoundStreams ||
                                    l[15] == cp.sound_element_number[lastStream]);
                lastSize = there ? klv_size(l, t) : -1;
                if (lastSize < 0 || lastAt + static_cast<uint64_t>(lastSize) > total) {
                    stride = 0;
                    lastAt = end;
                    lastSize = element;
                }
            }
            if (stride == 0 && channels >= 2) {
                // Without one stride for the clip (elements that move with the sample count, streams of
                // different channel counts, a stream's first package) each element is found behind the one
                // before: a fill item behind an element belongs to it, the next element does not.
                bool evenlySpaced = true;
                int64_t size = element;
                lastAt = end;
                for (uint32_t c = 1; c < channels; ++c) {
                    uint8_t f[26];
                    const uint64_t at = lastAt + static_cast<uint64_t>(size);
                    t = at < total ? std::min<uint64_t>(sizeof f, total - at) : 0;
                    if (t < 17 || zorvmxf_cpyin(file, f, &data->cp, at, t) < 0)
                        return ZORVMXF_ERR_CP_INCOMPLETE;
                    uint64_t distance = static_cast<uint64_t>(size);
                    if (zorvmxf_check_key(f, &zorvmxf_key_fill_item) == 0) {
                        const int64_t followSize = klv_size(f, t);
                        if (followSize < 0)
                            return ZORVMXF_ERR_INVALID;
                        distance += static_cast<uint64_t>(followSize);
                    }
                    if (c == 1)
                        stride = distance;
                    evenlySpaced = evenlySpaced && distance == stride;
                    lastAt += distance;
                    if (lastAt + 17 > total)
                        return ZORVMXF_ERR_CP_INCOMPLETE;
                    t = std::min<uint64_t>(sizeof l, total - lastAt);
                    if (zorvmxf_cpyin(file, l, &data->cp, lastAt, t) < 0)
                        return ZORVMXF_ERR_CP_INCOMPLETE;
                    if ((r = zorvmxf_check_key(l, rs->sound_element_key)) != 0) {
                        log_once("%s: audio wrapping key of channel %u not found: %ld (%s)", fn, c,
                                 static_cast<long>(r), zorvmxf_strerror(r));
                        return r;
                    }
                    size = klv_size(l, t);
                    if (size < 0 || lastAt + static_cast<uint64_t>(size) > total)
                        return ZORVMXF_ERR_CP_INCOMPLETE;
                }
                if (!evenlySpaced)
                    stride = 0;
                lastSize = size;
            }
            data->channel_stride = static_cast<uint32_t>(stride);
            // The item after the last channel element.
            end = lastAt + static_cast<uint64_t>(lastSize);
            if (end + 17 <= total) {
                t = std::min<uint64_t>(sizeof l, total - end);
                if (zorvmxf_cpyin(file, l, &data->cp, end, t) >= 0 &&
                    zorvmxf_check_key(l, &zorvmxf_key_fill_item) == 0) {
                    const int64_t f = klv_size(l, t);
                    if (f > 0 && end + static_cast<uint64_t>(f) <= total)
                        end += static_cast<uint64_t>(f);
                }
            }
        }
        if (rs->data_element_key) {
            if (end >= total) {
                log_once("%s: CP incomplete (%lu, %lu)", fn, static_cast<unsigned long>(end),
                         static_cast<unsigned long>(total));
                return ZORVMXF_ERR_INVALID;
            }
            zorvmxf_media_buffer_offset(&data->data, &data->cp, end);
            uint8_t d[26];
            const uint64_t t = std::min<uint64_t>(sizeof d, total - end);
            if (zorvmxf_cpyin(file, d, &data->cp, end, t) < 0)
                return ZORVMXF_ERR_CP_INCOMPLETE;
            r = t >= 17 ? zorvmxf_check_key(d, rs->data_element_key) : ZORVMXF_ERR_NOT_FOUND;
            if (r != 0) {
                log_once("%s: data wrapping key not found: %ld (%s)", fn, static_cast<long>(r),
                         zorvmxf_strerror(r));
                return r;
            }
            const int64_t size = klv_size(d, t);
            if (size < 0 || end + static_cast<uint64_t>(size) > total)
                return ZORVMXF_ERR_CP_INCOMPLETE;
            data->data_size = static_cast<uint32_t>(size);
        }
    }
    data->temporal_offset = 0;
    data->key_frame_offset = 0;
    data->index_flags = 0;
    if (file->flags & zorvmxf_flags::index_entry_array) {
        ZORVMXF_TRY(zorvmxf_prepare_index_entry(file, frame));
        const uint8_t* entry = nullptr;
        ZORVMXF_TRY(zorvmxf_get_index_entry(file, frame, &entry));
        data->temporal_offset = static_cast<int8_t>(entry[0]);
        data->key_frame_offset = static_cast<int8_t>(entry[1]);
        data->index_flags = entry[2];
    }
    g_split_logged = false;
    return 0;
}

int32_t zorvmxf_max_cp_size(zorvmxf_file_t* file, uint64_t* size_out) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !size_out) {
        ZORVMXF_NULL_ARG("zorvmxf_max_cp_size");
        return ZORVMXF_ERR_PARAM;
    }
    if (rs->cp_type == 1) {
        *size_out = rs->edit_unit_byte_count;
        return 0;
    }
    if (rs->cp_type != 2)
        return ZORVMXF_ERR_INVALID;
    uint64_t largest = 0;
    for (uint64_t f = 0; f < rs->duration; ++f) {
        const uint8_t* entry = nullptr;
        if (zorvmxf_get_index_entry(file, f, &entry) != 0)
            return ZORVMXF_ERR_INVALID;
        if (rs->entry_size >= 15)
            largest = std::max<uint64_t>(largest, zorvmxf_be32(entry + 11));
    }
    *size_out = largest + rs->cp.sound_span + rs->cp.data_span;
    return 0;
}

int32_t zorvmxf_get_last_frame_before_offset(zorvmxf_file_t* file, uint64_t offset, uint64_t* frame_out) {
    static const char* const fn = "zorvmxf_get_last_frame_before_offset";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !frame_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const bool indexed = (file->flags & zorvmxf_flags::index_entry_array) != 0;
    if (indexed && rs->segment_duration == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no segment duration set!", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (!indexed && rs->edit_unit_byte_count == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no content package size set!", fn);
        return ZORVMXF_ERR_INVALID;
    }
    uint64_t result = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const uint64_t candidate = result | (uint64_t{1} << bit);
        // Past the known duration, or so far that its offset would wrap around, there is no package.
        if (!rs->recovery_needed && candidate >= rs->duration)
            continue;
        if (!indexed && candidate > (UINT64_MAX - rs->cp.first_cp_offset) / rs->edit_unit_byte_count)
            continue;
        uint64_t start = 0;
        if (zorvmxf_get_cp_offset_nocheck(file, candidate, &start) != 0 || start >= offset)
            continue;
        uint64_t end = start;
        if (!indexed) {
            end = start + rs->edit_unit_byte_count;
        } else if (candidate + 1 < rs->duration || rs->duration % rs->segment_duration != 0) {
            // The package ends where the next one starts, when that one is indexed.
            uint64_t next = 0;
            if (zorvmxf_get_cp_offset_nocheck(file, candidate + 1, &next) == 0)
                end = next;
        } else if (file->partition_offsets && rs->duration / rs->segment_duration < file->partition_count) {
            end = rs->header_position + file->partition_offsets[rs->duration / rs->segment_duration];
        }
        if (end <= offset)
            result = candidate;
    }
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: last frame id %llu", fn, static_cast<unsigned long long>(result));
    *frame_out = result;
    return 0;
}
