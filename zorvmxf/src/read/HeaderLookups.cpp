// Look-ups in the header-metadata window of an open file: primer pack and local tags, local-set items,
// sets by Instance UID and by generation, identification sets, the metadata variant and re-tagging.
// Every walk stays inside the window: counts and lengths read from the file are checked before use.
#include "Klv.h"

#include <cinttypes>
#include <cstddef>
#include <cstring>

namespace {

// The limit counts bytes, as copy_utf16 compares it with an item's value length: 256 bytes are 128
// UTF-16 code units.
constexpr uint32_t kUtf16Limit = 256;

// Both sides are masked before the comparison, so a zero mask byte accepts any value at its
// position, whatever the record's own label holds there.
bool masked_match(const uint8_t* ul, const zorvmxf_match_key_t* r) {
    // Every label starts with the same registry bytes: a primer scan rejects the others by their last ones.
    for (int i = 15; i >= 0; --i) {
        if ((ul[i] & r->mask[i]) != (r->ul[i] & r->mask[i]))
            return false;
    }
    return true;
}

// Bytes from p to the end of the file's header-metadata window, or 0 when p lies outside it.
uint64_t window_room(const zorvmxf_file_t* file, const uint8_t* p) {
    const uint8_t* start = file->header_window.data;
    // A pointer exactly at the window's end passes this test and still yields 0 below. Callers
    // that need a batch header therefore reject it with the same room < 8 test that catches
    // pointers outside the window.
    if (start == nullptr || p < start || p > start + file->header_window.length)
        return 0;
    return file->header_window.length - static_cast<uint64_t>(p - start);
}

// Entry count of the file's primer pack after checking its entry size (18 bytes). A primer read from the
// file lies in the header-metadata window and its entries must lie there too; a primer pack the writer
// built in its own header buffer is the library's own and taken as it stands.
int32_t primer_entries(const zorvmxf_file_t* file, const char* fn, uint32_t* count) {
    // A batch starts with a 4-byte count and a 4-byte element size, and the entries follow from
    // offset 8. The 18 bytes of a primer entry are a 2-byte tag and its 16-byte label.
    const uint32_t size = zorvmxf_be32(file->primer + 4);
    if (size != 18) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s detected wrong primer pack element length %lu", fn,
                    static_cast<unsigned long>(size));
        return ZORVMXF_ERR_INVALID;
    }
    const uint32_t n = zorvmxf_be32(file->primer);
    const uint8_t* start = file->header_window.data;
    const bool in_window =
        start != nullptr && file->primer >= start && file->primer < start + file->header_window.length;
    if (in_window) {
        const uint64_t room = window_room(file, file->primer);
        // The room < 8 test comes first so that room - 8 cannot wrap. The product is taken in 64
        // bits because a count read from the file could overflow 32. With 62 bytes of room, 3
        // entries need 54 and just fit, while 4 need 72 and are refused.
        if (room < 8 || uint64_t{n} * 18 > room - 8)
            return ZORVMXF_ERR_INVALID;
    }
    *count = n;
    return ZORVMXF_OK;
}

// The length field and value of the item at p (tag already read); checks both fit in avail bytes.
int32_t item_value(const uint8_t* p, uint64_t avail, uint32_t length_size, zorvmxf_byte_range_t* value,
                   uint32_t* field_size) {
    // The tag is skipped without being looked at, but its two bytes must exist before the
    // remaining room can be worked out.
    if (avail < 2)
        return ZORVMXF_ERR_INVALID;
    const uint8_t* f = p + 2;
    const uint64_t left = avail - 2;
    uint64_t len = 0;
    uint32_t fs = length_size;
    if (length_size > 8)
        return ZORVMXF_ERR_RANGE;
    // A length_size of 0 means that the item has a BER length, whose own first byte tells how wide
    // it is. Values 1 to 8 mean a plain big-endian field of that many bytes.
    if (length_size == 0) {
        if (left < 1)
            return ZORVMXF_ERR_INVALID;
        const uint8_t b = f[0];
        // In the BER short form a first byte below 0x80 is the length itself.
        if (b < 0x80) {
            len = b;
            fs = 1;
        } else {
            // 0x80 gives no length at all, and from 0x88 on the length would take eight or more
            // bytes. Both are refused, so a long form has one to seven length bytes.
            if (b == 0x80 || b >= 0x88)
                return ZORVMXF_ERR_INVALID;
            // The field counts its lead byte as well: 0x83 gives a field of 4 bytes, and 83 00 01
            // 00 means a value of 256 bytes.
            fs = b - 0x80u + 1;
            if (left < fs)
                return ZORVMXF_ERR_INVALID;
            len = zorvmxf_be_n(f + 1, fs - 1);
        }
    } else {
        if (left < fs)
            return ZORVMXF_ERR_INVALID;
        len = zorvmxf_be_n(f, fs);
    }
    // The length is compared with what is left after the field instead of being added to it. An
    // 8-byte length close to the 64-bit maximum would wrap in a sum and look small; left - fs
    // cannot wrap, as left >= fs was checked in each branch.
    if (len > left - fs)
        return ZORVMXF_ERR_INVALID;
    // The value is a view into the caller's buffer, not a copy, and is only filled once every
    // check has passed. After an error it still holds what the caller put there.
    value->data = const_cast<uint8_t*>(f + fs);
    value->length = len;
    if (field_size != nullptr)
        *field_size = fs;
    return ZORVMXF_OK;
}

// Item length coding of the set whose value starts at value (key and BER length in front of it).
int32_t set_length_size(const uint8_t* key, uint32_t* ls) {
    return zorvmxf_local_set_length_length_from_ul(key, ls);
}

// Value of the item with the record's tag inside a set's value; ZORVMXF_ERR_NOT_FOUND when the set has no
// such item.
int32_t set_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t& set, const zorvmxf_match_key_t* record,
                 uint32_t ls, zorvmxf_byte_range_t* value) {
    // The look-up writes the width it found back through this pointer when it is given 0. The
    // local copy takes that write, so the caller's ls stays valid for the next item of the same
    // set.
    uint32_t size = ls;
    return zorvmxf_find_local_tag_via_key(file, value, &set, record, &size, 1);
}

// Identifications batch: its count, after checking the element size and that the entries are there.
int32_t identification_count(zorvmxf_file_t* file, const char* fn, uint32_t* count) {
    if (file->header_window.data == nullptr || file->identifications == nullptr)
        return ZORVMXF_ERR_NOT_INITIALIZED;
    // window_room answers 0 for a pointer outside the window, so the test below refuses a stray
    // batch pointer as well as a cut header, before the size and count are read.
    const uint64_t room = window_room(file, file->identifications);
    if (room < 8)
        return ZORVMXF_ERR_INVALID;
    const uint32_t size = zorvmxf_be32(file->identifications + 4);
    if (size != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s detected wrong identification length %lu", fn,
                    static_cast<unsigned long>(size));
        return ZORVMXF_ERR_INVALID;
    }
    const uint32_t n = zorvmxf_be32(file->identifications);
    // With 40 bytes of room, 2 identifications take the 32 bytes after the header and fit; a count
    // of 3 is refused. Callers may then index the entries up to the count without further checks.
    if (uint64_t{n} * 16 > room - 8)
        return ZORVMXF_ERR_INVALID;
    *count = n;
    return ZORVMXF_OK;
}

// Resolve the tag of a record through the primer pack (2 bytes, big-endian in memory).
int32_t resolve_tag(zorvmxf_file_t* file, const zorvmxf_match_key_t* record, uint8_t tag[2]) {
    const uint8_t* t = nullptr;
    // Success does not prove that the primer pack lists the label: zorvmxf_get_local_tag falls
    // back to the record's own tag when it finds no entry.
    ZORVMXF_TRY(zorvmxf_get_local_tag(file, &t, record, 1));
    tag[0] = t[0];
    tag[1] = t[1];
    return ZORVMXF_OK;
}

int32_t copy_utf16(const zorvmxf_byte_range_t& v, zorvmxf_utf16_string_t* out, const char* fn,
                   const char* what) {
    // The check has to precede the copy, which takes its size from the file's value length. A
    // string that is too long is an error and is not truncated.
    if (v.length > kUtf16Limit) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s length %lu exceeds limit %lu", fn, what,
                    static_cast<unsigned long>(v.length), static_cast<unsigned long>(kUtf16Limit));
        return ZORVMXF_ERR_INVALID;
    }
    // Through bytes: the string may sit unaligned inside a packed record.
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    // The whole text is cleared first, so a shorter string leaves no tail of an earlier one behind
    // it.
    std::memset(bytes + offsetof(zorvmxf_utf16_string_t, text), 0, sizeof out->text);
    std::memcpy(bytes + offsetof(zorvmxf_utf16_string_t, text), v.data, v.length);
    // The stored length is in bytes, not characters. The limit check above makes the narrowing to
    // 32 bits lossless.
    const auto length = static_cast<uint32_t>(v.length);
    std::memcpy(bytes + offsetof(zorvmxf_utf16_string_t, length), &length, sizeof length);
    return ZORVMXF_OK;
}

// Reads up to five big-endian 16-bit numbers, hence the limit of 10 bytes. A shorter value fills
// only the leading numbers and leaves the others as the caller had them.
int32_t read_version(const zorvmxf_byte_range_t& v, uint16_t out[5], const char* fn, const char* what) {
    if (v.length > 10) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s length %lu exceeds limit %lu", fn, what,
                    static_cast<unsigned long>(v.length), 10ul);
        return ZORVMXF_ERR_INVALID;
    }
    // Testing i + 1 keeps the second byte of each pair inside the value, so an odd last byte is
    // ignored: 5 bytes give two numbers, 6 give three.
    for (uint64_t i = 0; i + 1 < v.length; i += 2)
        out[i / 2] = zorvmxf_be16(v.data + i);
    return ZORVMXF_OK;
}

// Fills one identification record from an identification set's value.
int32_t read_identification(zorvmxf_file_t* file, const zorvmxf_byte_range_t& set,
                            zorvmxf_identification_t* rec) {
    // Messages carry the name of the exported function that calls this helper, so the log shows
    // the entry point.
    static const char* fn = "zorvmxf_read_identification_set_list";
    zorvmxf_byte_range_t v{};
    // The instance UID and the generation UID below are mandatory: a missing one, or one that is
    // not exactly 16 bytes long, fails the whole record. The items are read with 2-byte length
    // fields throughout.
    int32_t r = set_item(file, set, &zorvmxf_key_instance_uid, 2, &v);
    if (r != 0 || v.length != 16) {
        // The item was found but has the wrong size, so the success code is turned into an error
        // before it is logged and returned.
        if (r == 0)
            r = ZORVMXF_ERR_INVALID;
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding instance uid: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    std::memcpy(rec->instance_uid, v.data, 16);
    r = set_item(file, set, &zorvmxf_key_this_generation_uid, 2, &v);
    if (r != 0 || v.length != 16) {
        if (r == 0)
            r = ZORVMXF_ERR_INVALID;
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding generation uid: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    std::memcpy(rec->this_generation_uid, v.data, 16);
    // From here on the items are optional. One that cannot be found leaves its field untouched, so
    // a caller who wants defaults must clear the record beforehand; one that is found but too long
    // still fails the record.
    if (set_item(file, set, &zorvmxf_key_company_name, 2, &v) == 0) {
        ZORVMXF_TRY(copy_utf16(v, &rec->company_name, fn, "Company Name"));
    }
    if (set_item(file, set, &zorvmxf_key_application_name, 2, &v) == 0) {
        ZORVMXF_TRY(copy_utf16(v, &rec->product_name, fn, "Application Name"));
    }
    // The flag is cleared before the look-up, so a reused record does not keep claiming a version
    // that this set lacks. It is raised only after the numbers have been read.
    rec->product_version_present = 0;
    if (set_item(file, set, &zorvmxf_key_application_version_number, 2, &v) == 0) {
        ZORVMXF_TRY(read_version(v, rec->product_version, fn, "Application Version"));
        rec->product_version_present = 1;
    }
    if (set_item(file, set, &zorvmxf_key_application_version_string, 2, &v) == 0) {
        ZORVMXF_TRY(copy_utf16(v, &rec->version_string, fn, "Version String"));
    }
    if (set_item(file, set, &zorvmxf_key_product_uid, 2, &v) == 0) {
        if (v.length != 16) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: Product UID length %lu does not match expected size %lu", fn,
                        static_cast<unsigned long>(v.length), 16ul);
            return ZORVMXF_ERR_INVALID;
        }
        std::memcpy(rec->product_uid, v.data, 16);
    }
    if (set_item(file, set, &zorvmxf_key_modification_date, 2, &v) == 0) {
        // Only a longer value is refused, since it would overrun the 8-byte field. A shorter one
        // is copied as it is, and the remaining bytes of the field keep their old contents.
        if (v.length > 8) {
            zorvmxf_log(ZORVMXF_LOG_ERROR,
                        "%s: Modification Date length %lu does not match expected size %lu", fn,
                        static_cast<unsigned long>(v.length), 8ul);
            return ZORVMXF_ERR_INVALID;
        }
        std::memcpy(rec->modification_date, v.data, v.length);
    }
    rec->toolkit_version_present = 0;
    if (set_item(file, set, &zorvmxf_key_toolkit_version, 2, &v) == 0) {
        ZORVMXF_TRY(read_version(v, rec->toolkit_version, fn, "Toolkit Version"));
        rec->toolkit_version_present = 1;
    }
    return ZORVMXF_OK;
}

// Shared walk of the generation and instance searches: every set of the record's kind in the range is
// handed to match(), which answers 1 (take it), 0 (go on) or ZORVMXF_ERR_NOT_FOUND (no such item: remember as
// fallback).
template <typename Match>
int32_t walk_sets(zorvmxf_file_t* file, const char* fn, zorvmxf_byte_range_t* value_out, uint32_t* ls_out,
                  const zorvmxf_byte_range_t* range, const zorvmxf_match_key_t* record, Match match) {
    // The walk moves this copy forward, so the caller's range stays unchanged and can be used for
    // another search.
    zorvmxf_byte_range_t r = *range;
    zorvmxf_byte_range_t fallback{};
    uint32_t fallback_ber = 0;
    bool have_fallback = false;
    for (;;) {
        zorvmxf_byte_range_t value{};
        uint32_t ber = 0;
        const int32_t res = zorvmxf_find_section_with_len(file, &value, &ber, &r, record);
        // Running out of sets is the normal end of the walk, and the choice between the fallback
        // and a not-found result is made after the loop.
        if (res == ZORVMXF_ERR_NOT_FOUND)
            break;
        // The claimed length is only logged; its bytes may lie past the end of a cut set key.
        if (res == ZORVMXF_ERR_INVALID && r.length > 16 &&
            ((r.data[16] & 0x80) == 0 || r.length - 17 >= (r.data[16] & 0x7fu))) {
            uint64_t claimed = 0;
            uint32_t s = 0;
            if (zorvmxf_parse_length(r.data + 16, &claimed, &s) == 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: length error, %llu > %llu", fn,
                            static_cast<unsigned long long>(claimed),
                            static_cast<unsigned long long>(r.length - 16 - s));
            }
        }
        // Any other failure ends the search at once, even if a fallback set has already been seen.
        if (res != 0)
            return res;
        // The value is preceded by its ber length bytes and the 16-byte key, so stepping back over
        // both gives the key, which decides how the set's items code their lengths.
        const uint8_t* key = value.data - ber - 16;
        uint32_t ls = 0;
        if (set_length_size(key, &ls) != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: invalid length coding", fn);
            return ZORVMXF_ERR_INVALID;
        }
        const int32_t m = match(value, ls);
        if (m == 1) {
            *value_out = value;
            *ls_out = ber;
            return ZORVMXF_OK;
        }
        // A set without the item must not stop the walk, so this code is told apart from real
        // errors. Each such set replaces the one before it, which makes the last one the fallback.
        if (m == ZORVMXF_ERR_NOT_FOUND) {
            fallback = value;
            fallback_ber = ber;
            have_fallback = true;
        } else if (m < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parse error within section", fn);
            return m;
        }
        r.data = value.data + value.length;
        // This relies on r standing at the key of the set just found. From there the set covers
        // key, length field and value: with ber 4 and a value of 100 bytes, r shrinks by 120. The
        // pointer and the length must move together, or the next search would leave the window.
        r.length -= 16 + ber + value.length;
    }
    // Without an exact match the last set lacking the item is returned with ZORVMXF_OK. Success
    // therefore does not prove that the returned set carries the wanted UID. ls_out gets the width
    // of the set's own length field, not that of its items.
    if (!have_fallback)
        return ZORVMXF_ERR_NOT_FOUND;
    *value_out = fallback;
    *ls_out = fallback_ber;
    return ZORVMXF_OK;
}

} // namespace

extern "C" {

int32_t zorvmxf_find_primer_pack(zorvmxf_file_t* file) {
    static const char* fn = "zorvmxf_find_primer_pack";
    if (file == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The search gets a copy because it takes the range by address; the file's window itself must
    // keep its start and length for later look-ups.
    zorvmxf_byte_range_t range = file->header_window;
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    int32_t r = zorvmxf_find_section_with_len(file, &value, &ber, &range, &zorvmxf_key_primer_pack);
    // The batch check runs only on a section that was really found, and turns a malformed batch
    // into the same kind of failure as a bad section.
    if (r == 0 && zorvmxf_batch_check(value.data, value.length, 0, nullptr) != 0)
        r = ZORVMXF_ERR_INVALID;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: primer pack error", fn);
        return r;
    }
    // The primer stays in the header window and is not copied, so the pointer is valid only as
    // long as the window's memory. After a failure file->primer keeps its earlier value.
    file->primer = value.data;
    return ZORVMXF_OK;
}

int32_t zorvmxf_get_local_tag(zorvmxf_file_t* file, const uint8_t** tag_out,
                              const zorvmxf_match_key_t* record, int32_t use_primer) {
    static const char* fn = "zorvmxf_get_local_tag";
    if (file == nullptr || tag_out == nullptr || record == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *tag_out = record->local_tag;
    // Without a primer pack, or when the caller does not want it, the tag stored in the record is
    // the answer.
    if (use_primer == 0 || file->primer == nullptr)
        return ZORVMXF_OK;
    uint32_t count = 0;
    // If the primer is malformed the error goes to the caller, although *tag_out already points to
    // the record's own tag.
    ZORVMXF_TRY(primer_entries(file, fn, &count));
    const uint8_t* e = file->primer + 8;
    for (uint32_t i = 0; i < count; ++i, e += 18) {
        // The label sits behind the 2-byte tag, hence e + 2. The first matching entry wins, and
        // *tag_out then points into the primer pack. No match is not an error: the record's own
        // tag stays in place.
        if (masked_match(e + 2, record)) {
            *tag_out = e;
            break;
        }
    }
    return ZORVMXF_OK;
}

// The reverse of zorvmxf_get_local_tag: from a tag to its label. It is given no buffer length and
// cannot check the count against one, so the caller must pass a primer pack whose entries are
// known to be present.
int32_t zorvmxf_find_tag_in_primerpack(const uint8_t** ul_out, const uint8_t* tag, const uint8_t* primer) {
    if (ul_out == nullptr || tag == nullptr || primer == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_find_tag_in_primerpack");
        return ZORVMXF_ERR_PARAM;
    }
    const uint32_t count = zorvmxf_be32(primer);
    const uint32_t size = zorvmxf_be32(primer + 4);
    if (count == 0)
        return ZORVMXF_ERR_NOT_FOUND;
    // An entry must hold its tag and a whole label.
    if (size < 18)
        return ZORVMXF_ERR_INVALID;
    // The step is the size from the pack itself, so longer entries work too: with a size of 20 the
    // two bytes after each label are skipped.
    const uint8_t* e = primer + 8;
    for (uint32_t i = 0; i < count; ++i, e += size) {
        if (e[0] == tag[0] && e[1] == tag[1]) {
            *ul_out = e + 2;
            return ZORVMXF_OK;
        }
    }
    return ZORVMXF_ERR_NOT_FOUND;
}

int32_t zorvmxf_find_local_tag(zorvmxf_file_t* file, uint8_t** item_out, const zorvmxf_byte_range_t* range,
                               const uint8_t* tag, uint32_t length_size) {
    static const char* fn = "zorvmxf_find_local_tag";
    if (item_out == nullptr || range == nullptr || tag == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    (void)file;
    const uint8_t* p = range->data;
    // A range without data is treated as empty and gives the not-found result instead of an error.
    uint64_t left = p == nullptr ? 0 : range->length;
    if (left == 0)
        return ZORVMXF_ERR_NOT_FOUND;
    for (;;) {
        // At least one item must follow here, as an exact end is caught at the bottom of the loop.
        // A single stray byte therefore means a damaged set, not a missing tag.
        if (left < 2)
            return ZORVMXF_ERR_INVALID;
        // The match is reported before the item's length has been looked at. Callers must still
        // pass the item through item_value before they touch its value.
        if (p[0] == tag[0] && p[1] == tag[1]) {
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: found tag %02x %02x", fn, tag[0], tag[1]);
            *item_out = const_cast<uint8_t*>(p);
            return ZORVMXF_OK;
        }
        if (length_size > 8)
            return ZORVMXF_ERR_RANGE;
        zorvmxf_byte_range_t v{};
        uint32_t fs = 0;
        const int32_t r = item_value(p, left, length_size, &v, &fs);
        if (r != 0) {
            // Report the claimed length whenever its field lies inside the range.
            uint64_t claimed = 0;
            uint32_t s = length_size;
            uint64_t field = length_size;
            // For BER lengths the width of the field is worked out from its first byte, with 1 for
            // the short form and for unusable lead bytes. Only then can the next test tell whether
            // the whole field lies inside the range and may be parsed for the message.
            if (field == 0)
                field = left > 2 && p[2] > 0x80 && p[2] < 0x88 ? p[2] - 0x80u + 1 : 1;
            if (left >= 2 + field && zorvmxf_parse_length(p + 2, &claimed, &s) == 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: found invalid local tag length %llu, remaining %llu", fn,
                            static_cast<unsigned long long>(claimed), static_cast<unsigned long long>(left));
            }
            return ZORVMXF_ERR_INVALID;
        }
        // item_value has made sure that the item fits, so item is at most left and the subtraction
        // below cannot wrap. With 2-byte lengths a 16-byte UID makes an item of 20 bytes. An item
        // is never empty, so the loop always advances.
        const uint64_t item = 2 + fs + v.length;
        if (item == left)
            return ZORVMXF_ERR_NOT_FOUND;
        p += item;
        left -= item;
    }
}

int32_t zorvmxf_find_local_tag_via_key(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                       const zorvmxf_byte_range_t* range, const zorvmxf_match_key_t* record,
                                       uint32_t* length_size, int32_t use_primer) {
    if (file == nullptr || value_out == nullptr || range == nullptr || record == nullptr ||
        length_size == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_find_local_tag_via_key");
        return ZORVMXF_ERR_PARAM;
    }
    const uint8_t* tag = nullptr;
    ZORVMXF_TRY(zorvmxf_get_local_tag(file, &tag, record, use_primer));
    uint8_t* item = nullptr;
    ZORVMXF_TRY(zorvmxf_find_local_tag(file, &item, range, tag, *length_size));
    // The item lies inside range, so this is the room from its tag to the range's end, the bound
    // item_value needs to check the length that the tag search left unchecked.
    const uint64_t left = range->length - static_cast<uint64_t>(item - range->data);
    uint32_t fs = 0;
    ZORVMXF_TRY(item_value(item, left, *length_size, value_out, &fs));
    // The width of this item's BER field replaces the 0. A caller that reuses the variable must
    // set it back to 0 first, or the next look-up would read a fixed-width field.
    if (*length_size == 0)
        *length_size = fs;
    return ZORVMXF_OK;
}

int32_t zorvmxf_read_local_tag_bin_via_key(zorvmxf_file_t* file, void* dst, uint64_t* length_out,
                                           uint64_t capacity, const zorvmxf_byte_range_t* range,
                                           const zorvmxf_match_key_t* record, uint32_t* length_size,
                                           int32_t use_primer) {
    if (file == nullptr || dst == nullptr || length_out == nullptr || range == nullptr || record == nullptr ||
        length_size == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_read_local_tag_bin_via_key");
        return ZORVMXF_ERR_PARAM;
    }
    // The width is checked up front, since zorvmxf_find_local_tag tests it only after comparing
    // the first tag.
    if (*length_size > 8)
        return ZORVMXF_ERR_RANGE;
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(zorvmxf_find_local_tag_via_key(file, &v, range, record, length_size, use_primer));
    // A value that does not fit is refused whole: neither dst nor length_out is written. A
    // length_size passed in as 0 has already been replaced by then.
    if (v.length > capacity)
        return ZORVMXF_ERR_NO_SPACE;
    std::memcpy(dst, v.data, v.length);
    *length_out = v.length;
    return ZORVMXF_OK;
}

int32_t zorvmxf_read_local_tag_utf16_string_via_key(zorvmxf_file_t* file, zorvmxf_utf16_string_t* string_out,
                                                    const zorvmxf_byte_range_t* range,
                                                    const zorvmxf_match_key_t* record, uint32_t* length_size,
                                                    int32_t use_primer) {
    if (string_out == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_read_local_tag_utf16_string_via_key");
        return ZORVMXF_ERR_PARAM;
    }
    // Through bytes: the string may sit unaligned inside a packed record.
    auto* bytes = reinterpret_cast<uint8_t*>(string_out);
    uint64_t n = 0;
    // The text's size is passed as the capacity, so a longer string gives ZORVMXF_ERR_NO_SPACE.
    // Unlike copy_utf16, this does not clear the text behind a shorter string, so readers must go
    // by the length.
    const int32_t r =
        zorvmxf_read_local_tag_bin_via_key(file, bytes + offsetof(zorvmxf_utf16_string_t, text), &n,
                                           sizeof string_out->text, range, record, length_size, use_primer);
    // The length is stored in bytes, and only after a successful read, so a failed call leaves
    // both text and length as they were.
    if (r == 0) {
        const auto length = static_cast<uint32_t>(n);
        std::memcpy(bytes + offsetof(zorvmxf_utf16_string_t, length), &length, sizeof length);
    }
    return r;
}

int32_t zorvmxf_find_set_by_instance_uid(zorvmxf_file_t* file, const uint8_t* uid, uint8_t** key_out,
                                         const zorvmxf_match_key_t* record, zorvmxf_byte_range_t* value_out) {
    static const char* fn = "zorvmxf_find_set_by_instance_uid";
    if (file == nullptr || uid == nullptr || value_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Without a record the search covers any set with 2-byte local tags, for callers that know the
    // UID but not the kind of set.
    if (record == nullptr)
        record = &zorvmxf_key_any_set_using_a_2_byte_local_tag;
    uint8_t tag[2];
    // The tag is resolved once before the walk, which saves a scan of the primer pack for every
    // set.
    int32_t r = resolve_tag(file, &zorvmxf_key_instance_uid, tag);
    if (r != 0)
        return r;
    zorvmxf_byte_range_t range = file->header_window;
    for (;;) {
        zorvmxf_byte_range_t value{};
        uint32_t ber = 0;
        r = zorvmxf_find_section_with_len(file, &value, &ber, &range, record);
        // The end of the window arrives here as an error of the section search too, so this is how
        // the loop ends when no set has the UID.
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: desired section not found", fn);
            return r;
        }
        uint8_t* key = value.data - ber - 16;
        uint32_t ls = 0;
        if (set_length_size(key, &ls) != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: invalid length coding", fn);
            return ZORVMXF_ERR_INVALID;
        }
        uint8_t* item = nullptr;
        zorvmxf_byte_range_t id{};
        // The order of the tests matters: item is set only when the tag was found, and id only
        // when the length fits. A set that fails one of them is logged and passed over, so one bad
        // set does not hide a good one behind it.
        if (zorvmxf_find_local_tag(file, &item, &value, tag, ls) != 0 ||
            item_value(item, value.length - static_cast<uint64_t>(item - value.data), ls, &id, nullptr) !=
                0 ||
            id.length < 16) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no instance UID in set", fn);
        } else if (std::memcmp(id.data, uid, 16) == 0) {
            *value_out = value;
            if (key_out != nullptr)
                *key_out = key;
            return ZORVMXF_OK;
        }
        range.data = value.data + value.length;
        range.length -= 16 + ber + value.length;
    }
}

int32_t zorvmxf_find_section_of_generation_with_len(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                                    uint32_t* length_size_out,
                                                    const zorvmxf_byte_range_t* range,
                                                    const zorvmxf_match_key_t* record,
                                                    const uint8_t* generation_uid) {
    static const char* fn = "zorvmxf_find_section_of_generation_with_len";
    if (file == nullptr || value_out == nullptr || length_size_out == nullptr || range == nullptr ||
        record == nullptr || generation_uid == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The search returns the first set of this generation. If there is none, walk_sets may hand
    // back a set that carries no generation UID at all.
    return walk_sets(file, fn, value_out, length_size_out, range, record,
                     [&](const zorvmxf_byte_range_t& set, uint32_t ls) -> int32_t {
                         zorvmxf_byte_range_t v{};
                         // A missing item leaves the lambda here with ZORVMXF_ERR_NOT_FOUND, which
                         // walk_sets takes as its sign to remember the set as the fallback.
                         ZORVMXF_TRY(set_item(file, set, &zorvmxf_key_generation_uid, ls, &v));
                         return v.length >= 16 && std::memcmp(v.data, generation_uid, 16) == 0 ? 1 : 0;
                     });
}

int32_t zorvmxf_find_generation_uid_by_index(zorvmxf_file_t* file, const uint8_t** uid_out,
                                             zorvmxf_byte_range_t* set_out, int64_t index) {
    static const char* fn = "zorvmxf_find_generation_uid_by_index";
    if (file == nullptr || uid_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint32_t count = 0;
    int32_t r = identification_count(file, fn, &count);
    if (r != 0)
        return r;
    // Any negative index asks for the last identification. With an empty batch it stays at -1 and
    // is caught by the range check that follows.
    if (index < 0)
        index = static_cast<int64_t>(count) - 1;
    if (index < 0 || index >= static_cast<int64_t>(count)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s index requested %ld, count %lu", fn, static_cast<long>(index),
                    static_cast<unsigned long>(count));
        return ZORVMXF_ERR_RANGE;
    }
    // The index counts the entries of the identifications batch, not the sets as they lie in the
    // window. Entry 2 starts at 8 + 32 = 40; its 16 bytes are the instance UID that the walk below
    // looks for.
    const uint8_t* wanted = file->identifications + 8 + 16 * index;
    uint8_t tag[2];
    if ((r = resolve_tag(file, &zorvmxf_key_instance_uid, tag)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error getting instance uid local tag", fn);
        return r;
    }
    zorvmxf_byte_range_t range = file->header_window;
    for (;;) {
        zorvmxf_byte_range_t set{};
        uint32_t ber = 0;
        r = zorvmxf_find_section_with_len(file, &set, &ber, &range, &zorvmxf_key_identification_set);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: identification set error", fn);
            return r;
        }
        zorvmxf_byte_range_t id{};
        if (set_item(file, set, &zorvmxf_key_instance_uid, 2, &id) != 0 || id.length < 16) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no instance UID in identification set", fn);
        } else if (std::memcmp(id.data, wanted, 16) == 0) {
            zorvmxf_byte_range_t gen{};
            r = set_item(file, set, &zorvmxf_key_this_generation_uid, 2, &gen);
            if (r != 0 || gen.length < 16) {
                zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no this generation uid in identification set", fn);
                // Once the right identification set is found, a missing or short generation UID is
                // final: the walk does not go on to look for another set with the same instance
                // UID.
                return r != 0 ? r : ZORVMXF_ERR_INVALID;
            }
            *uid_out = gen.data;
            if (set_out != nullptr)
                *set_out = set;
            return ZORVMXF_OK;
        }
        range.data = set.data + set.length;
        range.length -= 16 + ber + set.length;
    }
}

int32_t zorvmxf_find_section_of_active_generation_with_len(zorvmxf_file_t* file,
                                                           zorvmxf_byte_range_t* value_out,
                                                           uint32_t* length_size_out,
                                                           const zorvmxf_byte_range_t* range,
                                                           const zorvmxf_match_key_t* record) {
    if (file == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_find_section_of_active_generation_with_len");
        return ZORVMXF_ERR_PARAM;
    }
    const uint8_t* uid = nullptr;
    // A negative active_generation selects the last identification. The UID points into the header
    // window, so it can be handed straight on to the search.
    ZORVMXF_TRY(zorvmxf_find_generation_uid_by_index(file, &uid, nullptr, file->active_generation));
    return zorvmxf_find_section_of_generation_with_len(file, value_out, length_size_out, range, record, uid);
}

int32_t zorvmxf_find_section_of_instance_with_len(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                                  uint32_t* length_size_out,
                                                  const zorvmxf_byte_range_t* range,
                                                  const zorvmxf_match_key_t* record, uint32_t count,
                                                  const uint8_t* uids) {
    static const char* fn = "zorvmxf_find_section_of_instance_with_len";
    // A null list is accepted when count is 0. Nothing can match then, and only a set without an
    // instance UID can still be returned, as the fallback of walk_sets.
    if (file == nullptr || value_out == nullptr || length_size_out == nullptr || range == nullptr ||
        record == nullptr || (uids == nullptr && count != 0)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    return walk_sets(file, fn, value_out, length_size_out, range, record,
                     [&](const zorvmxf_byte_range_t& set, uint32_t ls) -> int32_t {
                         zorvmxf_byte_range_t v{};
                         ZORVMXF_TRY(set_item(file, set, &zorvmxf_key_instance_uid, ls, &v));
                         // A UID that is too short counts as a mismatch, not as a missing item, so
                         // such a set does not become the fallback.
                         if (v.length < 16)
                             return 0;
                         for (uint32_t i = 0; i < count; ++i) {
                             // The UIDs lie back to back, 16 bytes each, and a set matching any
                             // one of them ends the walk. The order of the sets in the range
                             // decides which is returned, not the order of the list.
                             if (std::memcmp(v.data, uids + 16 * i, 16) == 0)
                                 return 1;
                         }
                         return 0;
                     });
}

int32_t zorvmxf_set_active_generation_index(zorvmxf_file_t* file, int32_t index) {
    static const char* fn = "zorvmxf_set_active_generation_index";
    if (file == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint32_t count = 0;
    ZORVMXF_TRY(identification_count(file, fn, &count));
    if (index >= 0 && static_cast<uint32_t>(index) >= count)
        return ZORVMXF_ERR_RANGE;
    // -1 is turned into a fixed index now: with 3 identifications it stores 2. Other negative
    // values are stored as they are, and zorvmxf_find_generation_uid_by_index takes them as the
    // last entry at the time of each look-up.
    file->active_generation = index == -1 ? static_cast<int32_t>(count) - 1 : index;
    return ZORVMXF_OK;
}

int32_t zorvmxf_find_dm_by_index(zorvmxf_file_t* file, const zorvmxf_byte_range_t* batch,
                                 zorvmxf_byte_range_t* value_out, uint8_t* ber_out, int64_t index) {
    static const char* fn = "zorvmxf_find_dm_by_index";
    if (file == nullptr || batch == nullptr || batch->data == nullptr || value_out == nullptr ||
        ber_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // The 8 header bytes must be there before the element size is read from offset 4.
    if (batch->length < 8)
        return ZORVMXF_ERR_INVALID;
    const uint32_t size = zorvmxf_be32(batch->data + 4);
    if (size != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s detected wrong metadata length %lu", fn,
                    static_cast<unsigned long>(size));
        return ZORVMXF_ERR_INVALID;
    }
    uint32_t count = 0;
    if (zorvmxf_batch_check(batch->data, batch->length, 16, &count) != 0)
        return ZORVMXF_ERR_INVALID;
    // As with the generations, a negative index means the last entry, and an empty batch ends in
    // the range error below.
    if (index < 0)
        index = static_cast<int64_t>(count) - 1;
    if (index < 0 || index >= static_cast<int64_t>(count)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s index requested %ld, count %lu", fn, static_cast<long>(index),
                    static_cast<unsigned long>(count));
        return ZORVMXF_ERR_RANGE;
    }
    const uint8_t* wanted = batch->data + 8 + 16 * index;
    const zorvmxf_match_key_t* dm = &zorvmxf_key_clip_descriptive_metadata;
    uint8_t tag[2];
    int32_t r = resolve_tag(file, &zorvmxf_key_instance_uid, tag);
    if (r != 0)
        return r;
    zorvmxf_byte_range_t range = file->header_window;
    for (;;) {
        zorvmxf_byte_range_t set{};
        uint32_t ber = 0;
        r = zorvmxf_find_section_with_len(file, &set, &ber, &range, dm);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: descriptive metadata section not found", fn);
            return r;
        }
        const uint8_t* key = set.data - ber - 16;
        // This key byte decides how the set's items are read: 0x13 selects BER lengths, passed on
        // as width 0, and anything else 2-byte lengths. The caller gets the same choice as 1 or 0
        // through ber_out and needs it to read the returned set.
        const bool ber_items = key[5] == 0x13;
        uint8_t* item = nullptr;
        if (zorvmxf_find_local_tag(file, &item, &set, tag, ber_items ? 0 : 2) != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: no instance UID in descriptive metadata", fn);
        } else {
            zorvmxf_byte_range_t id{};
            r = item_value(item, set.length - static_cast<uint64_t>(item - set.data), ber_items ? 0 : 2, &id,
                           nullptr);
            // A set without the UID item is passed over, but a UID item whose length runs past the
            // set ends the whole search.
            if (r != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: error parsing tag length: %ld (%s)", fn,
                            static_cast<long>(r), zorvmxf_strerror(r));
                return ZORVMXF_ERR_INVALID;
            }
            if (id.length >= 16 && std::memcmp(id.data, wanted, 16) == 0) {
                *value_out = set;
                *ber_out = ber_items ? 1 : 0;
                return ZORVMXF_OK;
            }
        }
        range.data = set.data + set.length;
        range.length -= 16 + ber + set.length;
    }
}

// The records are filled in the order of the sets in the window, and there must be room for as
// many as the identifications batch counts, because no capacity is passed in.
int32_t zorvmxf_read_identification_set_list(zorvmxf_file_t* file, zorvmxf_identification_t* records) {
    static const char* fn = "zorvmxf_read_identification_set_list";
    if (file == nullptr || records == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint32_t count = 0;
    int32_t r = identification_count(file, fn, &count);
    if (r != 0)
        return r;
    if (count == 0 || file->header_window.length == 0)
        return ZORVMXF_OK;
    zorvmxf_byte_range_t range = file->header_window;
    for (uint32_t i = 0; i < count; ++i) {
        zorvmxf_byte_range_t set{};
        uint32_t ber = 0;
        r = zorvmxf_find_section_with_len(file, &set, &ber, &range, &zorvmxf_key_identification_set);
        // The window may hold fewer sets than the batch counts. That is still a success, the
        // remaining records stay untouched, and the return value does not tell how many were
        // filled.
        if (r == ZORVMXF_ERR_NOT_FOUND)
            return ZORVMXF_OK; // end of the window
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: identification set error", fn);
            return r;
        }
        // A set that cannot be read stops the list with its error, while the records before it
        // stay filled.
        ZORVMXF_TRY(read_identification(file, set, &records[i]));
        range.data = set.data + set.length;
        range.length -= 16 + ber + set.length;
    }
    return ZORVMXF_OK;
}

int32_t zorvmxf_identifications_get(zorvmxf_file_t* file, zorvmxf_identification_t* records) {
    return zorvmxf_read_identification_set_list(file, records);
}

int32_t zorvmxf_identification_list_get(zorvmxf_file_t* file, void* ignored,
                                        zorvmxf_identification_list_t* list_out) {
    static const char* fn = "zorvmxf_identification_list_get";
    (void)ignored;
    if (file == nullptr || list_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: depracted, use zorvmxf_identifications_get() instead.", fn);
    uint32_t count = 0;
    ZORVMXF_TRY(identification_count(file, fn, &count));
    // The list has a fixed number of records and the reader takes no capacity, so the count must
    // be checked before anything is written.
    if (count > 10) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: too many identification sets in MXF clip to fit in the given structure.", fn);
        return ZORVMXF_ERR_NO_SPACE;
    }
    // Clearing the list gives optional items that a set lacks a value of zero, and likewise whole
    // records for which the window holds no set.
    std::memset(list_out, 0, sizeof *list_out);
    int32_t r = zorvmxf_read_identification_set_list(file, list_out->identification);
    // The count is set only on success. After an error it stays 0, even though some records may
    // already be filled.
    if (r == 0)
        list_out->count = count;
    return r;
}

int32_t zorvmxf_identification_set_get(zorvmxf_file_t* file, uint32_t index,
                                       zorvmxf_identification_t** record_out) {
    static const char* fn = "zorvmxf_identification_set_get";
    if (file == nullptr || record_out == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: depracted, use zorvmxf_identifications_get() instead.", fn);
    // The first successful call reads all identifications into the file's cache, and later calls
    // are served from there without walking the window again.
    if (file->identification_cache_filled == 0) {
        uint32_t count = 0;
        ZORVMXF_TRY(identification_count(file, fn, &count));
        if (count > 10) {
            zorvmxf_log(ZORVMXF_LOG_ERROR,
                        "%s: too many identification sets in MXF clip to fit in the given structure.", fn);
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memset(file->identification_cache, 0, sizeof file->identification_cache);
        ZORVMXF_TRY(zorvmxf_read_identification_set_list(file, file->identification_cache));
        file->identification_cache_count = count;
        // The flag goes up last, so a failed read leaves the cache marked as empty and the next
        // call clears it and tries again.
        file->identification_cache_filled = 1;
    }
    // The index is checked against the cached count on every call, whether the cache was filled
    // just now or earlier.
    if (index >= file->identification_cache_count) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s", "Identification index out of bounds");
        return ZORVMXF_ERR_PARAM;
    }
    *record_out = &file->identification_cache[index];
    return ZORVMXF_OK;
}

int32_t zorvmxf_detect_metadata_variant(zorvmxf_file_t* file) {
    static const char* fn = "zorvmxf_detect_metadata_variant";
    if (file == nullptr || file->header_window.data == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t range = file->header_window;
    uint8_t* key = nullptr;
    // The descriptive metadata framework is looked for first, so it decides the variant even when
    // XML metadata is present as well. Only this case also raises the rdd55 flag.
    if (zorvmxf_find_section(file, &key, &range, &zorvmxf_key_clip_descriptive_metadata_framework) == 0) {
        file->metadata_variant = 3;
        file->flags |= zorvmxf_flags::rdd55;
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s: rdd55 detected", fn);
        return ZORVMXF_OK;
    }
    // The first search was given the range by address and may have moved it, so the second one
    // starts again from the full window.
    range = file->header_window;
    if (zorvmxf_find_section(file, &key, &range, &zorvmxf_key_amwa_xml_metadata) == 0) {
        file->metadata_variant = 2;
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s: xml metadata detected", fn);
        return ZORVMXF_OK;
    }
    // Variant 1 is what remains when neither search succeeds. A search that failed for another
    // reason than a missing section ends here too.
    file->metadata_variant = 1;
    return ZORVMXF_OK;
}

int32_t zorvmxf_remap_local_tags(zorvmxf_file_t* file, zorvmxf_byte_range_t* range, const uint8_t* primer,
                                 uint32_t length_size) {
    static const char* fn = "zorvmxf_remap_local_tags";
    if (file == nullptr || range == nullptr || primer == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (length_size > 8)
        return ZORVMXF_ERR_RANGE;
    // Tags are overwritten in place and no item changes its size, so the lengths of the set and
    // its items stay valid. An error part of the way leaves the earlier items already re-tagged,
    // and the range must not be passed through again with the same primer.
    uint8_t* p = range->data;
    uint64_t left = p == nullptr ? 0 : range->length;
    while (left > 0) {
        // A trailing byte cannot hold a tag; reading one would run past the range.
        if (left < 2)
            return ZORVMXF_ERR_INVALID;
        const uint8_t* ul = nullptr;
        // The old tag only has a meaning in the primer pack passed in, which turns it into a
        // label. A tag missing there ends the call with the not-found error.
        ZORVMXF_TRY(zorvmxf_find_tag_in_primerpack(&ul, p, primer));
        // An item whose label the file's own primer pack does not list gets the tag 00 00. The
        // same happens when the file has no primer pack or a malformed one.
        uint8_t new_tag[2] = {0, 0};
        uint32_t count = 0;
        if (file->primer != nullptr && primer_entries(file, fn, &count) == 0) {
            const uint8_t* e = file->primer + 8;
            for (uint32_t i = 0; i < count; ++i, e += 18) {
                // All 16 label bytes must agree here, without the mask that zorvmxf_get_local_tag
                // applies. The label comes from another primer pack, not from a record with its
                // own mask.
                if (std::memcmp(e + 2, ul, 16) == 0) {
                    new_tag[0] = e[0];
                    new_tag[1] = e[1];
                    break;
                }
            }
        }
        zorvmxf_byte_range_t v{};
        uint32_t fs = 0;
        // The item is checked before its tag is replaced, so an item whose length runs past the
        // range keeps its old tag.
        if (item_value(p, left, length_size, &v, &fs) != 0)
            return ZORVMXF_ERR_INVALID;
        p[0] = new_tag[0];
        p[1] = new_tag[1];
        // With a length_size of 2 and a 4-byte value the step is 2 + 2 + 4 = 8 bytes. item_value
        // guarantees that this is at most left, so the loop ends exactly at 0 or at the check for
        // a stray byte.
        const uint64_t item = 2 + fs + v.length;
        p += item;
        left -= item;
    }
    return ZORVMXF_OK;
}

} // extern "C"
