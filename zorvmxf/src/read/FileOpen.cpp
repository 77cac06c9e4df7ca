// Opening a file through the caller's callbacks: synchronisation behind any run-in, the footer through the
// random index pack, the partition table, the choice and parse of the header metadata, index access and the
// camera metadata of the file's variant; closing.
#include "DescriptorItems.h"

#include "Klv.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kSyncReadSize = 65560;
// Without a known file size a header metadata length is only believed up to this many bytes.
constexpr uint64_t kMaxHeaderWithoutSize = uint64_t{1} << 30;
// All 11 bytes are compared when zorvmxf_synchronize looks for the header partition to remember,
// but only the first 4 when it is called without remember, so the order of these bytes matters as
// well as their values.
const uint8_t kHeaderPackPrefix[11] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02};

bool recovery_allowed(const zorvmxf_file_t* file) {
    return (file->flags & ZORVMXF_OPEN_RECOVERY_ALLOWED) != 0;
}

// Scratch read at a position relative to the header partition.
int64_t read_rel(zorvmxf_file_t* file, uint64_t relative, uint64_t length, const char* fn) {
    // Offsets stored in partition packs and in the random index pack count from the header
    // partition, not from the first byte of the file, so the run-in length is added here. With a
    // run-in of 8 bytes, relative offset 0 reads file byte 8.
    return zr_read_scratch(file, file->read_state->header_position + relative, length, nullptr, fn);
}

// Start of the bytes last fetched by zr_read_scratch, which may lie scratch_delta bytes into the
// buffer. The pointer and what it shows hold until the next scratch read, so values must be taken
// out before reading again. Reads made directly with zorvmxf_file_read at buffer offset 0 begin at
// scratch.data instead.
uint8_t* scratch_at(zorvmxf_file_t* file) {
    return file->scratch.data + file->read_state->scratch_delta;
}

// The arrays of a file in a static slot are not heap memory and stay in place; for such a file
// just the count goes to 0. Code that follows must therefore test partition_count and not rely on
// the pointers being null.
void free_partition_arrays(zorvmxf_file_t* file) {
    if (file->static_slot < 0) {
        std::free(file->partition_offsets);
        std::free(file->partition_flags);
        file->partition_offsets = nullptr;
        file->partition_flags = nullptr;
    }
    file->partition_count = 0;
}

// Treats the file as one stretch of essence starting in the header partition. The
// partition_offsets array must exist already, and header_byte_count and index_byte_count must
// still be those of the header partition. Clearing footer_status lets the header's own metadata
// win the later comparison.
void single_partition_fallback(zorvmxf_file_t* file) {
    zorvmxf_read_state* rs = file->read_state;
    rs->footer_status = 0;
    rs->footer_header_byte_count = 0;
    file->partition_count = 1;
    // The essence follows the header partition's pack, its fill, header metadata and index. (Taking one KAG
    // for pack and fill holds only when the pack fills exactly one KAG, not for KAG 1.)
    const uint64_t pack = rs->header_pack_skip ? rs->header_pack_skip : rs->kag;
    // With a pack and fill of 1024 bytes, header metadata of 16384 and no index, the essence
    // offset becomes 17408, relative to the header partition like the other entries of the table.
    file->partition_offsets[0] = pack + rs->header_byte_count + rs->index_byte_count;
    file->flags |= zorvmxf_flags::no_rip;
}

// Finds the footer from the last bytes of the file: 0 when taken, 1 when rejected (footer stays 0).
void find_footer_from_end(zorvmxf_file_t* file) {
    // The last 12 bytes of a random index pack are the 8-byte offset of its last entry, the
    // footer, and the 4-byte length of the whole pack. Both are taken as tentative until the
    // pack's key is found at the place the length points to; a rejected value leaves footer_offset
    // untouched.
    static const char* const fn = "zorvmxf_read_init_header";
    zorvmxf_read_state* rs = file->read_state;
    // The size decides how the tail is addressed: with a known size positions are absolute, and
    // with size 0 the reads below pass negative positions that count back from the end. A failing
    // callback leaves file_size as it was and is not an error.
    if (file->callbacks.file_attributes) {
        zorvmxf_file_attrib_t attributes{};
        if (file->callbacks.file_attributes(&attributes, file->callbacks.user_data) == 0)
            rs->file_size = attributes.file_size;
    } else {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no attrib callback set", fn);
    }
    uint8_t tail[12];
    int64_t got = 0;
    // A known size of 1 to 11 bytes enters neither branch, so got stays 0 and the length test
    // below reports the failure without tail being used.
    if (rs->file_size >= 12) {
        got = zr_read_scratch(file, rs->file_size - 12, 12, nullptr, fn);
        if (got >= 12)
            std::memcpy(tail, scratch_at(file), 12);
    } else if (rs->file_size == 0) {
        got = zorvmxf_file_read(file, &file->scratch, 0, -12, 12);
        if (got >= 12)
            std::memcpy(tail, file->scratch.data, 12);
    }
    if (got < 12) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during (RIP) read (%ld/%ld)", static_cast<long>(got), 12L);
        return;
    }
    const uint64_t tentative = zorvmxf_be64(tail);
    const uint64_t ripLength = zorvmxf_be32(tail + 8);
    // These two limits need a known size. They also keep the subtraction of ripLength from
    // file_size below from wrapping under zero.
    if (rs->file_size != 0 && tentative > rs->file_size) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "tentative footer partition offset inconsistent: %llu > %llu",
                    static_cast<unsigned long long>(tentative),
                    static_cast<unsigned long long>(rs->file_size));
        return;
    }
    if (rs->file_size != 0 && ripLength > rs->file_size) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "random index pack size inconsistent: %llu > %llu",
                    static_cast<unsigned long long>(ripLength),
                    static_cast<unsigned long long>(rs->file_size));
        return;
    }
    // With a known size the limit above normally catches this value already; the test matters when
    // the size is unknown and nothing else bounds the offset.
    if (tentative == UINT64_MAX) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "tentative footer partition offset invalid");
        return;
    }
    // A pack shorter than 16 bytes could not hold its own key, and reading 16 bytes that close to
    // the end would run past the file.
    if (ripLength < 16) {
        zorvmxf_log(ZORVMXF_LOG_WARNING,
                    "%s: not enough bytes read for checking RIP key - tentative buffer offset invalid", fn);
        return;
    }
    int64_t keyRead = 0;
    const uint8_t* key = nullptr;
    // For a file of 1000000 bytes and a pack length of 56, the key is expected at byte 999944.
    // Without a size the same place is asked for as position -56.
    if (rs->file_size != 0) {
        keyRead = zr_read_scratch(file, rs->file_size - ripLength, 16, nullptr, fn);
        key = scratch_at(file);
    } else {
        keyRead = zorvmxf_file_read(file, &file->scratch, 0, -static_cast<int64_t>(ripLength), 16);
        key = file->scratch.data;
    }
    if (keyRead < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during (RIP key) read (%d/%s, %ld, size %lu)", errno,
                    std::strerror(errno), static_cast<long>(keyRead),
                    static_cast<unsigned long>(rs->file_size));
        return;
    }
    if (keyRead < 16) {
        zorvmxf_log(ZORVMXF_LOG_WARNING,
                    "%s: not enough bytes read for checking RIP key - tentative buffer offset invalid", fn);
        return;
    }
    // This is the test that tells a real pack from 12 arbitrary bytes at the end of a file without
    // one, so footer_offset is assigned only after it.
    if (zorvmxf_check_key(key, &zorvmxf_key_random_index_pack) != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING,
                    "%s: no random index pack key found - tentative buffer offset invalid", fn);
        return;
    }
    rs->footer_offset = tentative;
    zorvmxf_log(recovery_allowed(file) ? ZORVMXF_LOG_WARNING : ZORVMXF_LOG_INFO,
                "footer offset from RIP: 0x%016llx/%llu", static_cast<unsigned long long>(tentative),
                static_cast<unsigned long long>(tentative));
}

// Reads a fixed-length item of a header set by display name into bytes.
int32_t set_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name,
                 zorvmxf_byte_range_t* value, uint64_t width) {
    ZORVMXF_TRY(zr_item(file, set, zorvmxf_key_from_item_name_get(name), value));
    // A width of 0 accepts any length. Otherwise a differing length is refused here, because the
    // callers copy or decode that many bytes from value->data without testing the length again.
    if (width != 0 && value->length != width)
        return ZORVMXF_ERR_INVALID;
    return 0;
}

// Header metadata is read a piece at a time while its items are walked; the first piece holds the whole of
// most headers.
constexpr uint64_t kHeaderPiece = 64 * 1024;

// Succeeds only with exactly the size asked for. A smaller allocation is given back before
// returning false, so the caller has nothing to release for this buffer after a failure.
bool alloc_header(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t size, const char* fn) {
    const int64_t allocated = zorvmxf_media_alloc(file, buffer, size);
    if (allocated == static_cast<int64_t>(size) && buffer->data)
        return true;
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate header buffer", fn);
    if (allocated > 0)
        zorvmxf_media_release(file, buffer);
    return false;
}

// Reads the header metadata at `absolute`, `wanted` bytes at most, into a new file->header_metadata and
// returns how many of them to search, or an error with no buffer kept. Camera files reserve room for a
// later, longer header with a fill item that runs to the header's end `end`: megabytes that hold nothing.
// Reading stops at such a fill, and the buffer grows past the first piece only when the header does; a
// header without that fill, or whose items cannot be walked, is read whole.
int64_t read_header_metadata(zorvmxf_file_t* file, uint64_t absolute, uint64_t wanted, uint64_t end,
                             const char* fn) {
    zorvmxf_media_buffer_t* buffer = &file->header_metadata;
    // Walking needs the header's end to lie inside the range to be read, and pieces that are a
    // multiple of the read alignment. An alignment of 4096 divides 65536 and allows it; one of
    // 3000 does not, and the header is then read in one go.
    bool walking = end <= wanted && kHeaderPiece % zr_io_alignment(file) == 0;
    uint64_t capacity = walking ? std::min(wanted, kHeaderPiece) : wanted;
    if (!alloc_header(file, buffer, capacity, fn))
        return ZORVMXF_ERR_ALLOC;
    uint64_t have = 0; // bytes read
    // The walk starts at the partition pack itself, since `absolute` is the start of the
    // partition, and passes the pack and its fill as ordinary items before it reaches the metadata
    // sets.
    uint64_t next = 0; // start of the first item not walked yet, beyond `have` inside a long item
    uint64_t piece = kHeaderPiece;
    while (have < wanted) {
        const uint64_t until = walking ? std::min(wanted, have + piece) : wanted;
        // The buffer grows at most once, straight to `wanted`. For a header of 8 MiB the first 64
        // KiB go into a small buffer, and the second step allocates all 8 MiB and copies the 64
        // KiB over. The old buffer must stay until the copy is done, and is also released when the
        // new one cannot be had.
        if (until > capacity) {
            zorvmxf_media_buffer_t whole{};
            if (!alloc_header(file, &whole, wanted, fn)) {
                zorvmxf_media_release(file, buffer);
                return ZORVMXF_ERR_ALLOC;
            }
            std::memcpy(whole.data, buffer->data, static_cast<size_t>(have));
            zorvmxf_media_release(file, buffer);
            *buffer = whole;
            capacity = wanted;
        }
        // `have` serves as the offset in the buffer and as the distance from `absolute` in the
        // file, so the pieces join without gaps. A negative result drops the buffer; a short one
        // keeps what has arrived.
        const int64_t got = zorvmxf_file_read(file, buffer, have, static_cast<int64_t>(absolute + have),
                                              static_cast<int64_t>(until - have));
        if (got < 0) {
            zorvmxf_media_release(file, buffer);
            return ZORVMXF_ERR_READ;
        }
        have += static_cast<uint64_t>(got);
        if (have < until)
            break; // the file ends early: the parse judges what there is
        // An item is looked at only when the longest possible key and length field is already in
        // memory. A long item moves `next` beyond `have`, which ends this loop until later pieces
        // catch up, so its value need not be present to step over it.
        while (walking && next + kKlvHeadMax <= have) {
            const uint8_t* item = buffer->data + next;
            uint64_t length = 0;
            uint32_t ber = 0;
            // The room left is worked out by subtraction so that a huge length cannot overflow a
            // sum. With end at 1000, an item at 900 and a 4-byte length field, the value may take
            // at most 80 bytes.
            if (zorvmxf_parse_length(item + 16, &length, &ber) != 0 ||
                length > end - std::min(end, next + 16 + ber)) {
                walking = false; // not walkable as items: read it all
                break;
            }
            const uint64_t after = next + 16 + ber + length;
            // Only a fill that ends exactly at the header's end stops the reading. Fills between
            // sets, or the one behind the partition pack, are stepped over like other items
            // because metadata may follow them.
            if (after == end && zorvmxf_check_key(item, &zorvmxf_key_fill_item) == 0) {
                // The stored size is what was allocated, while the return value is the number of
                // bytes worth searching. The caller builds header_window from the latter, which
                // leaves the fill out.
                file->header_metadata_size = capacity;
                return static_cast<int64_t>(next);
            }
            next = after;
        }
        // Doubling keeps the number of reads low for long headers: the pieces end at 64 KiB, 192
        // KiB, 448 KiB and so on, until `wanted` is reached.
        piece *= 2;
    }
    file->header_metadata_size = capacity;
    return static_cast<int64_t>(have);
}

} // namespace

// Prepares flags, partition capacity, read state and scratch buffer, which the reading functions
// below depend on. On an error the parts already made stay attached to the file, and zorvmxf_open
// releases them together with it.
int32_t zorvmxf_file_init(zorvmxf_file_t* file, int32_t open_flags, zorvmxf_alloc_cb alloc) {
    if (!file) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    // Caller options and internal state bits share this one field, so the bit that marks a file as
    // being written is removed from what the caller passes.
    file->flags = open_flags & ~zorvmxf_flags::writing;
    file->callbacks.alloc = alloc;
    file->partition_capacity = file->static_slot >= 0
                                   ? zorvmxf_static_state.partition_capacity
                                   : static_cast<uint32_t>(ZORVMXF_DYNAMIC_PARTITION_CAPACITY);
    if (!file->read_state) {
        // Zeroed memory is part of the contract: a footer_offset of 0 means not yet found and a
        // file_size of 0 means unknown in the functions above and below.
        file->read_state = static_cast<zorvmxf_read_state*>(std::calloc(1, sizeof(zorvmxf_read_state)));
        if (!file->read_state)
            return ZORVMXF_ERR_ALLOC;
    }
    const int64_t got = zorvmxf_media_alloc(file, &file->scratch, ZORVMXF_SCRATCH_BUFFER_SIZE);
    // Anything but the full size counts as failure, and a smaller buffer is handed back first,
    // since later reads rely on the constant size.
    if (got != ZORVMXF_SCRATCH_BUFFER_SIZE || !file->scratch.data) {
        if (got > 0)
            zorvmxf_media_release(file, &file->scratch);
        zorvmxf_log(ZORVMXF_LOG_ERROR, "allocation of scratch buffer failed");
        return ZORVMXF_ERR_ALLOC;
    }
    file->scratch_size = ZORVMXF_SCRATCH_BUFFER_SIZE;
    return 0;
}

extern "C" void zorvmxf_read_state_free(zorvmxf_file_t* file) {
    if (!file || !file->read_state)
        return;
    zorvmxf_read_state* rs = file->read_state;
    // The index buffer may belong to somebody else, so it is freed only when marked as owned. It
    // has to go before rs, which holds the pointer; clearing read_state afterwards makes a second
    // call return at once.
    if (rs->index_buffer_owned)
        std::free(rs->index_buffer);
    std::free(rs);
    file->read_state = nullptr;
}

// Looks for the header partition within one read from the start of the file. The first match sets
// current_position and, with remember, also header_position, on which read_rel bases its
// positions; it must therefore run before zorvmxf_read_init_header.
int32_t zorvmxf_synchronize(zorvmxf_file_t* file, int remember) {
    static const char* const fn = "zorvmxf_synchronize";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, true, fn, rs));
    const uint32_t align = zr_io_alignment(file);
    // Rounds the amount up to whole alignment units. With an alignment of 512, 65560 becomes 129
    // units or 66048 bytes. The alignment must not be 0 here, as it is the divisor.
    const uint64_t size = (kSyncReadSize + align - 1) / align * align;
    if (size > ZORVMXF_SCRATCH_BUFFER_SIZE) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: read amount too large, probably min_io does not fit ZORVMXF_SCRATCH_BUFFER_SIZE",
                    fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    if (size > file->scratch_size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d error: read size %lu > buffer size %lu", fn, __LINE__,
                    static_cast<unsigned long>(size), static_cast<unsigned long>(file->scratch_size));
        return ZORVMXF_ERR_INTERNAL;
    }
    const int64_t got = zorvmxf_file_read(file, &file->scratch, 0, 0, static_cast<int64_t>(size));
    if (got < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during read (%d/%s)", errno, std::strerror(errno));
        return ZORVMXF_ERR_READ;
    }
    // The long form accepts only a key that agrees in all 11 bytes of the prefix; the short form
    // stops at whatever key shares the first 4.
    const uint64_t compare = remember ? 11 : 4;
    const uint8_t* data = file->scratch.data;
    // A candidate must fit completely into the bytes received, so a file shorter than the compared
    // prefix gives no pass through the loop and ends as ZORVMXF_ERR_NO_MXF.
    for (uint64_t i = 0; i + compare <= static_cast<uint64_t>(got); ++i) {
        if (std::memcmp(data + i, kHeaderPackPrefix, compare) == 0) {
            rs->current_position = i;
            if (remember)
                rs->header_position = i;
            return 0;
        }
    }
    return ZORVMXF_ERR_NO_MXF;
}

// Fills partition_offsets with the body partitions named by the random index pack, which lies
// relative_position bytes behind the footer's start. Returns 0 when the table is usable, including
// the one-entry table of the recovery fallback, 1 when the pack is missing and recovery is not
// allowed, and a negative code for a pack that is present but cannot be used.
int32_t zorvmxf_init_random_index_pack(zorvmxf_file_t* file, uint64_t relative_position) {
    static const char* const fn = "zorvmxf_init_random_index_pack";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    const int64_t got =
        read_rel(file, rs->footer_offset + relative_position, ZORVMXF_SCRATCH_BUFFER_SIZE / 2, fn);
    if (got < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during read of random index pack (%d/%s)", errno,
                    std::strerror(errno));
        return ZORVMXF_ERR_INVALID;
    }
    const uint8_t* p = scratch_at(file);
    if (got < 17 || zorvmxf_check_key(p, &zorvmxf_key_random_index_pack) != 0) {
        if (!recovery_allowed(file)) {
            zorvmxf_log(ZORVMXF_LOG_WARNING,
                        "%s: no random index pack key found - recovery needed but not allowed", fn);
            return 1;
        }
        single_partition_fallback(file);
        return 0;
    }
    uint64_t length = 0;
    uint32_t ber = 0;
    if (got < 25 || zorvmxf_parse_length(p + 16, &length, &ber) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: less than three random index pack key entries found", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // The value consists of 12 bytes per entry, a 4-byte stream ID and an 8-byte offset, followed
    // by a 4-byte total length. Two entries give 28 bytes and three give 40, so up to 39 there is
    // no room for header, one body and footer.
    if (length <= 39) {
        // Only the header and the footer partition: other writers' OP-1a files (D-10, DNxHD) keep their
        // essence in the header partition. Such a file is well formed, just of a layout this reader does not
        // take, so it is reported as not supported rather than as damaged.
        const uint8_t* entries = p + 16 + ber;
        // The special case needs exactly two entries, a header partition that declares an essence
        // stream, and a first entry pointing at offset 0, the header partition itself. The value
        // must also be completely in the buffer before its entries are read.
        if (length == 4 + 2 * 12 && rs->header_partition_body_sid != 0 &&
            static_cast<uint64_t>(got) >= 16 + ber + length && zorvmxf_be64(entries + 4) == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR,
                        "%s: no body partition, essence in the header partition is not supported", fn);
            return ZORVMXF_ERR_NOT_SUPPORTED;
        }
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: less than three random index pack key entries found", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // The entry count comes from the file: it must describe whole entries and fit the partition table.
    if ((length - 4) % 12 != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: random index pack length %llu is not a whole number of entries",
                    fn, static_cast<unsigned long long>(length));
        return ZORVMXF_ERR_INVALID;
    }
    // A length of 52 gives 4 entries and 2 bodies. Since the length is at least 40 here, there are
    // at least 3 entries and the subtraction of header and footer cannot go below 1.
    const uint64_t entries = (length - 4) / 12;
    const uint64_t bodies = entries - 2;
    if (bodies > file->partition_capacity) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %llu body partitions exceed the partition table (%u)", fn,
                    static_cast<unsigned long long>(bodies), file->partition_capacity);
        return ZORVMXF_ERR_INVALID;
    }
    // Uses the footer offset by which the pack was found. It has to be computed before
    // footer_offset is replaced at the end of the function.
    const uint64_t valueStart = rs->footer_offset + relative_position + 16 + ber;
    const uint64_t inBuffer = static_cast<uint64_t>(got) - 16 - ber;
    // Entries inside the bytes already read are taken first; the rest are fetched one by one (each read
    // replaces the scratch contents).
    const uint8_t* values = p + 16 + ber;
    uint64_t lastOffset = 0;
    // Entry 0 is the header partition and is skipped, and the last one is the footer and is kept
    // apart. With 5 entries, numbers 1 to 3 go to partition_offsets[0] to [2] and number 4 to
    // lastOffset.
    for (uint64_t i = 1; i < entries && (i + 1) * 12 <= inBuffer; ++i) {
        const uint64_t offset = zorvmxf_be64(values + i * 12 + 4);
        if (i == entries - 1)
            lastOffset = offset;
        else
            file->partition_offsets[i - 1] = offset;
    }
    // Continues at the first entry that is not whole in the buffer. With 30 bytes of value at
    // hand, entries 0 and 1 are complete, so reading resumes at entry 2, 24 bytes into the value.
    // From the first of these reads on, `values` no longer shows the pack.
    for (uint64_t i = std::max<uint64_t>(1, inBuffer / 12); i < entries; ++i) {
        if ((i + 1) * 12 <= inBuffer)
            continue;
        const int64_t more = read_rel(file, valueStart + i * 12, 12, fn);
        if (more < 12) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "error during read of random index pack chunk (%d/%s)", errno,
                        std::strerror(errno));
            return ZORVMXF_ERR_INVALID;
        }
        const uint64_t offset = zorvmxf_be64(scratch_at(file) + 4);
        if (i == entries - 1)
            lastOffset = offset;
        else
            file->partition_offsets[i - 1] = offset;
    }
    // Count and footer offset are set last, so a failed read of an entry leaves partition_count at
    // the value it had before the call.
    file->partition_count = static_cast<uint32_t>(bodies);
    rs->footer_offset = lastOffset;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: done", fn);
    return 0;
}

// Takes the file from the header partition pack to the parsed header metadata. zorvmxf_open may
// run it a second time for recovery, so it keeps arrays that exist, resets count and flags, and
// replaces the old metadata buffer. Several steps parse the scratch contents left by the read just
// before them; no other read may be put between.
int32_t zorvmxf_read_init_header(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_read_init_header";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int64_t got = read_rel(file, 0, 512, fn);
    if (got < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during read (%d/%s)", errno, std::strerror(errno));
        return ZORVMXF_ERR_READ;
    }
    zr_pack_header_result header =
        zorvmxf_parse_partition_pack_header(file, &zorvmxf_key_header_partition_pack);
    if (header.code != 0)
        return header.code;
    // Saved separately because header_byte_count is used again further down for whichever
    // partition supplies the metadata, which can be the footer.
    rs->header_partition_header_bytes = rs->header_byte_count;
    rs->header_partition_index_bytes = rs->index_byte_count;
    {
        const uint8_t* p = scratch_at(file);
        uint64_t packLength = 0, fillLength = 0;
        uint32_t ber = 0, fillBer = 0;
        if (zorvmxf_parse_length(p + 16, &packLength, &ber) == 0) {
            // header_pack_skip is the distance from the pack's key to the first byte behind pack
            // and fill. A pack with a 4-byte length field and 120 bytes of value takes 140 bytes;
            // a fill behind it with 4 and 352 adds 372, which gives 512.
            rs->header_pack_skip = 16 + ber + packLength;
            // The body stream ID occupies bytes 60 to 63 of the pack's value, so both the declared
            // length and the bytes received must cover 64. It later tells whether essence lies in
            // the header partition.
            if (packLength >= 64 && static_cast<uint64_t>(got) >= 16 + ber + 64)
                rs->header_partition_body_sid = zorvmxf_be32(p + 16 + ber + 60);
            const uint64_t at = rs->header_pack_skip;
            if (got > 0 && at + 25 <= static_cast<uint64_t>(got) &&
                zorvmxf_check_key(p + at, &zorvmxf_key_fill_item) == 0 &&
                zorvmxf_parse_length(p + at + 16, &fillLength, &fillBer) == 0)
                rs->header_pack_skip += 16 + fillBer + fillLength;
        }
    }

    if (rs->footer_offset == 0)
        find_footer_from_end(file);

    // The arrays are allocated once at full capacity, not at the number of partitions found. That
    // is why zorvmxf_init_random_index_pack checks the count against partition_capacity before it
    // writes, and why the recovery pass can reuse them.
    if (file->static_slot < 0) {
        if (!file->partition_offsets)
            file->partition_offsets = static_cast<uint64_t*>(std::calloc(file->partition_capacity, 8));
        if (!file->partition_offsets) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not alloc offset buffer", fn);
            return ZORVMXF_ERR_ALLOC;
        }
        if (!file->partition_flags)
            file->partition_flags = static_cast<uint32_t*>(std::calloc(file->partition_capacity, 4));
        if (!file->partition_flags) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not alloc flag buffer", fn);
            return ZORVMXF_ERR_ALLOC;
        }
    }
    // Needed for the second pass: results of the first attempt would otherwise still mark the
    // footer as the metadata source or pass the partition count test below.
    file->partition_count = 0;
    file->flags &=
        ~(zorvmxf_flags::footer_closed_header | zorvmxf_flags::footer_metadata | zorvmxf_flags::no_rip);

    // The footer partition and the random index pack behind it.
    got = read_rel(file, rs->footer_offset, ZORVMXF_SCRATCH_BUFFER_SIZE / 2, fn);
    bool footerFound = false;
    int32_t outcome = 0;
    // A failed read is not final yet. The outcome is kept, and the recovery branch below may still
    // replace it with the single partition fallback.
    if (got < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error during read 1 (%d/%s), offset %llu/0x%llx, mio %lu", errno,
                    std::strerror(errno), static_cast<unsigned long long>(rs->footer_offset),
                    static_cast<unsigned long long>(rs->footer_offset),
                    static_cast<unsigned long>(zr_io_alignment(file)));
        outcome = ZORVMXF_ERR_INVALID;
    } else {
        const uint8_t* p = scratch_at(file);
        zorvmxf_klv pack{};
        // At least 88 bytes of value are demanded before the counts at 32 and 40 are read. The
        // generic key is used for the comparison, and the status is then taken from byte 14 of the
        // key actually found.
        if (zorvmxf_klv_read(p, static_cast<uint64_t>(got), &pack) == 0 && pack.length >= 88 &&
            zorvmxf_check_key(p, &zorvmxf_key_generic_partition_pack) == 0) {
            footerFound = true;
            rs->footer_status = p[14];
            rs->footer_header_byte_count = zorvmxf_be64(pack.value + 32);
            const uint64_t footerIndexBytes = zorvmxf_be64(pack.value + 40);
            // In MXF, status 2 and 4 are the closed forms, whose metadata is final. A footer
            // without header metadata has a count of 0 and cannot be chosen whatever its status.
            if (rs->footer_header_byte_count != 0 && (rs->footer_status == 2 || rs->footer_status == 4))
                file->flags |= zorvmxf_flags::footer_closed_header;
            uint64_t relative = pack.total;
            zorvmxf_klv fill{};
            if (zorvmxf_klv_read(p + pack.total, static_cast<uint64_t>(got) - pack.total, &fill) == 0 &&
                zorvmxf_check_key(fill.key, &zorvmxf_key_fill_item) == 0)
                relative += fill.total;
            rs->footer_pack_skip = relative;
            // Everything in the footer partition is added up to reach the random index pack. With
            // 512 bytes of pack and fill, no header metadata and 1024 bytes of index, the pack is
            // expected 1536 bytes behind the footer's start.
            relative += rs->footer_header_byte_count + footerIndexBytes;
            const int32_t r = zorvmxf_init_random_index_pack(file, relative);
            // A missing pack without permission to recover does not return here: the count drops
            // to 0, and the partition count test below then ends the call with
            // ZORVMXF_ERR_INVALID.
            if (r == 1)
                free_partition_arrays(file);
            else if (r < 0)
                return r;
        }
    }
    // With recovery allowed, an unreadable or unrecognised footer leads to the single partition
    // fallback and clears the error. Without it a read error is returned here, while a missing key
    // leaves outcome at 0 and is stopped by the partition count test.
    if (!footerFound) {
        if (outcome == 0)
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no partition pack key found (3)", fn);
        if (recovery_allowed(file)) {
            single_partition_fallback(file);
            outcome = 0;
        } else {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: recovery needed but not allowed", fn);
            free_partition_arrays(file);
        }
        if (outcome < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not initialize partition offsets", fn);
            return outcome;
        }
    }

    // Flags of the partitions.
    if (file->partition_count == 0 || !file->partition_offsets) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not initialize partition flags", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // Normally just the first three partitions are read, to keep opening a long clip quick. The
    // flags behind them stay unread, and zorvmxf_init_segment_size takes them as 0.
    const uint32_t flagCount = (file->flags & ZORVMXF_OPEN_ALL_PARTITION_FLAGS)
                                   ? file->partition_count
                                   : std::min(file->partition_count, 3u);
    for (uint32_t i = 0; i < flagCount; ++i) {
        got = read_rel(file, file->partition_offsets[i], 512, fn);
        uint8_t* position = scratch_at(file);
        int flags = 0;
        const int32_t r =
            got < 0 ? static_cast<int32_t>(got) : zorvmxf_parse_partition_pack_flags(file, &position, &flags);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not initialize partition flags", fn);
            return r;
        }
        file->partition_flags[i] = static_cast<uint32_t>(flags);
    }

    // The header metadata: the footer's when it is at least as complete as the header's.
    const zorvmxf_log_level level = recovery_allowed(file) ? ZORVMXF_LOG_WARNING : ZORVMXF_LOG_INFO;
    uint64_t metadataOffset = 0;
    // The footer needs both a status not below the header's and closed metadata of its own. Footer
    // status 4 against header status 1 takes the footer; after the fallback the footer status is 0
    // and the header's metadata is kept, with offset 0.
    if (rs->footer_status >= rs->header_status && (file->flags & zorvmxf_flags::footer_closed_header)) {
        zorvmxf_log(level, "%s: using metadata from footer partition (stat %u/%u)", fn, rs->footer_status,
                    rs->header_status);
        file->flags |= zorvmxf_flags::footer_metadata;
        metadataOffset = rs->footer_offset;
    } else {
        zorvmxf_log(level, "%s: using metadata from header partition (stat %u/%u)", fn, rs->footer_status,
                    rs->header_status);
    }
    rs->metadata_partition_offset = metadataOffset;
    // The flag loop has overwritten the scratch buffer, so the chosen partition's pack is read
    // again even when it is the header's. The parse that follows sets the lengths tested below.
    got = read_rel(file, metadataOffset, 512, fn);
    if (got < 0)
        return ZORVMXF_ERR_READ;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: read %lu@0x%llx", fn, 512UL,
                static_cast<unsigned long long>(metadataOffset));
    ZORVMXF_TRY(zorvmxf_parse_metadata_partition_pack(file));

    const uint64_t wanted = rs->header_read_length;
    const uint64_t absolute = rs->header_position + metadataOffset;
    // absolute is compared first so that the subtraction cannot wrap. The last condition refuses a
    // read length that would not even cover the pack in front of the metadata.
    if ((rs->file_size != 0 && (absolute > rs->file_size || wanted > rs->file_size - absolute)) ||
        (rs->file_size == 0 && wanted > kMaxHeaderWithoutSize) || wanted < rs->partition_pack_skip) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: header byte count %llu does not fit the file", fn,
                    static_cast<unsigned long long>(rs->header_byte_count));
        return ZORVMXF_ERR_INVALID;
    }
    // On a recovery pass the window points into the old buffer, so it is cleared together with the
    // release; a failing read then leaves no dangling window behind.
    if (file->header_metadata.data) {
        zorvmxf_media_release(file, &file->header_metadata);
        file->header_window = {nullptr, 0};
    }
    got = read_header_metadata(file, absolute, wanted, rs->partition_pack_skip + rs->header_byte_count, fn);
    if (got < 0)
        return static_cast<int32_t>(got);
    // Only the bytes read are searched, up to a trailing fill; a short header is caught by the parse.
    file->header_window = {file->header_metadata.data, static_cast<uint64_t>(got)};
    // Both point into header metadata, so values from an earlier pass are dropped before
    // zorvmxf_parse_header looks them up in the new buffer.
    file->primer = nullptr;
    file->identifications = nullptr;
    int32_t r = zorvmxf_parse_header(file);
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: done (res %d)", fn, r);
    return r;
}

// Finds the identifications and the content storage reference in the preface. Both results are
// pointers into the header metadata, not copies, and hold only as long as that buffer does.
int32_t zorvmxf_parse_preface(zorvmxf_file_t* file, const uint8_t** content_storage_uid_out) {
    static const char* const fn = "zorvmxf_parse_preface";
    if (!file || !file->header_window.data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t preface{};
    int32_t r = zr_find_set(file, &zorvmxf_key_preface_set, &preface);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: error in preface set", fn);
        return r;
    }
    zorvmxf_byte_range_t v{};
    r = zr_item(file, &preface, &zorvmxf_key_identifications, &v);
    if (r == 0 && zorvmxf_batch_check(v.data, v.length, 0, nullptr) != 0)
        r = ZORVMXF_ERR_INVALID;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no identifications in preface set", fn);
        return r;
    }
    // Stored at once because v is reused for the content storage item. It therefore stays set even
    // when that second lookup fails.
    file->identifications = v.data;
    r = zr_item(file, &preface, zorvmxf_key_from_item_name_get("Content Storage"), &v);
    if (r == 0 && v.length != 16)
        r = ZORVMXF_ERR_INVALID;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no content storage reference in preface set", fn);
        return r;
    }
    // The reference is optional for the caller; its length of 16 has been checked above whether it
    // is wanted or not.
    if (content_storage_uid_out)
        *content_storage_uid_out = v.data;
    return 0;
}

namespace {

// The kind of essence a file descriptor of the public registry describes, by its key (SMPTE ST 377-1:
// 06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.xx.yy); the maker's own descriptors have none.
enum class DescriptorKind { own, picture, sound, data, other };

DescriptorKind descriptor_kind(const uint8_t* key) {
    static const uint8_t kPublic[6] = {0x0d, 0x01, 0x01, 0x01, 0x01, 0x01};
    // Bytes 4 to 7 are left out of the comparison, so a key that differs only there is still
    // classed as public. Anything else outside the public range counts as the maker's own.
    if (key[0] != 0x06 || key[1] != 0x0e || key[2] != 0x2b || key[3] != 0x34 ||
        std::memcmp(key + 8, kPublic, sizeof kPublic) != 0)
        return DescriptorKind::own;
    // The kinds below are told apart by byte 14 alone, which holds only while byte 15 is 0. A key
    // ending in 0x48, 0x00 is sound; one ending in 0x48, 0x01 is reported as other.
    if (key[15] != 0)
        return DescriptorKind::other;
    switch (key[14]) {
    case 0x27: // generic picture
    case 0x28: // CDCI
    case 0x29: // RGBA
    case 0x51: // MPEG video
        return DescriptorKind::picture;
    case 0x42: // generic sound
    case 0x47: // AES3
    case 0x48: // WAVE
        return DescriptorKind::sound;
    case 0x43: // generic data
    case 0x5b: // VBI
    case 0x5c: // ANC
        return DescriptorKind::data;
    default:
        return DescriptorKind::other;
    }
}

void remember_source_umid(zorvmxf_read_state* rs, const uint8_t* umid) {
    // Two sources feed this list, the source package's UID and the package linked from the essence
    // container data. When they agree the count stays 1; a third distinct value would be dropped,
    // as there is room for two.
    for (uint32_t i = 0; i < rs->source_umid_count; ++i)
        if (std::memcmp(rs->source_umids[i], umid, 32) == 0)
            return;
    if (rs->source_umid_count < 2)
        std::memcpy(rs->source_umids[rs->source_umid_count++], umid, 32);
}

// Steps of the header parse from the content storage to the essence container data; a failure that the
// parse tolerates returns 1 (skip to the descriptors).
int32_t parse_structure(zorvmxf_file_t* file, const uint8_t* contentStorageUid) {
    static const char* const fn = "zorvmxf_parse_header";
    zorvmxf_read_state* rs = file->read_state;
    const zorvmxf_match_key_t* csKey =
        zorvmxf_key_from_item_name_get("Content Storage Structural Metadata Set");
    zorvmxf_byte_range_t cs{};
    int32_t r = csKey ? zr_find_set(file, csKey, &cs) : ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package error: content storage not found", fn);
        return r;
    }
    // The search by key shows that the set type exists at all; this one replaces its result with
    // the very set the preface refers to. The items below are read from that one.
    r = zorvmxf_find_set_by_instance_uid(file, contentStorageUid, nullptr, csKey, &cs);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: content package error: faulty source package, no content storage found: %ld (%s)",
                    fn, static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    zorvmxf_byte_range_t ecdBatch{};
    r = zr_item(file, &cs, zorvmxf_key_from_item_name_get("EssenceContainer Data"), &ecdBatch);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no essence container data strongref in content storage", fn);
        return r;
    }
    zorvmxf_byte_range_t packages{};
    r = zr_item(file, &cs, zorvmxf_key_from_item_name_get("Packages"), &packages);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no packages in content storage", fn);
        return r;
    }
    // A batch begins with a 4-byte count and a 4-byte element size. Two packages of 16-byte
    // references make 8 + 32 = 40 bytes.
    if (packages.length < 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: packages element size in content storage is %lu", fn, 0UL);
        return 1;
    }
    const uint32_t elementSize = zorvmxf_be32(packages.data + 4);
    const uint32_t count = zorvmxf_be32(packages.data);
    if (elementSize != 16 || zorvmxf_batch_check(packages.data, packages.length, 16, nullptr) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: packages element size in content storage is %lu", fn,
                    static_cast<unsigned long>(elementSize));
        return 1;
    }
    // One material and one source package are the least that the steps below can work with.
    if (count < 2) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle %lu packages in content storage", fn,
                    static_cast<unsigned long>(count));
        return 1;
    }
    const uint8_t* uids = packages.data + 8;

    // Material package.
    zorvmxf_byte_range_t mp{};
    uint32_t ls = 0;
    // The references do not say which kind of package they name, so the whole list is handed over
    // together with the key of the set wanted. The source package is picked from the same list
    // further down.
    r = zorvmxf_find_section_of_instance_with_len(file, &mp, &ls, &file->header_window,
                                                  zorvmxf_key_from_item_name_get("Material Package"), count,
                                                  uids);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package error: faulty material package: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    zorvmxf_byte_range_t v{};
    if ((r = set_item(file, &mp, "Package Creation Date", &v, 8)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no creation date in material package", fn);
        return r;
    }
    std::memcpy(rs->creation_date, v.data, 8);
    if ((r = set_item(file, &mp, "Package Modified Date", &v, 8)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no modified date in material package", fn);
        return r;
    }
    std::memcpy(rs->modified_date, v.data, 8);
    if ((r = set_item(file, &mp, "Package UID", &v, 32)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no UMID in material package", fn);
        return r;
    }
    std::memcpy(rs->umid, v.data, 32);

    // Source package, its descriptor and the sound streams the multiple descriptor names.
    zorvmxf_byte_range_t sp{};
    r = zorvmxf_find_section_of_instance_with_len(
        file, &sp, &ls, &file->header_window,
        zorvmxf_key_from_item_name_get("Structural Metadata: Source Package Descriptor"), count, uids);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package error: faulty source package: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // Reset because the parse can run twice on one read state; umids of the first pass would
    // otherwise take up the two places.
    rs->source_umid_count = 0;
    if (set_item(file, &sp, "Package UID", &v, 32) == 0)
        remember_source_umid(rs, v.data);
    // v now holds the reference to the descriptor and must not be overwritten before the multiple
    // descriptor is looked up with it.
    if ((r = set_item(file, &sp, "Source Package Descriptor", &v, 16)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no source package descriptor in source package set", fn);
        return r;
    }
    // Starting values for a file without a multiple descriptor, where the loop below does not run:
    // one picture stream and no sound. The data count depends on metadata_variant, so the variant
    // must be detected before this function is called.
    rs->picture_streams = 1;
    rs->data_count = file->metadata_variant == 3 ? 1 : 0;
    rs->sound_count = 0;
    rs->unread_tracks = zorvmxf_unread_tracks_t{};
    zorvmxf_byte_range_t md{};
    const zorvmxf_match_key_t* multipleKey = zorvmxf_key_from_item_name_get("Multiple Descriptor");
    // The lookup succeeds only if the referenced set is a multiple descriptor. Another kind of
    // descriptor is not an error and leaves the starting values in place.
    if (multipleKey && zorvmxf_find_set_by_instance_uid(file, v.data, nullptr, multipleKey, &md) == 0) {
        zorvmxf_byte_range_t fds{};
        if (zr_item(file, &md, zorvmxf_key_from_item_name_get("File Descriptors"), &fds) == 0) {
            uint32_t n = 0;
            if (fds.length < 8 || zorvmxf_be32(fds.data + 4) != 16 ||
                zorvmxf_batch_check(fds.data, fds.length, 16, &n) != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: element size in multiple essence descriptor is %lu", fn,
                            static_cast<unsigned long>(fds.length >= 8 ? zorvmxf_be32(fds.data + 4) : 0));
                return 1;
            }
            // Every descriptor the reading calls do not serve is counted, so that a rewrap can refuse a clip
            // instead of leaving one of its tracks out unseen.
            const zorvmxf_match_key_t* aes3 = zorvmxf_key_from_item_name_get("AES3 Sound Essence Descriptor");
            zorvmxf_unread_tracks_t& unread = rs->unread_tracks;
            bool pictureServed = false, dataServed = false;
            for (uint32_t i = 0; i < n && aes3; ++i) {
                zorvmxf_byte_range_t sd{};
                uint8_t* key = nullptr;
                // Here no key is asked for, and the one found is handed back, because the kind of
                // each descriptor is what has to be learnt. A reference that leads nowhere is
                // passed over without being counted.
                if (zorvmxf_find_set_by_instance_uid(file, fds.data + 8 + 16 * i, &key, nullptr, &sd) != 0)
                    continue;
                // The picture read is the first of its essence container's descriptor kind, which may be the
                // maker's own (a legacy raw clip's): a public picture descriptor is a track left out wherever
                // the list puts it. The maker's metadata stream has a descriptor of its own, whatever kind
                // its key names.
                const bool picture =
                    rs->picture_descriptor_key && zorvmxf_check_key(key, rs->picture_descriptor_key) == 0;
                const bool metadata = rs->data_count != 0 && rs->data_descriptor_key &&
                                      zorvmxf_check_key(key, rs->data_descriptor_key) == 0;
                // Only the first match is served. A second picture descriptor of the same kind
                // goes on to the switch, where a public key adds to unread.picture and a maker's
                // own key is not counted.
                if (picture && !pictureServed) {
                    pictureServed = true;
                    continue;
                }
                if (metadata && !dataServed) {
                    dataServed = true;
                    continue;
                }
                // A further descriptor of the metadata stream's kind is counted as data even if
                // its key would be classed differently.
                switch (metadata ? DescriptorKind::data : descriptor_kind(key)) {
                case DescriptorKind::picture:
                    ++unread.picture;
                    break;
                case DescriptorKind::data:
                    ++unread.data;
                    break;
                case DescriptorKind::other:
                    ++unread.other;
                    break;
                case DescriptorKind::sound:
                    if (zorvmxf_check_key(key, aes3) != 0) {
                        ++unread.sound;
                        break;
                    }
                    // The limit is tested before the parse writes to the slot numbered
                    // sound_count. Too many streams end the whole parse with an error instead of
                    // being counted as unread.
                    if (rs->sound_count >= kZrMaxSoundStreams) {
                        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: more than %u sound streams", fn,
                                    kZrMaxSoundStreams);
                        return ZORVMXF_ERR_NO_SPACE;
                    }
                    // The count moves on only after a successful parse, so a descriptor that fails
                    // leaves its slot to the next one and the sound streams stay numbered without
                    // gaps.
                    if (zorvmxf_aes3_essence_descriptor_parse(file, &sd, rs->sound_count) == 0)
                        ++rs->sound_count;
                    else
                        ++unread.sound;
                    break;
                case DescriptorKind::own:
                    break;
                }
            }
        }
    }

    // Timecode component.
    zorvmxf_byte_range_t tc{};
    const zorvmxf_match_key_t* tcKey =
        zorvmxf_key_from_item_name_get("Structural Metadata Timecode Component");
    r = tcKey ? zr_find_set(file, tcKey, &tc) : ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no timecode component in content package", fn);
        return r;
    }
    if ((r = set_item(file, &tc, "Structural Component Duration", &v, 8)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no duration in timecode component", fn);
        return r;
    }
    rs->duration = zorvmxf_be64(v.data);
    // The header's own figure is kept beside duration, and the two flags are cleared because at
    // this point the value comes from the timecode component and has not been compared with
    // anything.
    rs->stated_duration = rs->duration;
    rs->duration_from_index = false;
    rs->durations_comparable = false;
    if ((r = set_item(file, &tc, "Start Timecode", &v, 8)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no start timecode in timecode component", fn);
        return r;
    }
    rs->start_timecode = zorvmxf_be64(v.data);
    if ((r = set_item(file, &tc, "Drop Frame Flag", &v, 1)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no drop frame flag in timecode component", fn);
        return r;
    }
    rs->drop_frame = v.data[0] != 0 ? 1 : 0;
    if ((r = set_item(file, &tc, "Rounded Timecode Base", &v, 2)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no rounded timecode base in timecode component", fn);
        return r;
    }
    rs->rounded_timecode_base = zorvmxf_be16(v.data);

    // Essence container data.
    zorvmxf_byte_range_t ecd{};
    const zorvmxf_match_key_t* ecdKey =
        zorvmxf_key_from_item_name_get("Essence Container Structural Metadata Set");
    r = ecdKey ? zr_find_set(file, ecdKey, &ecd) : ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package error: essence container data not found", fn);
        return r;
    }
    if ((r = zr_item(file, &ecd, &zorvmxf_key_instance_uid, &v)) != 0 || v.length != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no instance UID in content storage", fn);
        return r != 0 ? r : ZORVMXF_ERR_INVALID;
    }
    // The first reference in the content storage must name the very set found by key above. At
    // least 24 bytes are needed for that: 8 of batch head and one 16-byte reference, with a count
    // that is not 0.
    if (zorvmxf_batch_check(ecdBatch.data, ecdBatch.length, 16, nullptr) != 0 || ecdBatch.length < 24 ||
        zorvmxf_be32(ecdBatch.data) == 0 || std::memcmp(ecdBatch.data + 8, v.data, 16) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: instance UID in content storage does not match", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if ((r = set_item(file, &ecd, "BodySID", &v, 4)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no body SID in content storage", fn);
        return r;
    }
    rs->body_sid = zorvmxf_be32(v.data);
    // The linked package is optional, unlike the two stream IDs around it: a missing item just
    // leaves the list of source umids shorter.
    if (set_item(file, &ecd, "Linked Package UID", &v, 32) == 0)
        remember_source_umid(rs, v.data);
    if ((r = set_item(file, &ecd, "IndexSID", &v, 4)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no index SID in content storage", fn);
        return r;
    }
    rs->index_sid = zorvmxf_be32(v.data);
    return 0;
}

} // namespace

// Runs the parse steps in the order they depend on each other. The primer pack comes first since
// it maps the local tags of the sets to their keys, then the preface for the content storage
// reference, the variant, the structure and at last the descriptors of picture, sound and data.
int32_t zorvmxf_parse_header(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_parse_header";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->header_window.data) {
        ZORVMXF_NULL_ARG("zorvmxf_init_cp");
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_find_primer_pack(file);
    const uint8_t* contentStorage = nullptr;
    ZORVMXF_TRY(zorvmxf_parse_preface(file, &contentStorage));
    zorvmxf_detect_metadata_variant(file);
    // A result of 1 means that the package list or descriptor list was not usable. The descriptors
    // are still parsed then, and the fields behind the point of return keep whatever they held.
    int32_t r = parse_structure(file, contentStorage);
    if (r < 0)
        return r;

    // Picture is mandatory, so a positive result also fails and is turned into
    // ZORVMXF_ERR_INVALID. For sound and data below only negative results stop the parse.
    r = zorvmxf_parse_picture_essence_descriptor(file);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing picture essence descriptor failed (%ld)", fn,
                    static_cast<long>(r));
        return r < 0 ? r : ZORVMXF_ERR_INVALID;
    }
    // The rate comes from the picture descriptor and the other two from the timecode component, so
    // this can be filled in only after both have been read.
    rs->timecode.rate = rs->picture.sample_rate;
    rs->timecode.rounded_timecode_base = rs->rounded_timecode_base;
    rs->timecode.drop_frame = rs->drop_frame;
    if (rs->sound_element_key) {
        r = zorvmxf_parse_sound_essence_descriptor(file);
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing sound essence descriptor failed (%ld)", fn,
                        static_cast<long>(r));
            return r;
        }
    }
    if (rs->data_element_key) {
        r = zorvmxf_parse_data_essence_descriptor(file, 0);
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing data essence descriptor %u failed (%ld)", fn, 0u,
                        static_cast<long>(r));
            return r;
        }
    }
    return 0;
}

// Works out how many edit units one partition holds. It needs the partition offsets and flags from
// zorvmxf_read_init_header and the index values, and so runs after zorvmxf_init_index_access.
int32_t zorvmxf_init_segment_size(zorvmxf_file_t* file) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs)
        return ZORVMXF_ERR_PARAM;
    if (file->flags & zorvmxf_flags::index_entry_array) {
        rs->partition_duration = rs->segment_duration;
        return 0;
    }
    if (file->partition_count < 3) {
        rs->partition_duration = 1200;
        return 0;
    }
    // Guards the division below; a file with a constant edit unit size must have it set by now.
    if (rs->edit_unit_byte_count == 0)
        return ZORVMXF_ERR_NOT_INITIALIZED;
    rs->partition_duration = 0;
    // The last partition is left out because its length would need a following offset. If no
    // partition with bit 0x8 is found, the duration stays 0.
    for (uint32_t i = 0; i + 1 < file->partition_count; ++i) {
        // Beyond the first three, flags were read only with ZORVMXF_OPEN_ALL_PARTITION_FLAGS;
        // entries that were not read are treated as having no flags.
        const uint32_t flags =
            i < 3 || (file->flags & ZORVMXF_OPEN_ALL_PARTITION_FLAGS) ? file->partition_flags[i] : 0;
        if (flags & 0x8) {
            const uint64_t a = file->partition_offsets[i];
            const uint64_t b = file->partition_offsets[i + 1];
            // Offsets 16384 and 10016384 with 100000 bytes per edit unit give 100 edit units.
            // Offsets that do not rise give 0 instead of a wrapped difference.
            rs->partition_duration = b > a ? (b - a) / rs->edit_unit_byte_count : 0;
            break;
        }
    }
    return 0;
}

// Returns a file to be closed with zorvmxf_close, or null with a negative code in result. After an
// error past the allocation, everything acquired so far is released here. A result of 1 comes with
// a valid file that was opened by recovery, so callers should test the pointer and not just for a
// result of 0.
zorvmxf_file_t* zorvmxf_open(int32_t open_flags, int32_t* result, zorvmxf_callbacks_t callbacks) {
    int32_t dummy = 0;
    int32_t& res = result ? *result : dummy;
    if (!callbacks.read) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "read callback is needed");
        res = ZORVMXF_ERR_PARAM;
        return nullptr;
    }
    // Memory from the caller's allocator can only go back through the caller, so the pair must be
    // complete. Neither callback being set is accepted.
    if (callbacks.alloc && !callbacks.release) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "release callback is needed");
        res = ZORVMXF_ERR_PARAM;
        return nullptr;
    }
    zorvmxf_file_t* file = zorvmxf_file_alloc(nullptr);
    if (!file) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "allocation of administration data structure failed");
        res = ZORVMXF_ERR_ALLOC;
        return nullptr;
    }
    // Must precede zorvmxf_file_init, which already allocates the scratch buffer for this file.
    file->callbacks = callbacks;
    int32_t r = zorvmxf_file_init(file, open_flags, callbacks.alloc);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "zorvmxf_init failed: %d", r);
        zorvmxf_release(file);
        res = r;
        return nullptr;
    }
    // 0 stands for no alignment demand. It becomes 1 before the first read, because the read sizes
    // are divided by it.
    if (file->callbacks.io_alignment == 0)
        file->callbacks.io_alignment = 1;

    // Releasing the file also ends the life of its read state, so nothing may use file or rs after
    // this call; the code is passed by value for the same reason.
    auto fail = [&](int32_t code) {
        zorvmxf_release(file);
        res = code;
        return static_cast<zorvmxf_file_t*>(nullptr);
    };
    r = zorvmxf_synchronize(file, 1);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "zorvmxf_synchronize failed:%d", r);
        return fail(r);
    }
    zorvmxf_read_state* rs = file->read_state;
    // Runs at most twice. The second pass happens when index access fails for the first time and
    // the caller allowed recovery; as recovery_needed is set by then, another failure is final.
    for (;;) {
        r = zorvmxf_read_init_header(file);
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "zorvmxf_read_init_header failed: %d", r);
            return fail(r);
        }
        r = zorvmxf_init_index_access(file);
        if (r == 0)
            break;
        if (!rs->recovery_needed && recovery_allowed(file)) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "reading index failed - enforce recovery");
            rs->recovery_needed = true;
            // Kept in the flags as well as in the read state. It survives the second call of
            // zorvmxf_read_init_header, which clears only the footer and no_rip bits.
            file->flags |= zorvmxf_flags::recovery_needed;
            continue;
        }
        zorvmxf_log(ZORVMXF_LOG_ERROR, "zorvmxf_init_index_access failed: %d", r);
        return fail(r);
    }
    // After a recovery the partition layout is not relied on, so the partition duration is not
    // computed from it.
    if (!rs->recovery_needed) {
        r = zorvmxf_init_segment_size(file);
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not initialize segment duration", "zorvmxf_open");
            return fail(r);
        }
    }
    r = zorvmxf_set_active_generation_index(file, -1);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "zorvmxf_set_active_generation_index: %d", r);
        return fail(r);
    }
    // The metadata readers differ by variant, and any variant other than 2 and 3 takes the default
    // one. The header parse must have succeeded first.
    switch (file->metadata_variant) {
    case 2:
        r = zorvmxf_find_xdcam_xml_metadata(file);
        break;
    case 3:
        r = zorvmxf_read_rdd55_metadata(file);
        break;
    default:
        r = zorvmxf_read_zorv_metadata(file);
        break;
    }
    // With ZORVMXF_OPEN_LENIENT a clip opens even though its camera metadata could not be read;
    // picture and sound do not depend on this step.
    if (r != 0 && !(file->flags & ZORVMXF_OPEN_LENIENT)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "zorvmxf_read_zorv_metadata failed: %d", r);
        return fail(r);
    }
    res = rs->recovery_needed ? 1 : 0;
    return file;
}

// Null is accepted, so the result of a failed zorvmxf_open can be passed in unchecked. The pointer
// must not be used again afterwards.
void zorvmxf_close(zorvmxf_file_t* file) {
    if (file)
        zorvmxf_release(file);
}
