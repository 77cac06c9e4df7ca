// Streaming parser: an MXF stream handed over in buffers instead of read from a file. The first buffer holds
// the header partition; every later one holds one content package, optionally behind a body partition. Each
// package is split like a frame of an opened file and handed to the caller's package callback.
#include "ReadState.h"

#include "Klv.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kHeaderProbe = 512;    // bytes of the header partition pack looked at first
constexpr uint64_t kLayoutProbe = 8192;   // bytes of the first package searched for its elements
constexpr uint64_t kPackFixedLength = 88; // partition pack value up to its essence container batch header

bool is_smpte_key(const uint8_t* p) {
    return p[0] == 0x06 && p[1] == 0x0e && p[2] == 0x2b && p[3] == 0x34;
}

// Size of the KLV at p from its key and length field alone (the value may lie beyond the bytes at hand):
// 0 and the size, or ZORVMXF_ERR_INVALID when the length field is not within `avail` bytes or is malformed.
int32_t klv_size_from_header(const uint8_t* p, uint64_t avail, uint64_t* size) {
    if (avail < 17 || ((p[16] & 0x80) && avail < 17u + (p[16] & 0x7f)))
        return ZORVMXF_ERR_INVALID;
    uint64_t length = 0;
    uint32_t ber = 0;
    if (zorvmxf_parse_length(p + 16, &length, &ber) != 0 || length > UINT64_MAX - 16 - ber)
        return ZORVMXF_ERR_INVALID;
    *size = 16 + ber + length;
    return 0;
}

// Entry check: ZORVMXF_ERR_PARAM for null arguments, ZORVMXF_ERR_FILE_MODE for a writing handle (which has no
// reading state), else 0.
int32_t stream_entry(zorvmxf_file_t* stream, bool args, const char* fn, zorvmxf_read_state*& rs) {
    if (stream && zorvmxf_is_write_file(stream)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file is no read file", fn);
        return ZORVMXF_ERR_FILE_MODE;
    }
    return zr_reading(stream, args, fn, rs);
}

// Copies `length` bytes at `offset` of a fed buffer to the start of the scratch buffer and makes them the
// bytes the scratch look-ups see.
int32_t copy_to_scratch(zorvmxf_file_t* stream, zorvmxf_media_buffer_t* buffer, uint64_t offset,
                        uint64_t length) {
    const int64_t r = zorvmxf_cpyin(stream, stream->scratch.data, buffer, offset, length);
    if (r < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during cpyin: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(static_cast<int32_t>(r)));
        return static_cast<int32_t>(r);
    }
    stream->read_state->scratch_delta = 0;
    stream->read_state->scratch_valid = length;
    return 0;
}

// The body partition in front of a package: pack, an optional fill item, header metadata and index. Its size
// (the partition pack skip), or a negative code when the pack is cut short or claims more than the buffer.
int64_t body_partition_skip(zorvmxf_file_t* stream, zorvmxf_media_buffer_t* buffer, uint64_t length) {
    static const char* const fn = "zorvmxf_stream_feed";
    const uint64_t probe = std::min<uint64_t>(length, kHeaderProbe);
    int32_t r = copy_to_scratch(stream, buffer, 0, probe);
    if (r != 0)
        return r;
    const uint8_t* p = stream->scratch.data;
    // The pack's fixed fields must be in the buffer; its essence container labels are not needed.
    uint64_t packSize = 0;
    const uint32_t head = probe >= 17 && (p[16] & 0x80) ? 17u + (p[16] & 0x7f) : 17u;
    if (klv_size_from_header(p, probe, &packSize) != 0 || packSize < head + kPackFixedLength ||
        head + kPackFixedLength > probe || packSize > length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough data", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const uint64_t headerBytes = zorvmxf_be64(p + head + 32);
    const uint64_t indexBytes = zorvmxf_be64(p + head + 40);
    uint64_t skip = packSize;
    // A fill item behind the pack (its value may reach far beyond the bytes looked at).
    const uint64_t look = std::min<uint64_t>(length - packSize, 32);
    uint64_t fill = 0;
    if (look >= 17 && (r = copy_to_scratch(stream, buffer, packSize, look)) == 0 &&
        zorvmxf_check_key(p, &zorvmxf_key_fill_item) == 0 && klv_size_from_header(p, look, &fill) == 0)
        skip += std::min(fill, length);
    if (r != 0)
        return r;
    // Counts from the pack are checked against the buffer before the package is looked for behind them.
    if (skip > length || headerBytes > length || indexBytes > length ||
        skip + headerBytes + indexBytes > length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: partition of %llu + %llu + %llu bytes exceeds the buffer (%llu)",
                    fn, static_cast<unsigned long long>(skip), static_cast<unsigned long long>(headerBytes),
                    static_cast<unsigned long long>(indexBytes), static_cast<unsigned long long>(length));
        return ZORVMXF_ERR_INVALID;
    }
    return static_cast<int64_t>(skip + headerBytes + indexBytes);
}

// The first fed buffer: header partition, active generation and the maker metadata of the file's variant.
int32_t take_header(zorvmxf_file_t* stream, zorvmxf_read_state* rs, zorvmxf_media_buffer_t* buffer,
                    uint32_t length) {
    static const char* const fn = "zorvmxf_stream_feed";
    const char* failed = "zorvmxf_parse_init_header failed: %d";
    int32_t r = zorvmxf_parse_init_header(stream, buffer, length);
    if (r == 0) {
        rs->stream_header_seen = true;
        failed = "zorvmxf_set_active_generation_index: %d";
        r = zorvmxf_set_active_generation_index(stream, -1);
        if (r == 0) {
            failed = "zorvmxf_read_zorv_metadata failed: %d";
            switch (stream->metadata_variant) {
            case 2:
                break;
            case 3:
                r = zorvmxf_read_rdd55_metadata(stream);
                break;
            default:
                r = zorvmxf_read_zorv_metadata(stream);
                break;
            }
            if (r != 0 && (stream->flags & ZORVMXF_OPEN_LENIENT))
                r = 0;
        }
    }
    if (r == 0)
        return 0;
    zorvmxf_log(ZORVMXF_LOG_ERROR, failed, r);
    if (r == ZORVMXF_ERR_NOT_FOUND) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: possibly frame received but no header seen yet", fn);
        return 0;
    }
    zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: probably out of sync (%ld / %s)", fn, static_cast<long>(r),
                zorvmxf_strerror(r));
    return r;
}

} // namespace

zorvmxf_file_t* zorvmxf_stream_init(int32_t open_flags, int32_t* result, zorvmxf_callbacks_t callbacks) {
    int32_t ignored = 0;
    int32_t& res = result ? *result : ignored;
    if (callbacks.alloc && !callbacks.release) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "release callback is needed");
        res = ZORVMXF_ERR_PARAM;
        return nullptr;
    }
    zorvmxf_file_t* stream = zorvmxf_file_alloc(nullptr);
    if (!stream) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "allocation of administration data structure failed");
        res = ZORVMXF_ERR_ALLOC;
        return nullptr;
    }
    stream->callbacks = callbacks;
    const int32_t r = zorvmxf_file_init(stream, open_flags, callbacks.alloc);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "zorvmxf_init failed: %d", r);
        zorvmxf_release(stream);
        res = r;
        return nullptr;
    }
    if (stream->callbacks.io_alignment == 0)
        stream->callbacks.io_alignment = 1;
    stream->read_state->streaming = true;
    return stream;
}

int32_t zorvmxf_parse_init_header(zorvmxf_file_t* stream, zorvmxf_media_buffer_t* buffer, uint64_t length) {
    static const char* const fn = "zorvmxf_parse_init_header";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(stream_entry(stream, buffer != nullptr, fn, rs));
    if (stream->scratch_size < kHeaderProbe) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d error: read size %lu > buffer size %lu", fn, __LINE__,
                    static_cast<unsigned long>(kHeaderProbe),
                    static_cast<unsigned long>(stream->scratch_size));
        return ZORVMXF_ERR_INTERNAL;
    }
    const uint64_t start = rs->header_position;
    const uint64_t available = length > start ? length - start : 0;
    ZORVMXF_TRY(copy_to_scratch(stream, buffer, start, std::min(available, kHeaderProbe)));
    const zr_pack_header_result header =
        zorvmxf_parse_partition_pack_header(stream, &zorvmxf_key_header_partition_pack);
    if (header.code != 0)
        return header.code;
    ZORVMXF_TRY(zorvmxf_parse_metadata_partition_pack(stream));
    // The header metadata must lie in the buffer: the read length is the pack, its fill and the metadata,
    // rounded up to the I/O alignment (the rounding may reach past the buffer's end).
    const uint64_t needed = rs->partition_pack_skip + rs->header_byte_count;
    if (rs->header_byte_count > available || needed > available || needed < rs->partition_pack_skip) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header byte count %llu does not fit the buffer (%llu)", fn,
                    static_cast<unsigned long long>(rs->header_byte_count),
                    static_cast<unsigned long long>(available));
        return ZORVMXF_ERR_INVALID;
    }
    const uint64_t wanted = std::min(rs->header_read_length, available);
    if (stream->header_metadata.data) {
        zorvmxf_media_release(stream, &stream->header_metadata);
        stream->header_window = {nullptr, 0};
    }
    const int64_t allocated = zorvmxf_media_alloc(stream, &stream->header_metadata, wanted);
    if (allocated != static_cast<int64_t>(wanted) || !stream->header_metadata.data) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate header buffer", fn);
        if (allocated > 0)
            zorvmxf_media_release(stream, &stream->header_metadata);
        return ZORVMXF_ERR_ALLOC;
    }
    stream->header_metadata_size = wanted;
    const int64_t copied = zorvmxf_cpyin(stream, stream->header_metadata.data, buffer, start, wanted);
    if (copied < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during cpyin: %ld (%s)", static_cast<long>(copied),
                    zorvmxf_strerror(static_cast<int32_t>(copied)));
        zorvmxf_media_release(stream, &stream->header_metadata);
        return static_cast<int32_t>(copied);
    }
    stream->header_window = {stream->header_metadata.data, wanted};
    stream->primer = nullptr;
    stream->identifications = nullptr;
    int32_t r = zorvmxf_parse_header(stream);
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: done (res %d)", fn, r);
    return r;
}

int32_t zorvmxf_stream_init_cp_internals(zorvmxf_file_t* stream, zorvmxf_cp_data_t* data) {
    static const char* const fn = "zorvmxf_stream_init_cp_internals";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(stream_entry(stream, data != nullptr, fn, rs));
    if (!stream->header_window.data) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not initialized", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    zorvmxf_cp_layout cp{};
    const uint64_t total = data->total_length;
    const uint64_t probe = std::min<uint64_t>({total, kLayoutProbe, stream->scratch_size});
    ZORVMXF_TRY(copy_to_scratch(stream, &data->cp, 0, probe));
    uint8_t* const base = stream->scratch.data;

    // The system item, the element that may follow it, and the picture element behind them.
    zorvmxf_byte_range_t range{base, probe};
    uint8_t* key = nullptr;
    const zorvmxf_match_key_t* systemKey = ZR_KEY("Generic System Item");
    if (systemKey && zorvmxf_find_section(stream, &key, &range, systemKey) == 0) {
        static const zorvmxf_match_key_t systemElement = [] {
            zorvmxf_match_key_t k{};
            const uint8_t ul[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                                    0x0d, 0x01, 0x03, 0x01, 0x14, 0x02, 0x02, 0x00};
            std::memcpy(k.ul, ul, 16);
            std::memset(k.mask, 0xff, 16);
            return k;
        }();
        zorvmxf_byte_range_t after = range;
        uint8_t* element = nullptr;
        if (zorvmxf_find_section(stream, &element, &after, &systemElement) == 0)
            range = after;
    } else {
        range = {base, probe};
    }
    uint8_t* picture = nullptr;
    int32_t r = zorvmxf_find_section(stream, &picture, &range, rs->picture_element_key);
    uint64_t pictureLength = 0;
    uint32_t ber = 0;
    const uint64_t pictureAt = picture ? static_cast<uint64_t>(picture - base) : 0;
    if (r == 0 &&
        (probe - pictureAt < 17 + 8 || zorvmxf_parse_length(picture + 16, &pictureLength, &ber) != 0))
        r = ZORVMXF_ERR_INVALID;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no picture wrapping key found in frame", fn);
        return r;
    }
    // Measured from the package start, so the delta also holds for packages that open with another item.
    cp.picture_delta = static_cast<uint32_t>(pictureAt);
    cp.picture_length_size = ber;
    cp.picture_header_length = 16 + ber;
    if (rs->picture.image_start_offset_present)
        cp.picture_header_length += rs->picture.image_start_offset;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: video offset 0x%08lx, hdr 0x%08lx, offset 0x%08lx", fn,
                static_cast<unsigned long>(cp.picture_delta),
                static_cast<unsigned long>(cp.picture_header_length),
                static_cast<unsigned long>(rs->picture.image_start_offset));

    // RDD 55 data: the data element behind the picture (and any sound), then a fill item or the next key. The
    // items are walked key and length at a time: the sound in between may fill more than the scratch buffer
    // (eight channels of 192 kHz).
    if (rs->data_element_key) {
        uint64_t at = pictureAt + 16 + ber + pictureLength;
        uint64_t span = 0;
        bool found = false;
        for (uint32_t steps = 0; at < total && steps < 64 && !found; ++steps) {
            const uint64_t look = std::min(total - at, kKlvHeadMax);
            ZORVMXF_TRY(copy_to_scratch(stream, &data->cp, at, look));
            if (look < 17 || !is_smpte_key(base) || klv_size_from_header(base, look, &span) != 0 ||
                span > total - at)
                break;
            found = zorvmxf_check_key(base, rs->data_element_key) == 0;
            if (!found)
                at += span;
        }
        if (!found) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no data wrapping key found in frame", fn);
            return ZORVMXF_ERR_NOT_FOUND;
        }
        const uint64_t next = at + span;
        if (total - next >= 16) {
            const uint64_t look = std::min(total - next, kKlvHeadMax);
            ZORVMXF_TRY(copy_to_scratch(stream, &data->cp, next, look));
            if (zorvmxf_check_key(base, &zorvmxf_key_fill_item) == 0) {
                // A fill that the package's end cuts (in its length or its value: a recording cut there)
                // carries nothing; the span ends with the data element.
                uint64_t fill = 0;
                r = klv_size_from_header(base, look, &fill);
                if (r != 0 && !zorvmxf_klv_length_cut(base, look)) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error parsing fill item length: %ld (%s)", fn,
                                static_cast<long>(r), zorvmxf_strerror(r));
                    return r;
                }
                if (r == 0 && fill <= total - next)
                    span += fill;
            } else if (!is_smpte_key(base)) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: fill item after data is missing", fn);
                return ZORVMXF_ERR_NO_UL;
            }
        }
        if (span > UINT32_MAX)
            return ZORVMXF_ERR_INVALID;
        cp.data_span = static_cast<uint32_t>(span);
        rs->data_count = 1;
    }
    // No sound layout is derived from a stream: each package's split measures its own sound elements.
    cp.sound_delta = 0;
    cp.known = true;
    rs->cp = cp;
    return 0;
}

int32_t zorvmxf_stream_feed(zorvmxf_file_t* stream, zorvmxf_media_buffer_t* buffer, uint32_t length) {
    static const char* const fn = "zorvmxf_stream_feed";
    if (!stream || !buffer) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_read_state* rs = zr_state(stream);
    if (!rs || !rs->streaming) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file is no streaming file", fn);
        return ZORVMXF_ERR_FILE_MODE;
    }
    if (!rs->stream_header_seen)
        return take_header(stream, rs, buffer, length);

    zorvmxf_cp_data_t package{};
    package.cp.address = buffer->address;
    package.cp.valid = 1;
    package.cp.data = buffer->data;
    package.cp.type = buffer->type;
    package.cp.context = buffer->context;
    package.picture.type = package.sound.type = package.data.type = buffer->type;
    uint64_t remaining = length;

    // A body partition in front of the package: its pack, fill, header metadata and index are skipped.
    uint8_t key[16];
    if (length >= 16 && zorvmxf_cpyin(stream, key, buffer, 0, 16) == 16 &&
        zorvmxf_check_key(key, &zorvmxf_key_generic_partition_pack) == 0) {
        const int64_t skip = body_partition_skip(stream, buffer, length);
        if (skip < 0)
            return static_cast<int32_t>(skip); // never read a package at a position the buffer does not hold
        rs->stream_pack_skip = static_cast<uint64_t>(skip);
        remaining -= static_cast<uint64_t>(skip);
        if (remaining == 0)
            return 0;
        // The package is a view of the buffer behind the partition (host pointer and address value alike).
        package.cp.data = buffer->data ? buffer->data + skip : nullptr;
        package.cp.address = buffer->address + static_cast<uint64_t>(skip);
    }
    package.total_length = static_cast<uint32_t>(remaining);
    // The first split learns the layout from this package (zorvmxf_stream_init_cp_internals).
    if (const int32_t split = zorvmxf_get_cp_data(stream, 0, &package); split != 0) {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: package not split (%ld)", fn, static_cast<long>(split));
        return 0;
    }
    if (!stream->callbacks.package)
        return ZORVMXF_ERR_INVALID;
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: success", "zorvmxf_stream_feed_frame");
    return stream->callbacks.package(&package, stream->callbacks.user_data);
}
