// Item reading shared by the descriptor parsers, the set look-up in the header window and the static
// metadata buffer reservation.
#include "DescriptorItems.h"

#include "Klv.h"

// Finds single items inside a metadata set, finds whole sets in the header window, and hands out
// space from the file's static metadata buffer. The item readers turn a name into a match key,
// pass it to this look-up and then check the value's length. The set look-up instead scans the
// header window and reads the KLV it lands on. Reservations change counters kept in the file
// state, so each one depends on those before it.
int32_t zr_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const zorvmxf_match_key_t* record,
                zorvmxf_byte_range_t* value, uint32_t length_size) {
    if (!record)
        return ZORVMXF_ERR_NOT_FOUND; // the table has no such record: the item cannot be present
    uint32_t ls = length_size;
    return zorvmxf_find_local_tag_via_key(file, value, set, record, &ls, 1);
}

int32_t zr_find_set(zorvmxf_file_t* file, const zorvmxf_match_key_t* record, zorvmxf_byte_range_t* value,
                    uint8_t** key_out) {
    if (!file || !record || !file->header_window.data) {
        ZORVMXF_NULL_ARG("zr_find_set");
        return ZORVMXF_ERR_PARAM;
    }
    // The search gets a copy of the window because the bounds below still need the original start
    // and length.
    zorvmxf_byte_range_t range = file->header_window;
    uint8_t* key = nullptr;
    ZORVMXF_TRY(zorvmxf_find_section(file, &key, &range, record));
    // Limits the KLV read to the bytes from the key to the window's end: a key at offset 300 of a
    // 1000-byte window leaves 700.
    const uint64_t avail = file->header_window.length - static_cast<uint64_t>(key - file->header_window.data);
    zorvmxf_klv klv{};
    int32_t r = zorvmxf_klv_read(key, avail, &klv);
    if (r != 0)
        return ZORVMXF_ERR_INVALID;
    value->data = const_cast<uint8_t*>(klv.value);
    value->length = klv.length;
    if (key_out)
        *key_out = key;
    return 0;
}

int32_t zr_descriptor_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name,
                           zr_need need, int64_t width, zorvmxf_byte_range_t* value, const char* fn,
                           const char* lengthMessage) {
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get(name);
    const int32_t r = zr_item(file, set, record, value);
    if (r != 0) {
        // Absence is reported as 1 before any length check, so callers must test for it before
        // using the value.
        if (need == zr_need::optional && r == ZORVMXF_ERR_NOT_FOUND)
            return 1;
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    need == zr_need::required ? "error finding %s: %ld (%s)" : "error reading %s: %ld (%s)",
                    name, static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // A width of 0 skips both tests; 16 rejects 15 and 17, while -8 accepts 8 or more.
    const bool bad = (width > 0 && value->length != static_cast<uint64_t>(width)) ||
                     (width < 0 && value->length < static_cast<uint64_t>(-width));
    if (bad) {
        // A custom message is used as the format string with fn as its one argument, so it may
        // hold a single %s.
        if (lengthMessage)
            zorvmxf_log(ZORVMXF_LOG_ERROR, lengthMessage, fn);
        else
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid tag for %s", fn, name);
        return ZORVMXF_ERR_INVALID;
    }
    return 0;
}

int32_t zr_sized_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, int64_t width,
                      zorvmxf_byte_range_t* value, const char* fn, uint32_t lengthSize) {
    ZORVMXF_TRY(zr_item(file, set, zorvmxf_key_from_item_name_get(name), value, lengthSize));
    if ((width > 0 && value->length != static_cast<uint64_t>(width)) ||
        (width < 0 && value->length < static_cast<uint64_t>(-width))) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid tag for %s", fn, name);
        return ZORVMXF_ERR_INVALID;
    }
    return 0;
}

// Reservations grow down from the buffer's end while the used part occupies the front.
int32_t zorvmxf_static_metadata_buffer_reserve(zorvmxf_file_t* file, uint32_t size, void** out) {
    if (!file || !out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    const uint64_t used = uint64_t{file->static_metadata_reserved} + file->static_metadata_used;
    // Clamped to zero because the unsigned subtraction would otherwise wrap to a huge value.
    const uint64_t remaining = file->static_metadata_size > used ? file->static_metadata_size - used : 0;
    if (!file->static_metadata || size > remaining) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: requested %lu but only %lu remaining", __func__,
                    static_cast<unsigned long>(size), static_cast<unsigned long>(remaining));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // Records with pointers are placed here, so the start is kept 8-byte aligned when room allows.
    uint64_t top = file->static_metadata_size - file->static_metadata_reserved - size;
    // Rounding goes down, away from earlier reservations: with 100 bytes, none reserved and a size
    // of 21, top moves from 79 to 72. If 75 bytes were used, it would stay at 79.
    const uint64_t aligned = top & ~uint64_t{7};
    if (aligned >= file->static_metadata_used)
        top = aligned;
    // Recomputed from top so that alignment padding counts as reserved: 28 bytes, not 21, in that
    // example.
    file->static_metadata_reserved = static_cast<uint32_t>(file->static_metadata_size - top);
    *out = file->static_metadata + top;
    return 0;
}
