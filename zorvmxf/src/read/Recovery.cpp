// Recovery of files whose writing stopped before finalisation: the last complete content package is found by
// a binary search over the file, the partitions are followed back from the one holding it, the index segments
// of the index partitions are collected, and the packages of the last partition are checked one by one. The
// handle then reads the recovered frames like a finished file. Also: the same check of one package of a
// finished file where its index places it, applying a stored recovery result, the in-place repair entry
// points and the query for primer pack labels the key table does not know.
#include "ReadState.h"

#include "Klv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kSearchBufferSize = 2097152;
constexpr int kProbes = 20;
constexpr double kProbeScale = 1048575.0; // 2^20 - 1
constexpr uint64_t kPackRead = 512;       // a partition pack and the fill item's key and length behind it

uint8_t* scratch_at(zorvmxf_file_t* file) {
    return file->scratch.data + file->read_state->scratch_delta;
}

bool is_smpte_key(const uint8_t* p) {
    return p[0] == 0x06 && p[1] == 0x0e && p[2] == 0x2b && p[3] == 0x34;
}

bool is_key(const uint8_t* p, const zorvmxf_match_key_t* record) {
    return record && zorvmxf_check_key(p, record) == 0;
}

// Size of the KLV at p within avail bytes (key, BER length and value all inside), or ZORVMXF_ERR_INVALID.
int64_t klv_size(const uint8_t* p, uint64_t avail) {
    zorvmxf_klv klv{};
    if (zorvmxf_klv_read(p, avail, &klv) != 0)
        return ZORVMXF_ERR_INVALID;
    return static_cast<int64_t>(klv.total);
}

// Size of the KLV at p from its key and BER length alone (the value may lie beyond avail), or
// ZORVMXF_ERR_INVALID.
int64_t klv_size_from_header(const uint8_t* p, uint64_t avail) {
    if (avail < 17)
        return ZORVMXF_ERR_INVALID;
    if ((p[16] & 0x80) && avail < 17u + (p[16] & 0x7f))
        return ZORVMXF_ERR_INVALID;
    uint64_t length = 0;
    uint32_t ber = 0;
    if (zorvmxf_parse_length(p + 16, &length, &ber) != 0 || length > (uint64_t{1} << 56))
        return ZORVMXF_ERR_INVALID;
    return static_cast<int64_t>(16 + ber + length);
}

const char* frame_text(const uint64_t* frame_id, char (&text)[24]) {
    if (!frame_id)
        return "<unknown>";
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(*frame_id));
    return text;
}

// Reads of the recovery through its 2 MiB search buffer: a window of the file that is reloaded when the
// bytes asked for are not inside it.
class SearchWindow {
public:
    explicit SearchWindow(zorvmxf_file_t* file) : file_(file) {}
    ~SearchWindow() {
        if (buffer_.data)
            zorvmxf_media_release(file_, &buffer_);
    }
    SearchWindow(const SearchWindow&) = delete;
    SearchWindow& operator=(const SearchWindow&) = delete;

    int32_t allocate(const char* fn) {
        const int64_t got = zorvmxf_media_alloc(file_, &buffer_, kSearchBufferSize);
        if (got <= 0 || !buffer_.data) {
            if (got > 0)
                zorvmxf_media_release(file_, &buffer_);
            buffer_ = zorvmxf_media_buffer_t{};
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not allocate search buffer", fn);
            return ZORVMXF_ERR_ALLOC;
        }
        if (static_cast<uint64_t>(got) < kSearchBufferSize) {
            zorvmxf_media_release(file_, &buffer_);
            buffer_ = zorvmxf_media_buffer_t{};
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: can not handle partial allocation", fn);
            return ZORVMXF_ERR_ALLOC;
        }
        return 0;
    }

    // Bytes at file position `position`: at least `length` of them unless the file ends first (`available`
    // says how many there are); null with ZORVMXF_ERR_READ in `code` after a read error. A reload reads up to
    // `until`, never more than the buffer.
    const uint8_t* at(uint64_t position, uint64_t length, uint64_t* available, int32_t* code,
                      uint64_t until = UINT64_MAX) {
        *code = 0;
        if (!(loaded_ && position >= start_ && position - start_ <= valid_ &&
              (valid_ - (position - start_) >= length || start_ + valid_ >= end()))) {
            const uint32_t align = zr_io_alignment(file_);
            const uint64_t from = position - position % align;
            const uint64_t wanted = std::max<uint64_t>(until > from ? until - from : 0, length) + length;
            uint64_t size = std::min<uint64_t>(wanted, kSearchBufferSize);
            size = std::max<uint64_t>(size - size % align, align);
            const int64_t got =
                zorvmxf_file_read(file_, &buffer_, 0, static_cast<int64_t>(from), static_cast<int64_t>(size));
            if (got < 0) {
                *code = ZORVMXF_ERR_READ;
                return nullptr;
            }
            start_ = from;
            valid_ = static_cast<uint64_t>(got);
            loaded_ = true;
        }
        const uint64_t skip = position - start_;
        *available = valid_ > skip ? valid_ - skip : 0;
        return buffer_.data + std::min(skip, valid_);
    }

private:
    uint64_t end() const {
        const uint64_t size = file_->read_state->file_size;
        return size != 0 ? size : UINT64_MAX;
    }

    zorvmxf_file_t* file_;
    zorvmxf_media_buffer_t buffer_{};
    uint64_t start_ = 0;
    uint64_t valid_ = 0;
    bool loaded_ = false;
};

// One partition pack as the recovery needs it.
struct PackInfo {
    uint64_t total = 0; // pack KLV
    uint64_t fill = 0;  // fill item behind it
    uint64_t header_bytes = 0;
    uint64_t index_bytes = 0;
    uint64_t previous = 0;
    uint64_t self = 0;
    uint32_t body_sid = 0;
    uint32_t flags = 0; // bit 0, bit 1 index bytes, bit 2 header bytes, bit 3 Body SID; no status bits
};

// Parses the partition pack at the start of [p, p + avail).
int32_t parse_pack(const uint8_t* p, uint64_t avail, PackInfo* out, const char* fn) {
    if (avail < 17 || zorvmxf_check_key(p, &zorvmxf_key_generic_partition_pack) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: pp parse error %ld(%s)", fn,
                    static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
        return ZORVMXF_ERR_INVALID;
    }
    zorvmxf_klv pack{};
    if (zorvmxf_klv_read(p, avail, &pack) != 0 || pack.length < 88) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: pp length parse error %ld(%s)", fn,
                    static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
        return ZORVMXF_ERR_INVALID;
    }
    out->total = pack.total;
    out->self = zorvmxf_be64(pack.value + 8);
    out->previous = zorvmxf_be64(pack.value + 16);
    out->header_bytes = zorvmxf_be64(pack.value + 32);
    out->index_bytes = zorvmxf_be64(pack.value + 40);
    out->body_sid = zorvmxf_be32(pack.value + 60);
    out->flags =
        1u | (out->index_bytes ? 0x2u : 0u) | (out->header_bytes ? 0x4u : 0u) | (out->body_sid ? 0x8u : 0u);
    out->fill = 0;
    const uint8_t* after = p + pack.total;
    const uint64_t rest = avail - pack.total;
    if (rest >= 16 && zorvmxf_check_key(after, &zorvmxf_key_fill_item) == 0) {
        const int64_t fill = klv_size_from_header(after, rest);
        if (fill < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: fill item length parse error %ld(%s)", fn,
                        static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_INVALID;
        }
        out->fill = static_cast<uint64_t>(fill);
    }
    return 0;
}

// Reads and parses the partition pack at `relative` (to the header partition) through the scratch buffer.
int32_t read_pack(zorvmxf_file_t* file, uint64_t relative, PackInfo* out, const char* fn) {
    zorvmxf_read_state* rs = file->read_state;
    const int64_t got = zr_read_scratch(file, rs->header_position + relative, 512, nullptr, fn);
    if (got < 0)
        return static_cast<int32_t>(got);
    if (got < 17 + 88) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error during read (%d/%s)", fn, errno, std::strerror(errno));
        return ZORVMXF_ERR_READ;
    }
    return parse_pack(scratch_at(file), static_cast<uint64_t>(got), out, fn);
}

// The KAG of the header partition: the grid on which the writer puts partitions and content packages.
uint32_t header_kag(zorvmxf_file_t* file) {
    zorvmxf_read_state* rs = file->read_state;
    const int64_t got = zr_read_scratch(file, rs->header_position, 512, nullptr, "zorvmxf_attempt_recovery");
    zorvmxf_klv pack{};
    if (got >= 17 + 88 && zorvmxf_klv_read(scratch_at(file), static_cast<uint64_t>(got), &pack) == 0 &&
        pack.length >= 88) {
        const uint32_t kag = zorvmxf_be32(pack.value + 4);
        return kag == 0 ? 1 : kag;
    }
    return 1;
}

struct Recovery {
    zorvmxf_file_t* file;
    zorvmxf_read_state* rs;
    SearchWindow window;
    uint32_t step = 1;             // grid of partitions and content packages (header KAG)
    uint64_t essence_base = 0;     // file position of the first content package
    uint64_t estimated = 0;        // estimated frame size
    uint64_t frames = 0;           // frames found so far
    std::vector<uint8_t> segments; // collected index table segments
    uint64_t segment_length = 0;
    uint64_t collected = 0;
    uint64_t end = 0;           // file position just after the last complete package
    uint64_t last_start = 0;    // file position of the last package the walk of the last partition checked
    uint64_t walked = 0;        // packages the walk of the last partition checked
    uint8_t* pending = nullptr; // entries of the last partition's packages (15 bytes each)
    uint64_t pending_capacity = 0;
    zr_sound_places first_sound{}; // where the first package's sound elements lie
    bool first_sound_known = false;

    explicit Recovery(zorvmxf_file_t* f) : file(f), rs(f->read_state), window(f) {}
    ~Recovery() { std::free(pending); }
};

// The recovery whose last partition is being walked. A handle is used by one thread at a time; other threads
// may recover other handles meanwhile.
thread_local Recovery* g_active = nullptr;

// What a package check finds wrong only says that no complete package starts at the position checked: the
// search probes positions where none may start, and the walk of the last partition ends at the first one
// that is not whole. A cut recording is why the recovery runs, so these are no errors.
constexpr zorvmxf_log_level kNoPackage = ZORVMXF_LOG_DEBUG;

bool constant_size(const zorvmxf_read_state* rs, const zorvmxf_file_t* file) {
    return !(file->flags & zorvmxf_flags::index_entry_array) && rs->edit_unit_byte_count != 0;
}

// Steps 1 to 4 of a package scan: the system metadata pack, its continuity count against *frame_id (when
// given), the other system items up to the picture element, and the package UMID. *systemLength gets the
// bytes before the picture element, *pictureLength and *ber its length and BER size. Packages that open with
// their picture (no system item) have neither count nor UMID: the walk from their partition's start gives
// each its place, and the picture, sound and data elements must be the clip's, whole and in their order.
// Without `identity` the package UMID is not compared: a finished file's index says whose package lies there.
int32_t scan_system_item(zorvmxf_file_t* file, zorvmxf_read_state* rs, const zorvmxf_byte_range_t* buffer,
                         const uint64_t* frame_id, uint64_t* systemLength, uint64_t* pictureLength,
                         uint32_t* ber, const char* fn, bool identity = true) {
    char text[24];
    const uint8_t* p = buffer->data;
    const uint64_t avail = buffer->length;
    const zorvmxf_match_key_t* systemPack = ZR_KEY("System Metadata Pack");
    const zorvmxf_match_key_t* packageSet = ZR_KEY("Package Metadata Set");
    uint64_t at = 0;
    if (rs->packages_open_with_picture) {
        if (avail < 17 || !is_key(p, rs->picture_element_key)) {
            zorvmxf_log(kNoPackage, "%s: picture element not found", fn);
            return ZORVMXF_ERR_NOT_FOUND;
        }
    } else {
        // 1. The system metadata pack opens the package.
        zorvmxf_klv pack{};
        if (avail < 17 || !is_key(p, systemPack) || zorvmxf_klv_read(p, avail, &pack) != 0 ||
            pack.length < 7) {
            zorvmxf_log(kNoPackage, "%s: system metadata pack not found", fn);
            return ZORVMXF_ERR_NOT_FOUND;
        }
        // 2. Its continuity count against the frame number.
        if (frame_id) {
            const uint16_t count = zorvmxf_be16(pack.value + 5);
            if (count != static_cast<uint16_t>(*frame_id & 0xffff)) {
                zorvmxf_log(kNoPackage, "%s: cont_count 0x%04x does not match frame_id 0x%016llx", fn, count,
                            static_cast<unsigned long long>(*frame_id));
                return ZORVMXF_ERR_NOT_FOUND;
            }
        }
        at = pack.total;
    }
    // 3. The other items of the system item (package metadata set, generic system item, picture metadata set,
    // fill), then the picture element.
    bool umidSet = false; // a package metadata set that holds something
    int32_t r = ZORVMXF_ERR_NOT_FOUND;
    for (int items = 0; items < 16; ++items) {
        if (avail - at < 17)
            break;
        const uint8_t* q = p + at;
        if (is_key(q, rs->picture_element_key)) {
            r = 0;
            break;
        }
        if (!is_smpte_key(q) || is_key(q, systemPack) || is_key(q, rs->sound_element_key) ||
            is_key(q, rs->data_element_key) || zorvmxf_check_key(q, &zorvmxf_key_generic_partition_pack) == 0)
            break;
        const int64_t size = klv_size(q, avail - at);
        if (size < 0) {
            r = ZORVMXF_ERR_INVALID;
            break;
        }
        zorvmxf_klv set{};
        if (is_key(q, packageSet) && zorvmxf_klv_read(q, avail - at, &set) == 0 && set.length > 0)
            umidSet = true;
        at += static_cast<uint64_t>(size);
    }
    if (r != 0) {
        if (frame_id)
            zorvmxf_log(kNoPackage, "%s: no video item found in frame %llu, can not continue: %ld (%s)", fn,
                        static_cast<unsigned long long>(*frame_id), static_cast<long>(r),
                        zorvmxf_strerror(r));
        else
            zorvmxf_log(kNoPackage, "%s: no video item found, can not continue: %ld (%s)", fn,
                        static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // 4. The package UMID, from this package's own system item, names one of the clip's packages. In a clip
    // whose packages carry none, a package that carries one belongs to another clip.
    if (!identity) {
        // The index places the package; whatever its UMID says, its elements decide.
    } else if (rs->packages_without_umid) {
        if (umidSet) {
            zorvmxf_log(kNoPackage, "%s: package carries a UMID, the clip's carry none @frame_id %s", fn,
                        frame_text(frame_id, text));
            return ZORVMXF_ERR_NOT_FOUND;
        }
    } else {
        uint8_t umid[32];
        uint16_t umidLength = 0;
        const zorvmxf_byte_range_t system{const_cast<uint8_t*>(p), at};
        if (zorvmxf_umid_get(file, &system, umid, &umidLength, nullptr) != 0) {
            zorvmxf_log(kNoPackage, "%s: zorvmxf_umid_get() failed @frame_id %s", fn,
                        frame_text(frame_id, text));
            return ZORVMXF_ERR_INVALID;
        }
        umid[12] = 0x13;
        if (!zr_package_of_clip(rs, umid)) {
            zorvmxf_log(kNoPackage, "%s: UMID does not match @frame_id %s", fn, frame_text(frame_id, text));
            return ZORVMXF_ERR_NOT_FOUND;
        }
    }
    *systemLength = at;
    if (klv_size_from_header(p + at, avail - at) < 0 ||
        zorvmxf_parse_length(p + at + 16, pictureLength, ber) != 0)
        return ZORVMXF_ERR_INVALID;
    return ZORVMXF_OK;
}

// Steps 5 and 6: what follows the picture element (fill, sound, data, fill), read from the picture's end at
// pictureEnd; completes frame (whose system and picture fields are set) with the package length. The items
// are read key and length at a time: together they may take more than one scratch window (seven or eight
// sound channels of 8 KiB with the data element behind them, sound of a high sample rate). The bytes end with
// the file, and at `limit` (where a finished file's index ends the package): what lies behind is not read.
int32_t scan_after_picture(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint64_t position,
                           uint64_t pictureEnd, zr_recovery_frame& frame, const char* fn,
                           uint64_t limit = UINT64_MAX) {
    const bool sound = rs->has_sound && rs->sound_element_key;
    const bool data = rs->data_element_key != nullptr;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: read %lu at %llu + %lu", fn, static_cast<unsigned long>(kKlvHeadMax),
                static_cast<unsigned long long>(pictureEnd), 0UL);
    // `buffer` may be the scratch buffer: nothing of it is used from here on.
    zr_scratch_cursor items(file, fn, limit);
    uint64_t available = 0;
    int32_t code = 0;
    // Where the bytes end: the file's end (0: not known), or the package's end in a finished file.
    const bool bounded = limit != UINT64_MAX;
    const uint64_t bytesEnd = limit == UINT64_MAX  ? rs->file_size
                              : rs->file_size == 0 ? limit
                                                   : std::min(limit, rs->file_size);
    auto header = [&](uint64_t at) -> const uint8_t* {
        const uint8_t* q = items.at(at, kKlvHeadMax, &available, &code);
        if (!q)
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error during read (%d/%s)", fn, errno, std::strerror(errno));
        else if (bounded)
            available = std::min(available, at < limit ? limit - at : 0);
        return q;
    };
    // Whether the file holds every byte up to `end`.
    auto inFile = [&](uint64_t end) { return bytesEnd == 0 || end <= bytesEnd; };
    // The fill behind a package's last element carries nothing: cut by the file's end (in its key, its length
    // or its value), the package ends with that element, whichever it is (picture, sound or data), and
    // whatever its essence; a constant-size package too, whose edit unit counts the fill. A fill that is
    // whole is part of the package.
    enum class Fill { whole, cut, incomplete };
    auto trailingFill = [&](uint64_t from, int64_t fill) {
        if (fill >= 0 && inFile(from + static_cast<uint64_t>(fill)))
            return Fill::whole;
        const bool cut = bytesEnd != 0 && (fill >= 0 || from + available >= bytesEnd);
        return cut ? Fill::cut : Fill::incomplete;
    };
    uint64_t at = pictureEnd;
    const uint8_t* q = header(at);
    if (!q)
        return ZORVMXF_ERR_READ;
    if (available < 16) {
        // The file ends behind the picture element (or inside the next key).
        if (sound || data) {
            zorvmxf_log(kNoPackage, "%s: audio or data item beyond file size", fn);
            return ZORVMXF_ERR_CP_INCOMPLETE;
        }
    } else {
        // 6. A fill item or the next item follows the picture. Inside a package a finished file's index
        // places, what follows its last element carries nothing, whatever became of it.
        if (!is_smpte_key(q)) {
            if (!bounded || sound || data) {
                zorvmxf_log(kNoPackage, "%s: fill item after picture is missing", fn);
                return ZORVMXF_ERR_NO_UL;
            }
        } else if (zorvmxf_check_key(q, &zorvmxf_key_fill_item) == 0) {
            const int64_t fill = klv_size_from_header(q, available);
            const Fill kind = trailingFill(at, fill);
            if (kind == Fill::incomplete || (kind == Fill::cut && (sound || data)))
                return ZORVMXF_ERR_CP_INCOMPLETE; // the fill runs past the bytes there
            if (kind == Fill::whole)
                at += static_cast<uint64_t>(fill);
        }
    }
    frame.sound_offset = static_cast<uint32_t>(at - position);
    if (sound) {
        if (!(q = header(at)))
            return ZORVMXF_ERR_READ;
        if (available < 16)
            return ZORVMXF_ERR_CP_INCOMPLETE;
        uint32_t elements = 0;
        ZORVMXF_TRY(zr_check_sound_at(file, at, &frame.samples, &frame.sound_stride,
                                      &frame.sound_header_length, &frame.sound_span, &elements, kNoPackage,
                                      nullptr, limit));
        items.forget(); // the sound check read into the scratch buffer too
        const uint64_t soundEnd = at + frame.sound_span;
        if (!data && !inFile(soundEnd) && inFile(at + elements) &&
            trailingFill(at + elements, static_cast<int64_t>(frame.sound_span - elements)) == Fill::cut)
            at += elements;
        else
            at = soundEnd;
    }
    if (data) {
        const uint64_t dataStart = at;
        if (!(q = header(at)))
            return ZORVMXF_ERR_READ;
        const int32_t r =
            available >= 17 ? zorvmxf_check_key(q, rs->data_element_key) : ZORVMXF_ERR_CP_INCOMPLETE;
        if (r != 0) {
            zorvmxf_log(kNoPackage, "%s: error checking for data item: %ld (%s)", fn, static_cast<long>(r),
                        zorvmxf_strerror(r));
            return r;
        }
        const int64_t size = klv_size_from_header(q, available);
        if (size < 0 || !inFile(at + static_cast<uint64_t>(size)))
            return ZORVMXF_ERR_CP_INCOMPLETE;
        at += static_cast<uint64_t>(size);
        if (!(q = header(at)))
            return ZORVMXF_ERR_READ;
        if (available >= 16) {
            if (zorvmxf_check_key(q, &zorvmxf_key_fill_item) == 0) {
                const int64_t fill = klv_size_from_header(q, available);
                const Fill kind = trailingFill(at, fill);
                if (kind == Fill::incomplete)
                    return ZORVMXF_ERR_CP_INCOMPLETE;
                if (kind == Fill::whole)
                    at += static_cast<uint64_t>(fill);
            } else if (!is_smpte_key(q) && !bounded) {
                zorvmxf_log(kNoPackage, "%s: fill item after data is missing", fn);
                return ZORVMXF_ERR_NO_UL;
            }
        }
        frame.data_span = static_cast<uint32_t>(at - dataStart);
    }
    frame.length = at - position;
    // A constant-size package takes its whole edit unit, whatever its items say, where the file holds it; one
    // whose fill the file's end cut ends with its last element like any other.
    if (constant_size(rs, file) && inFile(position + rs->edit_unit_byte_count))
        frame.length = std::max(frame.length, rs->edit_unit_byte_count);
    if (bytesEnd != 0 && position + frame.length > bytesEnd) {
        zorvmxf_log(kNoPackage, "%s: audio or data item beyond file size", fn);
        return ZORVMXF_ERR_CP_INCOMPLETE;
    }
    return ZORVMXF_OK;
}

// Step 7: while the last partition is walked, the package's index entry (its stream offset and sound offset).
int32_t collect_index_entry(zorvmxf_file_t* file, zorvmxf_read_state* rs, uint64_t position,
                            const uint64_t* frame_id, const zr_recovery_frame& frame, const char* fn) {
    Recovery* active = g_active;
    if (active && active->file == file && rs->recovery_collect_entries && frame_id &&
        (file->flags & zorvmxf_flags::index_entry_array)) {
        const uint64_t index = *frame_id - rs->index_start_position;
        if (rs->segment_duration != 0 && rs->index_start_position != 0 && index >= rs->segment_duration) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: segment size violation %lu / %lu", fn,
                        static_cast<unsigned long>(index + 1),
                        static_cast<unsigned long>(rs->segment_duration));
            return ZORVMXF_ERR_INTERNAL;
        }
        if (index >= active->pending_capacity) {
            const uint64_t capacity = std::max<uint64_t>(256, active->pending_capacity * 2);
            auto* grown = static_cast<uint8_t*>(std::realloc(active->pending, capacity * 15));
            if (!grown) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no index buffer present", fn);
                return ZORVMXF_ERR_INTERNAL;
            }
            active->pending = grown;
            active->pending_capacity = capacity;
        }
        // Stream offsets count package bytes only: the partitions written between packages are taken out.
        const uint64_t segment =
            rs->index_start_position != 0 && rs->segment_duration != 0 ? *frame_id / rs->segment_duration : 0;
        uint64_t skipped = segment * rs->cp.partition_prefix;
        if (rs->layout == 5 && segment != 0) {
            uint64_t partition = 0, between = 0;
            ZORVMXF_TRY(zorvmxf_get_essence_partition_offset(file, *frame_id, &partition, &between));
            skipped += between;
        }
        if (position < active->essence_base + skipped)
            return ZORVMXF_ERR_INVALID;
        uint8_t* e = active->pending + 15 * index;
        e[0] = e[1] = e[2] = 0;
        zorvmxf_put_be64(e + 3, position - active->essence_base - skipped);
        zorvmxf_put_be32(e + 11, frame.sound_offset);
        rs->pending_entries = index + 1;
    }
    return ZORVMXF_OK;
}

} // namespace

int32_t zorvmxf_recovery_scan_current_frame(zorvmxf_file_t* file, uint64_t position,
                                            const zorvmxf_byte_range_t* buffer, const uint64_t* frame_id,
                                            zr_recovery_frame* info, uint64_t* length) {
    static const char* const fn = "zorvmxf_recovery_scan_current_frame";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !buffer || !buffer->data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint64_t systemLength = 0, pictureLength = 0;
    uint32_t ber = 0;
    int32_t r = scan_system_item(file, rs, buffer, frame_id, &systemLength, &pictureLength, &ber, fn);
    if (r != 0)
        return r;
    // 5. The picture element must be in the file; what follows it is read from its end.
    const uint64_t pictureEnd = position + systemLength + 16 + ber + pictureLength;
    if (rs->file_size != 0 && pictureEnd > rs->file_size) {
        zorvmxf_log(kNoPackage, "%s: video item exceeds file size", fn);
        return ZORVMXF_ERR_CP_INCOMPLETE;
    }
    zr_recovery_frame frame{};
    frame.system_length = static_cast<uint32_t>(systemLength);
    frame.picture_ber_size = ber;
    if ((r = scan_after_picture(file, rs, position, pictureEnd, frame, fn)) != 0 ||
        (r = collect_index_entry(file, rs, position, frame_id, frame, fn)) != 0)
        return r;
    if (info)
        *info = frame;
    if (length)
        *length = frame.length;
    return 0;
}

int32_t zorvmxf_check_cp(zorvmxf_file_t* file, uint64_t frame) {
    static const char* const fn = "zorvmxf_check_cp";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, true, fn, rs));
    if (rs->recovery_needed) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: the file needs recovery first", fn);
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    uint64_t offset = 0;
    uint32_t length = 0;
    ZORVMXF_TRY(zorvmxf_get_cp_offset(file, frame, &offset));
    ZORVMXF_TRY(zorvmxf_get_cp_length(file, frame, &length));
    // The same checks as for the packages a recovery finds, inside the package's bytes as the index gives
    // them: what lies behind them (the next package, which a bad block may have taken too) is not looked at.
    // The package UMID and the continuity count are not compared: the index says which frame lies there. Of
    // the picture only key and length are read: the head up to them where the clip's packages have them, else
    // as much as the scratch buffer takes.
    const uint64_t end = offset + length;
    uint64_t systemLength = 0, pictureLength = 0;
    uint32_t ber = 0;
    int32_t r = ZORVMXF_ERR_NOT_FOUND;
    for (const uint64_t want : {uint64_t{rs->cp.picture_delta} + kKlvHeadMax, file->scratch_size / 2}) {
        const uint64_t read = std::min<uint64_t>(length, want);
        const int64_t got = zr_read_scratch(file, offset, read, nullptr, fn);
        if (got < 0)
            return static_cast<int32_t>(got);
        const zorvmxf_byte_range_t head{scratch_at(file), static_cast<uint64_t>(got)};
        r = scan_system_item(file, rs, &head, nullptr, &systemLength, &pictureLength, &ber, fn, false);
        if (r == 0 || read == length || read >= file->scratch_size / 2)
            break;
    }
    if (r == 0) {
        const uint64_t pictureEnd = offset + systemLength + 16 + ber + pictureLength;
        zr_recovery_frame info{};
        r = pictureEnd > end ? ZORVMXF_ERR_CP_INCOMPLETE
                             : scan_after_picture(file, rs, offset, pictureEnd, info, fn, end);
        if (r == 0 && info.length > length)
            r = ZORVMXF_ERR_CP_INCOMPLETE;
        // Each stream's element must be the one its samples are read from: an element whose number a flipped
        // bit changed is another stream's.
        if (r == 0)
            r = zr_sound_elements_in_place(file, frame, fn);
    }
    if (r == ZORVMXF_ERR_READ || r == ZORVMXF_ERR_PARAM || r == ZORVMXF_ERR_ALLOC)
        return r;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s: content package of frame %llu at 0x%llx is not whole: %ld (%s)",
                    fn, static_cast<unsigned long long>(frame), static_cast<unsigned long long>(offset),
                    static_cast<long>(r), zorvmxf_strerror(r));
        return ZORVMXF_ERR_CP_INCOMPLETE;
    }
    return 0;
}

namespace {

// How the clip's packages name themselves, from its first one (at the start of `first`): by the UMID in
// their system item, or not at all (packages that open with their picture, or whose system item holds no
// UMID). Every later package must do the same. Whether they carry a system metadata pack too.
void learn_package_identity(zorvmxf_read_state* rs, const zorvmxf_byte_range_t& first) {
    const uint8_t* p = first.data;
    const uint64_t avail = first.length;
    rs->packages_open_with_picture = avail >= 17 && is_key(p, rs->picture_element_key);
    bool umid = false, systemPack = false;
    for (uint64_t at = 0, items = 0; !rs->packages_open_with_picture && items < 16 && avail - at >= 17;
         ++items) {
        const uint8_t* q = p + at;
        zorvmxf_klv set{};
        if (is_key(q, rs->picture_element_key))
            break;
        systemPack = systemPack || is_key(q, ZR_KEY("System Metadata Pack"));
        if (is_key(q, ZR_KEY("Package Metadata Set"))) {
            umid = zorvmxf_klv_read(q, avail - at, &set) == 0 && set.length > 0;
            break;
        }
        const int64_t size = klv_size(q, avail - at);
        if (size < 0)
            break;
        at += static_cast<uint64_t>(size);
    }
    rs->packages_without_umid = !umid;
    rs->packages_without_system_pack = !systemPack;
}

// Learns the package layout from the first content package, for files whose index was never read.
int32_t learn_first_package(Recovery& rc, const char* fn) {
    zorvmxf_read_state* rs = rc.rs;
    zorvmxf_file_t* file = rc.file;
    const int64_t got = zr_read_scratch(file, rc.essence_base, file->scratch_size / 2, nullptr, fn);
    if (got < 0)
        return static_cast<int32_t>(got);
    zorvmxf_byte_range_t range{scratch_at(file), static_cast<uint64_t>(got)};
    learn_package_identity(rs, range);
    const uint64_t zero = 0;
    zr_recovery_frame info{};
    ZORVMXF_TRY(zorvmxf_recovery_scan_current_frame(file, rc.essence_base, &range, &zero, &info, nullptr));
    // Streams of different channel counts have elements of different sizes: each element's place is found.
    rc.first_sound_known = rs->has_sound && rs->sound_element_key &&
                           zr_check_sound_at(file, rc.essence_base + info.sound_offset, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, kNoPackage, &rc.first_sound) == 0;
    zorvmxf_cp_layout& cp = rs->cp;
    const bool unindexed = rs->delta_count == 0;
    if (cp.picture_header_length == 0) {
        // The layout was measured, not read from an index: the package gives the picture element's place.
        cp.picture_delta = info.system_length;
        cp.picture_length_size = info.picture_ber_size;
        cp.picture_header_length = 16 + info.picture_ber_size;
        if (rs->picture.image_start_offset_present)
            cp.picture_header_length += rs->picture.image_start_offset;
    }
    if (unindexed) {
        // Nothing of an index was read: the package itself gives the element offsets. Sound and data lie in
        // the second slice, behind the picture, as this writer lays out variable-size packages.
        uint8_t* d = rs->delta_entries;
        uint32_t n = 0;
        auto add = [&](uint8_t slice, uint32_t delta) {
            if (n >= kZrMaxDeltaEntries)
                return;
            d[6 * n] = 0;
            d[6 * n + 1] = slice;
            zorvmxf_put_be32(d + 6 * n + 2, delta);
            ++n;
        };
        if (info.system_length != 0)
            add(0, 0); // the system item
        add(0, info.system_length);
        const uint32_t channels = rs->has_sound ? std::max(rs->sound_count, 1u) : 0;
        for (uint32_t c = 0; c < channels; ++c)
            add(1, rc.first_sound_known ? rc.first_sound.offset[c] : c * info.sound_stride);
        if (rs->data_element_key)
            add(1, info.sound_span);
        rs->delta_count = n;
        rs->slice_count = 1;
    }
    if (rs->has_sound && (unindexed || cp.sound_span == 0)) {
        cp.sound_header_length = info.sound_header_length;
        cp.sound_span = info.sound_span;
        cp.sound_channel_stride = info.sound_stride;
    }
    if (rs->data_element_key && (unindexed || cp.data_span == 0)) {
        cp.data_span = info.data_span;
        rs->data_count = 1;
    }
    if (rc.first_sound_known)
        zr_take_sound_places(rs, rc.first_sound, fn);
    if (rc.estimated == 0) {
        const uint64_t align = std::max<uint64_t>(rc.step, 1);
        rc.estimated = (info.length + align - 1) / align * align;
    }
    return 0;
}

// Looks for a valid content package from `probe` on, within `span` bytes: its position (and its length in
// *length), or ZORVMXF_ERR_NOT_FOUND when there is none, or a read error.
int64_t scan_position(Recovery& rc, uint64_t probe, uint64_t span, uint64_t* length, const char* fn) {
    zorvmxf_file_t* file = rc.file;
    zorvmxf_read_state* rs = rc.rs;
    const uint64_t grid = std::max<uint64_t>(zr_io_alignment(file), rc.step);
    const uint64_t base = rs->header_position;
    uint64_t position = probe > base ? probe - (probe - base) % grid : probe;
    const uint64_t stop = std::min(probe + span, rs->file_size);
    // The key that opens a package.
    const zorvmxf_match_key_t* opening =
        rs->packages_open_with_picture ? rs->picture_element_key : ZR_KEY("System Metadata Pack");
    while (position < stop) {
        uint64_t available = 0;
        int32_t code = 0;
        const uint8_t* p = rc.window.at(position, 16, &available, &code, stop + 16);
        if (!p) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error during read (%d/%s), offset %llu/0x%llx, mio %lu", fn,
                        errno, std::strerror(errno), static_cast<unsigned long long>(position),
                        static_cast<unsigned long long>(position),
                        static_cast<unsigned long>(zr_io_alignment(file)));
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error while scanning position at offset 0x%016llx: %ld (%s)",
                        "zorvmxf_recovery_rough_scan", static_cast<unsigned long long>(position),
                        static_cast<long>(ZORVMXF_ERR_READ), zorvmxf_strerror(ZORVMXF_ERR_READ));
            return ZORVMXF_ERR_READ;
        }
        if (available < 16)
            break;
        // The positions on the grid that this window holds whole keys for.
        const uint64_t count = std::min(available - 15, stop - position);
        uint64_t i = 0;
        for (; i < count; i += rc.step) {
            if (p[i] != 0x06 || p[i + 1] != 0x0e || !is_key(p + i, opening))
                continue;
            const uint64_t candidate = position + i;
            const int64_t got = zr_read_scratch(file, candidate, file->scratch_size / 2, nullptr, fn);
            if (got < 0)
                return ZORVMXF_ERR_READ;
            zorvmxf_byte_range_t range{scratch_at(file), static_cast<uint64_t>(got)};
            if (zorvmxf_recovery_scan_current_frame(file, candidate, &range, nullptr, nullptr, length) == 0) {
                zorvmxf_log(ZORVMXF_LOG_INFO, "%s: frame found at offset %llu/0x%llx", fn,
                            static_cast<unsigned long long>(candidate),
                            static_cast<unsigned long long>(candidate));
                return static_cast<int64_t>(candidate);
            }
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no valid frame at offset %llu/0x%llx", fn,
                        static_cast<unsigned long long>(candidate),
                        static_cast<unsigned long long>(candidate));
        }
        position += i;
    }
    return ZORVMXF_ERR_NOT_FOUND;
}

// Binary search for the last valid content package: its position (and its length in *length), or
// ZORVMXF_ERR_NOT_FOUND when none was found.
int64_t binary_search(Recovery& rc, uint64_t span, uint64_t* length, const char* fn) {
    zorvmxf_read_state* rs = rc.rs;
    zorvmxf_file_t* file = rc.file;
    const uint64_t start = rc.essence_base;
    const uint64_t size = rs->file_size;
    const uint32_t align = zr_io_alignment(file);
    const bool cbe = constant_size(rs, file);
    uint32_t mask = 0;
    int64_t best = -6;
    uint64_t lastProbe = UINT64_MAX;
    int64_t lastResult = -6;
    uint64_t lastLength = 0;
    for (int n = kProbes - 1; n >= 0; --n) {
        const uint32_t candidate = mask | (1u << n);
        // A double keeps every byte position of files far beyond 4 GiB.
        uint64_t probe = start + static_cast<uint64_t>(static_cast<double>(candidate) / kProbeScale *
                                                       static_cast<double>(size - start));
        if (cbe)
            probe = start + (probe - start) / rs->edit_unit_byte_count * rs->edit_unit_byte_count;
        probe = (probe + align - 1) / align * align;
        int64_t found = 0;
        if (probe == lastProbe) {
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: file_offset is unchanged", fn);
            found = lastResult;
        } else {
            found = scan_position(rc, probe, span, &lastLength, fn);
            if (found == -4)
                return ZORVMXF_ERR_READ;
        }
        lastProbe = probe;
        lastResult = found;
        if (found >= 0) {
            mask = candidate;
            best = found;
            *length = lastLength;
        }
    }
    return best;
}

// The last partition pack in [from, to): walks KLV by KLV from the first key found on the grid. Returns its
// position, ZORVMXF_ERR_NOT_FOUND when the range holds none, or a code.
int64_t last_pack_in_range(Recovery& rc, uint64_t from, uint64_t to, const char* fn) {
    zorvmxf_file_t* file = rc.file;
    zorvmxf_read_state* rs = rc.rs;
    const uint64_t base = rs->header_position;
    const uint64_t grid = rc.step;
    uint64_t position = from <= base ? base : base + (from - base + grid - 1) / grid * grid;
    int64_t last = -6;
    uint32_t primerCount = 0;
    if (file->primer && zorvmxf_be32(file->primer + 4) == 18)
        primerCount = zorvmxf_be32(file->primer);
    for (uint64_t steps = 0; position < to && steps < (uint64_t{1} << 26); ++steps) {
        uint64_t available = 0;
        int32_t code = 0;
        // Only KLV headers are read: a walk over large values must not read the values too.
        const uint8_t* p =
            rc.window.at(position, kKlvHeadMax + 18, &available, &code, std::min(to, position + 4096));
        if (!p) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not sync to KLV", "zorvmxf_sync_to_klv");
            return ZORVMXF_ERR_INTERNAL;
        }
        if (available < 17)
            break;
        if (!is_smpte_key(p)) {
            // Out of step (the walk never starts inside a value on purpose): find the next key on the grid.
            position = base + (position - base) / grid * grid + grid;
            continue;
        }
        // Inside a primer pack: a UL followed by a local tag and UL of the file's primer pack.
        if (primerCount != 0 && available >= 16 + 18) {
            const uint8_t* entries = file->primer + 8;
            uint32_t i = 0;
            for (; i < primerCount; ++i)
                if (std::memcmp(entries + 18 * i, p + 16, 18) == 0)
                    break;
            if (i < primerCount) {
                position += 16 + uint64_t{primerCount - i} * 18;
                continue;
            }
        }
        if (zorvmxf_check_key(p, &zorvmxf_key_generic_partition_pack) == 0) {
            PackInfo info{};
            // A pack names its own position: a key inside some value does not.
            // The pack is parsed whole, with the key and length of the fill behind it. With only the pack's
            // fixed part in the window, a fill's length could lie past the window's end (a 16 MiB header
            // reserve puts the essence partition's pack right there), the pack was taken for no pack and the
            // frames were given to the index partition in front of it.
            const uint8_t* q = rc.window.at(position, kPackRead, &available, &code, position + kPackRead);
            if (q && parse_pack(q, available, &info, fn) == 0 && info.self == position - base)
                last = static_cast<int64_t>(position);
        }
        const int64_t size = klv_size_from_header(p, available);
        if (size < 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: length parse error %ld(%s)", "zorvmxf_scan_partition_start",
                        static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
            position = base + (position - base) / grid * grid + grid;
            continue;
        }
        position += static_cast<uint64_t>(size);
    }
    return last;
}

// Step of the partition search: the partition holding the package at `found`.
int64_t find_partition_start(Recovery& rc, uint64_t found, const char* fn) {
    zorvmxf_read_state* rs = rc.rs;
    zorvmxf_file_t* file = rc.file;
    zorvmxf_log(ZORVMXF_LOG_PROGRESS, "%s: last frame found at offset 0x%016llx", fn,
                static_cast<unsigned long long>(found));
    const uint64_t frameSize = rc.estimated ? rc.estimated : rs->edit_unit_byte_count;
    if (frameSize == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: estimated_frame_size needs to be set!", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // A segment's bytes, at most the file (an estimate from the descriptor's bit rate may be anything).
    const uint64_t frames = zr_segment_frames(rs->edit_rate, 10);
    const uint64_t segment = frameSize > rs->file_size / frames ? rs->file_size : frames * frameSize;
    const uint64_t first = rs->header_position + (file->partition_count ? file->partition_offsets[0] : 0);
    uint64_t from = found > first + segment ? found - segment : first;
    uint64_t to = found;
    for (;;) {
        const int64_t pack = last_pack_in_range(rc, from, to, fn);
        if (pack >= 0) {
            zorvmxf_log(ZORVMXF_LOG_PROGRESS, "%s: last partition offset 0x%016llx", fn,
                        static_cast<unsigned long long>(pack));
            return pack;
        }
        if (pack != -6)
            return pack;
        if (from <= first) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: did not find partition start, giving up", fn);
            return ZORVMXF_ERR_NOT_AVAILABLE;
        }
        const uint64_t next = from > first + segment ? from - segment : first;
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no partition pack found, retry at 0x%llx", fn,
                    static_cast<unsigned long long>(next));
        to = from + 20;
        from = next;
    }
}

// The items of an index table segment value in front of its index entry array.
void keep_segment_items(zorvmxf_read_state* rs, const uint8_t* value, uint64_t length) {
    rs->segment_items_length = 0;
    for (uint64_t at = 0; at + 4 <= length;) {
        const uint64_t itemLength = zorvmxf_be16(value + at + 2);
        if (at + 4 + itemLength > length)
            break;
        const bool entries = value[at] == zorvmxf_key_index_entry_array.local_tag[0] &&
                             value[at + 1] == zorvmxf_key_index_entry_array.local_tag[1];
        if (!entries) {
            if (rs->segment_items_length + 4 + itemLength > sizeof rs->segment_items)
                break;
            std::memcpy(rs->segment_items + rs->segment_items_length, value + at, 4 + itemLength);
            rs->segment_items_length += static_cast<uint32_t>(4 + itemLength);
        }
        at += 4 + itemLength;
    }
}

int32_t segment_number(zorvmxf_file_t* file, const zorvmxf_byte_range_t* segment, const char* name,
                       uint64_t* out) {
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get(name);
    if (!record)
        return ZORVMXF_ERR_NOT_FOUND;
    zorvmxf_byte_range_t value{};
    uint32_t ls = 2;
    ZORVMXF_TRY(zorvmxf_find_local_tag_via_key(file, &value, segment, record, &ls, 0));
    if (value.length != 8)
        return ZORVMXF_ERR_INVALID;
    *out = zorvmxf_be64(value.data);
    return 0;
}

// Partitions from the last one back to the first body partition known from opening, then their index
// segments.
int32_t collect_partitions(Recovery& rc, uint64_t lastPack, const char* fn) {
    zorvmxf_read_state* rs = rc.rs;
    zorvmxf_file_t* file = rc.file;
    const uint64_t first = file->partition_count ? file->partition_offsets[0] : 0;
    std::vector<std::pair<uint64_t, uint32_t>> found; // from the last partition backwards
    uint64_t current = lastPack - rs->header_position;
    for (;;) {
        if (found.size() >= file->partition_capacity) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: more than %lu partitions", "zorvmxf_collect_partitions",
                        static_cast<unsigned long>(file->partition_capacity));
            return ZORVMXF_ERR_NO_SPACE;
        }
        PackInfo info{};
        ZORVMXF_TRY(read_pack(file, current, &info, "zorvmxf_collect_partitions"));
        found.emplace_back(current, info.flags);
        if (current <= first || info.previous >= current || info.previous < first || info.previous == 0)
            break;
        current = info.previous;
    }
    if (!file->partition_offsets || !file->partition_flags)
        return ZORVMXF_ERR_NOT_INITIALIZED;
    file->partition_count = static_cast<uint32_t>(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        file->partition_offsets[i] = found[found.size() - 1 - i].first;
        file->partition_flags[i] = found[found.size() - 1 - i].second;
    }
    bool essenceWithIndex = false;
    for (uint32_t i = 0; i < file->partition_count; ++i)
        essenceWithIndex = essenceWithIndex || (file->partition_flags[i] & 0xA) == 0xA;
    if (rs->layout == 4 && !essenceWithIndex)
        rs->layout = 5;

    const bool indexed = (file->flags & zorvmxf_flags::index_entry_array) != 0;
    for (uint32_t i = 1; i < file->partition_count; ++i) {
        const uint64_t offset = file->partition_offsets[i];
        const int64_t got =
            zr_read_scratch(file, rs->header_position + offset, file->scratch_size / 2, nullptr, fn);
        if (got < 0)
            return ZORVMXF_ERR_READ;
        const uint8_t* p = scratch_at(file);
        const uint64_t avail = static_cast<uint64_t>(got);
        PackInfo info{};
        ZORVMXF_TRY(parse_pack(p, avail, &info, fn));
        const uint64_t after = info.total + info.fill;
        if (rs->layout == 5 && indexed && (info.flags & 0x8))
            rs->cp.partition_prefix = after + info.header_bytes + info.index_bytes;
        if (!(indexed && (info.flags & 0x2)))
            continue;
        const uint64_t at = after + info.header_bytes;
        zorvmxf_klv segment{};
        int32_t r =
            at + 16 <= avail ? zorvmxf_check_key(p + at, &zorvmxf_key_index_table) : ZORVMXF_ERR_INVALID;
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index item check error %ld(%s)", fn, static_cast<long>(r),
                        zorvmxf_strerror(r));
            return r;
        }
        if (zorvmxf_klv_read(p + at, avail - at, &segment) != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index length parse error %ld(%s)", fn,
                        static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_INVALID;
        }
        if (rc.segment_length == 0) {
            rc.segment_length = segment.total;
        } else if (segment.total != rc.segment_length) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index length error %lu != %lu", fn,
                        static_cast<unsigned long>(segment.total),
                        static_cast<unsigned long>(rc.segment_length));
            return ZORVMXF_ERR_INVALID;
        }
        zorvmxf_byte_range_t value{const_cast<uint8_t*>(segment.value), segment.length};
        uint64_t startPosition = 0, duration = 0;
        if ((r = segment_number(file, &value, "Index Start Position", &startPosition)) != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index start position error: %ld (%s)", fn,
                        static_cast<long>(r), zorvmxf_strerror(r));
            return r;
        }
        if (startPosition != rc.frames) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index start position error %llu != %llu", fn,
                        static_cast<unsigned long long>(startPosition),
                        static_cast<unsigned long long>(rc.frames));
            return ZORVMXF_ERR_INVALID;
        }
        // Every frame of the segment has an entry of at least 11 bytes in it: a larger duration is no index.
        if ((r = segment_number(file, &value, "Index Duration", &duration)) != 0 || duration == 0 ||
            duration > segment.length / 11) {
            r = r != 0 ? r : ZORVMXF_ERR_INVALID;
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index duration error: %ld (%s)", fn, static_cast<long>(r),
                        zorvmxf_strerror(r));
            return r;
        }
        if (rc.collected == 0) {
            // The first segment gives the index layout: element offsets, entry size, segment duration.
            const uint64_t fileDuration = rs->duration;
            rs->duration = duration;
            r = zorvmxf_parse_index_segment(file, &value);
            rs->duration = fileDuration;
            if (r != 0)
                return r;
            rs->segment_duration = duration;
            keep_segment_items(rs, segment.value, segment.length);
        } else if (duration != rs->segment_duration) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index duration error: %ld (%s)", fn,
                        static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_INVALID;
        }
        rc.segments.insert(rc.segments.end(), segment.key, segment.key + segment.total);
        ++rc.collected;
        rc.frames += duration;
        if (rs->layout != 5)
            rs->cp.partition_prefix = after + info.header_bytes + info.index_bytes;
    }
    return 0;
}

// Frames of the complete essence partitions of a constant-size triad file, and its segment duration.
int32_t count_constant_size_triads(Recovery& rc, const char* fn) {
    zorvmxf_read_state* rs = rc.rs;
    zorvmxf_file_t* file = rc.file;
    const uint64_t unit = rs->edit_unit_byte_count;
    if (unit == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: calc frame count error %ld(%s)", fn,
                    static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
        return ZORVMXF_ERR_INVALID;
    }
    // A partition's packages follow its pack, fill and index bytes (the prefix): they are not counted as a
    // package even when they are as long as one.
    const uint64_t prefix = rs->cp.partition_prefix;
    uint64_t firstLength = 0;
    for (uint32_t i = 0; i + 1 < file->partition_count; ++i) {
        if (!(file->partition_flags[i] & 0x8))
            continue;
        const uint64_t length = file->partition_offsets[i + 1] - file->partition_offsets[i];
        const uint64_t frames = length > prefix ? (length - prefix) / unit : 0;
        if (firstLength == 0)
            firstLength = frames;
        rc.frames += frames;
    }
    zorvmxf_log(ZORVMXF_LOG_PROGRESS, "%s: %lu partitions", fn,
                static_cast<unsigned long>(file->partition_count));
    if (file->partition_count < 3)
        rs->segment_duration = 1200;
    else if (firstLength == 0)
        return ZORVMXF_ERR_NOT_INITIALIZED;
    else
        rs->segment_duration = firstLength;
    zorvmxf_log(ZORVMXF_LOG_PROGRESS, "%s: %lu segment duration", fn,
                static_cast<unsigned long>(rs->segment_duration));
    return 0;
}

// Walks the packages of the last partition one by one.
int32_t scan_last_partition(Recovery& rc, const char* fn) {
    zorvmxf_read_state* rs = rc.rs;
    zorvmxf_file_t* file = rc.file;
    const uint64_t last = rs->header_position + file->partition_offsets[file->partition_count - 1];
    PackInfo info{};
    int32_t r = read_pack(file, last - rs->header_position, &info, "zorvmxf_scan_last_partition");
    if (r != 0)
        return r;
    uint64_t position = last + info.total + info.fill + info.header_bytes + info.index_bytes;
    if (file->partition_count == 1 && rc.essence_base > position)
        position = rc.essence_base;
    rs->index_start_position = rc.frames;
    rs->pending_entries = 0;
    rs->recovery_collect_entries = true;
    g_active = &rc;
    uint64_t frame = rc.frames;
    rc.end = position;
    for (;;) {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: read %lu at %llu + %lu", "zorvmxf_scan_last_partition",
                    static_cast<unsigned long>(file->scratch_size / 2),
                    static_cast<unsigned long long>(position), 0UL);
        const int64_t got = zr_read_scratch(file, position, file->scratch_size / 2, nullptr, fn);
        if (got < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error during read (%d/%s)", "zorvmxf_scan_last_partition",
                        errno, std::strerror(errno));
            r = ZORVMXF_ERR_READ;
            break;
        }
        if (got < 17) {
            r = ZORVMXF_ERR_NOT_FOUND;
            break;
        }
        zorvmxf_byte_range_t range{scratch_at(file), static_cast<uint64_t>(got)};
        uint64_t length = 0;
        r = zorvmxf_recovery_scan_current_frame(file, position, &range, &frame, nullptr, &length);
        if (r != 0)
            break;
        rc.last_start = position;
        ++rc.walked;
        position += length;
        rc.end = position;
        ++frame;
    }
    rs->recovery_collect_entries = false;
    g_active = nullptr;
    zorvmxf_log(
        ZORVMXF_LOG_INFO, "%s: found %llu complete frames with last partition at offset %llu/0x%llx, res %ld",
        "zorvmxf_scan_last_partition", static_cast<unsigned long long>(frame),
        static_cast<unsigned long long>(last), static_cast<unsigned long long>(last), static_cast<long>(r));
    zorvmxf_log(ZORVMXF_LOG_PROGRESS, "%s: last frame at offset 0x%016llx, %llu frames",
                "zorvmxf_scan_last_partition", static_cast<unsigned long long>(rc.end),
                static_cast<unsigned long long>(frame));
    rc.frames = frame;
    // The walk ends at the first package that is not complete: a cut package, the next partition or the end
    // of the file. Only failures to read or to keep the entries fail the recovery.
    if (r == ZORVMXF_ERR_READ || r == ZORVMXF_ERR_INTERNAL || r == ZORVMXF_ERR_ALLOC ||
        r == ZORVMXF_ERR_NO_SPACE || r == ZORVMXF_ERR_PARAM)
        return r;
    return 0;
}

// Moves the collected segments and the pending entries into the index buffer the handle reads from.
int32_t install_index(Recovery& rc, const char* fn) {
    zorvmxf_read_state* rs = rc.rs;
    zorvmxf_file_t* file = rc.file;
    if (rc.collected == 0) {
        // No index partition was complete: the packages of the first partition form the only segment.
        const uint64_t nominal = zr_segment_frames(rs->edit_rate, 10);
        rs->segment_duration = std::max<uint64_t>({nominal, rs->pending_entries, 1});
        rs->entry_size = 15;
        keep_segment_items(rs, nullptr, 0);
        // Delta entries in front of the entry array, as the writer puts them.
        const uint32_t deltaLength = 8 + 6 * rs->delta_count;
        uint8_t* items = rs->segment_items;
        items[0] = zorvmxf_key_delta_entry_array.local_tag[0];
        items[1] = zorvmxf_key_delta_entry_array.local_tag[1];
        zorvmxf_put_be16(items + 2, static_cast<uint16_t>(deltaLength));
        zorvmxf_put_be32(items + 4, rs->delta_count);
        zorvmxf_put_be32(items + 8, 6);
        std::memcpy(items + 12, rs->delta_entries, 6 * rs->delta_count);
        rs->segment_items_length = 4 + deltaLength;
        rs->its_length = 20 + rs->segment_items_length + 4 + 8 + rs->segment_duration * 15;
    } else {
        rs->its_length = rc.segment_length;
    }
    const uint64_t slots = rc.collected + 1;
    const uint64_t need = slots * rs->its_length + rs->segment_duration * 15;
    uint8_t* buffer = nullptr;
    if (file->static_slot >= 0) {
        if (need > file->index_area_size) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: index table buffer too small (%llu, %llu)", fn,
                        static_cast<unsigned long long>(need),
                        static_cast<unsigned long long>(file->index_area_size));
            return ZORVMXF_ERR_NO_SPACE;
        }
        buffer = file->index_area;
    } else {
        buffer = static_cast<uint8_t*>(std::calloc(need, 1));
        if (!buffer) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation of index buffer failed", fn);
            return ZORVMXF_ERR_ALLOC;
        }
    }
    std::memset(buffer, 0, need);
    for (uint64_t s = 0; s < rc.collected; ++s)
        std::memcpy(buffer + s * rs->its_length, rc.segments.data() + s * rc.segment_length,
                    rc.segment_length);
    rs->pending_entries_offset = slots * rs->its_length;
    rs->pending_capacity = rs->segment_duration;
    if (rs->pending_entries > rs->pending_capacity)
        rs->pending_entries = rs->pending_capacity;
    if (rs->pending_entries)
        std::memcpy(buffer + rs->pending_entries_offset, rc.pending, rs->pending_entries * 15);
    if (rs->index_buffer_owned)
        std::free(rs->index_buffer);
    rs->index_buffer = buffer;
    rs->index_buffer_size = need;
    rs->index_buffer_owned = file->static_slot < 0;
    rs->first_loaded = 0;
    rs->loaded_count = rc.collected;
    rs->collected_segments = rc.collected;
    rs->recovery_index = true;
    return 0;
}

} // namespace

int32_t zorvmxf_attempt_recovery(zorvmxf_file_t* file, zorvmxf_recovery_info_t* record) {
    static const char* const fn = "zorvmxf_attempt_recovery";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, true, fn, rs));
    if (!rs->recovery_needed) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: file does not need recovery", fn);
        if (record) {
            std::memcpy(record->umid, rs->umid, 32);
            record->frame_count = rs->duration;
        }
        return 0;
    }
    int32_t r = 0;
    // 1. The content-package layout.
    if (!rs->cp.known && (r = zorvmxf_init_cp_internals(file)) != 0)
        return r;
    Recovery rc(file);
    const bool indexed = (file->flags & zorvmxf_flags::index_entry_array) != 0;
    const bool cbe = constant_size(rs, file);
    rc.step = header_kag(file);
    rc.essence_base = rs->cp.first_cp_offset;
    if (rc.essence_base == 0)
        rc.essence_base = rs->header_position + (file->partition_count ? file->partition_offsets[0] : 0);

    // 2. The search buffer.
    ZORVMXF_TRY(rc.window.allocate(fn));

    // The file size is needed to place the probes.
    if (rs->file_size == 0) {
        if (file->callbacks.file_attributes) {
            zorvmxf_file_attrib_t attributes{};
            if (file->callbacks.file_attributes(&attributes, file->callbacks.user_data) == 0)
                rs->file_size = attributes.file_size;
        } else {
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no attrib callback set", "zorvmxf_file_attribs_get");
        }
    }
    if (rs->file_size == 0 || rs->file_size <= rc.essence_base) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file size not available but needed for recovery: %ld (%s)", fn,
                    static_cast<long>(ZORVMXF_ERR_PARAM), zorvmxf_strerror(ZORVMXF_ERR_PARAM));
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: get search offset failed: %ld (%s)", fn,
                    static_cast<long>(ZORVMXF_ERR_PARAM), zorvmxf_strerror(ZORVMXF_ERR_PARAM));
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(ZORVMXF_ERR_PARAM));
        return ZORVMXF_ERR_PARAM;
    }

    // 3. Frame size and scan window.
    rc.estimated = rs->estimated_frame_size ? rs->estimated_frame_size : rs->measured_cp_size;
    if (cbe)
        rc.estimated = rs->edit_unit_byte_count;
    if ((r = learn_first_package(rc, fn)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(r));
        return r;
    }
    if (!cbe && rs->picture.bit_rate_present && rs->picture.bit_rate != 0 && rs->edit_rate.num > 0) {
        const uint64_t b =
            uint64_t{rs->picture.bit_rate} * rs->edit_rate.den / static_cast<uint64_t>(rs->edit_rate.num);
        const uint64_t align = std::max<uint64_t>(zr_io_alignment(file), 1);
        const uint64_t e = rs->cp.picture_header_length + rs->cp.picture_delta + b + b / 8 +
                           rs->cp.sound_span + rs->cp.data_span + rc.step;
        rc.estimated = (e + align - 1) / align * align;
    }
    // No package is larger than the file, whatever a bit rate from the descriptor says.
    rc.estimated = std::min(rc.estimated, rs->file_size);
    rs->estimated_frame_size = rc.estimated;
    uint64_t span = 0;
    if (cbe)
        span = rs->layout == 5 ? rs->edit_unit_byte_count : 1;
    else
        span = 2 * rc.estimated; // packages of variable size: twice the estimate reaches past a large one
    // Between the last package of a segment and the first of the next lie partitions: a metadata partition
    // as long as the header partition and an index partition. A probe just behind a segment's last package
    // must reach over them, or the search takes the end of that segment for the end of the clip; so in files
    // of several partitions the window always takes them in (not only when the header partition is longer
    // than the window).
    const uint64_t headerLength = rs->header_pack_skip + rs->header_byte_count + rs->index_byte_count;
    const uint64_t align = zr_io_alignment(file);
    if (zorvmxf_layout_is_segmented(rs->layout)) {
        const uint64_t indexPartition = zr_segment_frames(rs->edit_rate, 10) * 15 + 8192;
        span = (span + headerLength + indexPartition + align - 1) / align * align;
    } else if (headerLength > span) {
        span = (span + headerLength + align - 1) / align * align;
    }

    // 4. The last valid package.
    uint64_t foundLength = 0;
    const int64_t found = binary_search(rc, span, &foundLength, fn);
    if (found == -4) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(ZORVMXF_ERR_READ));
        return ZORVMXF_ERR_READ;
    }
    if (found < 0) {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: res %ld but frame_count %lu, probably internal error", fn, 0L,
                    0UL);
        return ZORVMXF_ERR_INTERNAL;
    }

    if (cbe && rs->layout == 2) {
        // 5. One body partition of equal packages: the count follows from the last one's start. It ends
        // with its edit unit, or with its last element where the file's end took its fill.
        rc.end = static_cast<uint64_t>(found) + foundLength;
        rc.frames = (static_cast<uint64_t>(found) - rc.essence_base) / rs->edit_unit_byte_count + 1;
        zorvmxf_log(ZORVMXF_LOG_PROGRESS, "%s: last frame %llu at offset 0x%016llx", fn,
                    static_cast<unsigned long long>(rc.frames), static_cast<unsigned long long>(found));
    } else {
        // 6. The partition holding the last package.
        const int64_t pack =
            find_partition_start(rc, static_cast<uint64_t>(found), "zorvmxf_scan_partition_start");
        if (pack < 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(pack));
            return static_cast<int32_t>(pack);
        }
        // 7. Partitions and index segments.
        if ((r = collect_partitions(rc, static_cast<uint64_t>(pack), "zorvmxf_collect_partitions")) != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(r));
            return r;
        }
        // The delta entries are now the first collected segment's, which are held against the first package
        // as those read at the open were.
        if (rc.collected != 0 && rc.first_sound_known)
            zr_take_sound_places(rs, rc.first_sound, fn);
        // 8. Constant-size triads count their complete essence partitions.
        if (cbe && rs->layout == 5 && (r = count_constant_size_triads(rc, fn)) != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(r));
            return r;
        }
        // 9. The packages of the last partition.
        if (rs->segment_duration != 0)
            rs->partition_duration = rs->segment_duration;
        if ((r = scan_last_partition(rc, fn)) != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(r));
            return r;
        }
        if (indexed && (r = install_index(rc, fn)) != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: failed, res %ld", fn, static_cast<long>(r));
            return r;
        }
    }

    // 10. The result.
    if (rc.frames == 0) {
        zorvmxf_log(ZORVMXF_LOG_INFO, "%s: res %ld but frame_count %lu, probably internal error", fn, 0L,
                    0UL);
        return ZORVMXF_ERR_INTERNAL;
    }
    // Every package whose elements are all in the file is kept, the last one too and whatever the essence: a
    // cut recording gives up no complete frame.
    rs->recovery_write_offset = rc.end;
    // The recovered frames end at the last complete package, which is where the last one's length is measured
    // to (not to a footer position found in the file, with whatever was written before it).
    if (rc.end > rs->header_position)
        rs->footer_offset = rc.end - rs->header_position;
    if (rs->segment_duration == 0)
        rs->segment_duration = rc.frames;
    rs->partition_duration = rs->segment_duration;
    rs->duration = rc.frames;
    rs->recovery_needed = false;
    file->flags &= ~zorvmxf_flags::recovery_needed;
    rs->index_initialised = true;
    rs->cp.known = true;
    if (record) {
        std::memcpy(record->umid, rs->umid, 32);
        record->frame_count = rc.frames;
    }
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: success, res %ld", fn, 0L);
    return 0;
}

int32_t zorvmxf_apply_recovery(zorvmxf_file_t* file, const zorvmxf_recovery_info_t* record) {
    static const char* const fn = "zorvmxf_apply_recovery";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, record != nullptr, fn, rs));
    if (std::memcmp(rs->umid, record->umid, 32) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: UMID mismatch", fn);
        return ZORVMXF_ERR_PARAM;
    }
    rs->recovery_needed = false;
    file->flags &= ~zorvmxf_flags::recovery_needed;
    rs->duration = record->frame_count;
    return 0;
}

int32_t zorvmxf_unknown_primer_pack_entries(zorvmxf_file_t* file, uint8_t (*uls)[16], uint32_t capacity,
                                            uint32_t* count) {
    static const char* const fn = "zorvmxf_unknown_primer_pack_entries";
    if (!file || !count || (capacity != 0 && !uls)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *count = 0;
    if (!file->primer) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: Primer pack has not been read yet", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const uint32_t size = zorvmxf_be32(file->primer + 4);
    if (size != 18) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: Invalid primer pack entry size %u", fn, size);
        return ZORVMXF_ERR_INVALID;
    }
    uint32_t entries = zorvmxf_be32(file->primer);
    // A primer read from the file: its entries must lie in the header metadata read.
    const uint8_t* start = file->header_window.data;
    if (start && file->primer >= start && file->primer < start + file->header_window.length) {
        const uint64_t room = file->header_window.length - static_cast<uint64_t>(file->primer - start);
        if (room < 8 || uint64_t{entries} * 18 > room - 8)
            return ZORVMXF_ERR_INVALID;
    }
    const zorvmxf_match_key_t* lut = ZR_KEY("ZORV Look 3D LUT Data");
    uint32_t found = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* ul = file->primer + 8 + 18 * i + 2;
        if (is_key(ul, lut))
            break;
        bool known = false;
        for (const zorvmxf_match_key_t* const* k = zorvmxf_known_key_list; *k && !known; ++k)
            known = zorvmxf_check_key(ul, *k) == 0;
        if (known)
            continue;
        if (found >= capacity) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: Max count for unknown ULs too small %u", fn, capacity);
            *count = found;
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memcpy(uls[found++], ul, 16);
    }
    *count = found;
    return 0;
}

int32_t zorvmxf_recovery_truncate_clip(zorvmxf_file_t* file, uint64_t frame_count) {
    static const char* const fn = "zorvmxf_recovery_truncate_clip";
    zorvmxf_read_state* rs = nullptr;
    ZORVMXF_TRY(zr_reading(file, true, fn, rs));
    if (rs->recovery_needed) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file has not been recovered", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    if (frame_count > rs->duration) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: frame_count %llu > duration %llu", fn,
                    static_cast<unsigned long long>(frame_count),
                    static_cast<unsigned long long>(rs->duration));
        return ZORVMXF_ERR_RANGE;
    }
    // What an in-place truncation to fewer frames should leave behind in the file is not settled; nothing
    // truncates a damaged file in place, so only the recovered count is accepted.
    if (frame_count < rs->duration) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: truncation to %llu of %llu frames is not supported", fn,
                    static_cast<unsigned long long>(frame_count),
                    static_cast<unsigned long long>(rs->duration));
        return ZORVMXF_ERR_RANGE;
    }
    if ((file->flags & zorvmxf_flags::index_entry_array) && rs->segment_duration == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no segment duration set!", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // The packages of the last partition keep their entries and their partition, also when they fill a whole
    // segment: dropping that partition would let the finalisation write over them. The finalisation writes
    // their index partition behind the last package.
    rs->duration = frame_count;
    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: new count %llu offset %llu", fn,
                static_cast<unsigned long long>(frame_count),
                static_cast<unsigned long long>(rs->recovery_write_offset));
    return 0;
}

int32_t zorvmxf_recover_finalize_clip(zorvmxf_file_t* file, uint64_t* file_size_out) {
    static const char* const fn = "zorvmxf_recover_finalize_clip";
    if (!file) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_read_state* rs = file->read_state;
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!zorvmxf_is_write_file(file)) {
        if (rs->recovery_needed || rs->recovery_write_offset == 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: file has not been recovered", fn);
            return ZORVMXF_ERR_NOT_INITIALIZED;
        }
        // The footer and the last partitions are built from the header partition read at opening; only the
        // clip writer's triad layout, without run-in, is finished this way.
        if (rs->layout != 5 || rs->header_position != 0 || (file->flags & zorvmxf_flags::footer_metadata)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: in-place finalisation handles triad files only", fn);
            return ZORVMXF_ERR_NOT_IMPLEMENTED;
        }
        if (!file->callbacks.write) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no write callback set", fn);
            return ZORVMXF_ERR_NOT_INITIALIZED;
        }
        ZORVMXF_TRY(zorvmxf_recovered_write_state(file, header_kag(file)));
    }
    return zorvmxf_recovered_write_finalize(file, zr_io_alignment(file), file_size_out);
}
