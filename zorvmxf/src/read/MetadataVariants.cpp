// The camera metadata of a file's static variant on reading: the legacy maker metadata (1), the XML
// document (2) and the RDD 55 descriptive sets (3).
#include "ReadState.h"

#include "Klv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Locates a file's camera metadata in the header window and records it in the read state. The XML
// lookup stores only where the document lies. The legacy reader notes the position and length of
// each element in a table, and the conversion reads them back from there, fills the picture's
// sub-descriptors and writes JSON descriptive sets. The RDD 55 reader fills the same list of sets
// from the file's own framework. Both paths put payloads into the static metadata buffer from
// static_metadata_used upward, and both stop at 12 sets. The header window must be loaded first,
// and the conversion also needs the picture descriptor.
int32_t zorvmxf_find_xdcam_xml_metadata(zorvmxf_file_t* file) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->header_window.data) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get("XML Document");
    zorvmxf_byte_range_t range = file->header_window;
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    const int32_t r =
        record ? zorvmxf_find_section_with_len(file, &value, &ber, &range, record) : ZORVMXF_ERR_NOT_FOUND;
    // The section's declared length comes from the file, so the value must end inside the window
    // before its address is kept. The length is compared on its own first, which keeps the end
    // address in the next test from running far past the buffer.
    if (r != 0 || value.length > file->header_window.length ||
        value.data + value.length > file->header_window.data + file->header_window.length) {
        rs->xml.present = 0;
        return ZORVMXF_ERR_NOT_AVAILABLE;
    }
    // Slot 8 of the legacy table belongs to the XML document. Positions are offsets from the start
    // of the window, so zr_legacy_element can return the document for type 8 in the same way as a
    // maker element.
    rs->legacy_length[8] = static_cast<uint32_t>(value.length);
    rs->legacy_position[8] = static_cast<uint32_t>(value.data - file->header_window.data);
    rs->xml.present = 1;
    rs->xml.length = static_cast<uint32_t>(value.length);
    // The document is not copied: the pointer goes into the header window and is usable only as
    // long as that window stays in memory. The text has no terminator of its own here, so readers
    // must go by xml.length.
    rs->xml.document = value.data;
    return 0;
}

// Turns a table entry back into a pointer into the header window. A null result always comes with
// *length set to 0, so a caller may test either. Length 0 in the table means the element was not
// found, whatever its position says.
const uint8_t* zr_legacy_element(zorvmxf_file_t* file, uint32_t type, uint32_t* length) {
    zorvmxf_read_state* rs = zr_state(file);
    *length = 0;
    if (!rs || type > 8 || rs->legacy_length[type] == 0 || !file->header_window.data)
        return nullptr;
    // Both table values are 32 bits wide, so the sum is formed in 64 bits; otherwise position
    // 0xFFFFFFF0 with length 0x20 would wrap to 0x10 and pass the range test.
    const uint64_t end = uint64_t{rs->legacy_position[type]} + rs->legacy_length[type];
    if (end > file->header_window.length)
        return nullptr;
    *length = rs->legacy_length[type];
    return file->header_window.data + rs->legacy_position[type];
}

namespace {

// Legacy element types of the read state's table.
enum : uint32_t { kBlock = 0, kVideoParams = 1, kDesign = 2, kLut0 = 3, kLookInfo = 7 };

// One item of the maker's set (BER item lengths); ZORVMXF_ERR_NOT_FOUND when absent.
int32_t legacy_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t& set, const zorvmxf_match_key_t& record,
                    uint32_t type) {
    zorvmxf_read_state* rs = zr_state(file);
    zorvmxf_byte_range_t value{};
    uint32_t ls = 0;
    // The table entry is written only after the lookup and the range test have passed. On an error
    // the entry keeps what it held before, which may be a value from a newer generation.
    ZORVMXF_TRY(zorvmxf_find_local_tag_via_key(file, &value, &set, &record, &ls, 1));
    const uint8_t* window = file->header_window.data;
    // The table holds 32-bit values relative to the window, so an item that starts before it, ends
    // after it or is too long for 32 bits is refused here rather than cut.
    if (value.data < window || value.length > UINT32_MAX ||
        static_cast<uint64_t>(value.data - window) + value.length > file->header_window.length)
        return ZORVMXF_ERR_INVALID;
    rs->legacy_length[type] = static_cast<uint32_t>(value.length);
    rs->legacy_position[type] = static_cast<uint32_t>(value.data - window);
    return 0;
}

} // namespace

// Collects the newest copy of each legacy element, walking from the active generation down to
// generation 0, and then runs the conversion. Elements may come from different generations. With
// active generation 2, a block found in 2 and video parameters found only in 0, the block from 2
// is kept and the parameters from 0 are added.
int32_t zorvmxf_read_zorv_metadata(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_read_zorv_metadata";
    if (file && !zr_is_read_file(file, fn))
        return ZORVMXF_ERR_FILE_MODE;
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->header_window.data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (file->active_generation < 0)
        return ZORVMXF_ERR_NOT_AVAILABLE;
    // Clears the maker's elements, types 0 to 7, so that nothing from an earlier call is taken for
    // a find. Slot 8 is left alone because the XML lookup owns it.
    for (uint32_t i = 0; i < 8; ++i)
        rs->legacy_length[i] = rs->legacy_position[i] = 0;
    const zorvmxf_match_key_t* setKey = ZR_KEY("ZORV Color Processing Metadata Local Set");
    const zorvmxf_match_key_t* blockKey = ZR_KEY("ZORV Binary Metadata Wrapping");
    const zorvmxf_match_key_t* lookKey = ZR_KEY("ZORV Look Information");
    const zorvmxf_match_key_t* lutKey = ZR_KEY("ZORV Look 3D LUT Data");
    const zorvmxf_match_key_t* videoKey = ZR_KEY("ZORV Look Video Parameters V2");
    const zorvmxf_match_key_t* designKey = ZR_KEY("ZORV Look LUT Design Data");
    if (!setKey || !blockKey || !lookKey || !lutKey || !videoKey || !designKey)
        return ZORVMXF_ERR_NOT_FOUND;

    bool haveBlock = false, haveLuts = false, haveVideo = false, haveDesign = false, haveLook = false;
    for (int32_t i = file->active_generation; i >= 0; --i) {
        const uint8_t* uid = nullptr;
        ZORVMXF_TRY(zorvmxf_find_generation_uid_by_index(file, &uid, nullptr, i));
        // The active generation's UID is kept for the conversion, which tags its sets with it even
        // when an element was taken from an older generation.
        if (i == file->active_generation)
            std::memcpy(rs->active_generation_uid, uid, 16);
        // The search range is passed by address, so each search starts from a fresh copy of the
        // whole window.
        zorvmxf_byte_range_t range = file->header_window;
        zorvmxf_byte_range_t set{};
        uint32_t ber = 0;
        int32_t r = zorvmxf_find_section_of_generation_with_len(file, &set, &ber, &range, setKey, uid);
        // Sets without a generation UID are accepted only once the walk has reached generation 0
        // and found no tagged set there. Tried any earlier, the untagged search could pick up a
        // set of another generation and hide the properly tagged ones.
        if (r != 0 && i == 0) {
            range = file->header_window;
            if (zorvmxf_find_section_with_len(file, &set, &ber, &range, setKey) == 0) {
                zorvmxf_log(ZORVMXF_LOG_WARNING,
                            "%s: falling back to color processing metadata without Generation UID tag", fn);
                r = 0;
            }
        }
        // A generation need not carry the maker's set, for instance when it changed something
        // else, so its absence just moves the walk on to the next older one.
        if (r != 0)
            continue;
        // Looks an element up once and then leaves it alone: after the flag is set, older
        // generations can no longer replace the newer entry. A failed lookup leaves the flag
        // clear, so the next older generation gets its turn.
        auto search = [&](bool& flag, const zorvmxf_match_key_t& key, uint32_t type) -> int32_t {
            if (flag)
                return 0;
            const int32_t c = legacy_item(file, set, key, type);
            if (c == 0)
                flag = true;
            return c;
        };
        // Code -9 ends the whole read, while other failures count as not found in this generation.
        if (search(haveBlock, *blockKey, kBlock) == -9)
            return ZORVMXF_ERR_INVALID;
        const int32_t look = search(haveLook, *lookKey, kLookInfo);
        if (look == -9)
            return ZORVMXF_ERR_INVALID;
        if (!haveLook)
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no look file information found", fn);
        // The LUTs share one flag instead of having one each. If a pass breaks off, the next older
        // generation searches all four again and overwrites the entries of those it finds.
        if (!haveLuts) {
            bool finished = true;
            for (uint32_t lut = 0; lut < 4; ++lut) {
                zorvmxf_match_key_t key = *lutKey;
                // The four LUT items differ only in the last byte of their key. LUT 2, for
                // example, is searched with that byte set to 2 and stored as element type 3 + 2 =
                // 5.
                key.ul[15] = static_cast<uint8_t>(lut);
                const int32_t c = legacy_item(file, set, key, kLut0 + lut);
                if (c == 0) {
                    zorvmxf_log(ZORVMXF_LOG_INFO, "%s: 3D LUT index %d found", fn, static_cast<int>(lut));
                } else if (c != -6) {
                    // Code -6 lets the pass go on to the next LUT, so a file with fewer than four
                    // still finishes. Any other error ends the pass and keeps haveLuts false.
                    finished = false;
                    break;
                }
            }
            haveLuts = finished;
        }
        if (search(haveVideo, *videoKey, kVideoParams) == -9)
            return ZORVMXF_ERR_INVALID;
        if (!haveVideo)
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no video parameters v2 found", fn);
        if (search(haveDesign, *designKey, kDesign) == -9)
            return ZORVMXF_ERR_INVALID;
        if (!haveDesign)
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: no LUT3D design data found", fn);
        if (haveBlock && haveLuts && haveVideo && haveDesign && haveLook)
            break;
    }
    // Only the metadata block and a finished LUT pass are required. Look information, video
    // parameters and design data may be missing, and the conversion has to cope with null elements
    // for them.
    if (!haveBlock || !haveLuts)
        return ZORVMXF_ERR_NOT_AVAILABLE;
    const int32_t r = zorvmxf_legacy_metadata_convert(file);
    if (r != 0)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "legacy metadata conversion failed");
    return r;
}

namespace {

const char* const kSchemaHost = "https://schemas.zorv.example";

struct SchemaPath {
    const char* name;
    const char* path;
};

// A set's name is the key to its schema: zorvmxf_read_dm_set_add refuses names not listed here. A
// new kind of set needs its row first, spelled exactly as the caller passes it.
const SchemaPath kSchemaPaths[] = {
    {"Camera Device", "/schema/json/camera/camera_device/v1-0-0"},
    {"Lens Converter", "/schema/json/camera/lens_converter/v1-0-0"},
    {"Lens Device", "/schema/json/camera/lens_device/v1-0-1"},
    {"Frame Line", "/schema/json/camera/monitoring/frameline/v1-0-0"},
    {"ZORV Video Parameters Gen2", "/schema/json/camera/processing/zorv2_video_params/v1-0-0"},
    {"Custom 3D LUT Design Data", "/schema/json/camera/processing/custom_lut3d_design/v1-1-0"},
    {"Recording Medium", "/schema/json/camera/recording_medium/v1-0-0"},
    {"Slate Info", "/schema/json/camera/slate_info/v1-1-0"},
};

} // namespace

// Free bytes between what has been used from the start of the buffer and what has been reserved. A
// full buffer gives 0 and a null file a negative code, so callers must compare the result as a
// signed number.
int32_t zorvmxf_metadata_buffer_size_remain(zorvmxf_file_t* file) {
    if (!file)
        return ZORVMXF_ERR_PARAM;
    const uint64_t used = uint64_t{file->static_metadata_reserved} + file->static_metadata_used;
    return file->static_metadata_size > used ? static_cast<int32_t>(file->static_metadata_size - used) : 0;
}

// Appends one JSON set to the list. The entry is built in a local copy, and the list and the
// buffer's fill level change only after the last step that can fail, so a refused set leaves both
// as they were. The name must be one of the schema table's.
int32_t zorvmxf_read_dm_set_add(zorvmxf_file_t* file, const uint8_t* generation_uid, const char* name,
                                const uint8_t* payload, uint32_t payload_length) {
    static const char* const fn = "zorvmxf_read_dm_set_add";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !name || (!payload && payload_length != 0)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_descriptive_metadata_t& list = rs->descriptive;
    if (list.count >= 12) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: already %u blocks of DM allocated", fn, list.count);
        return ZORVMXF_ERR_NO_SPACE;
    }
    const int32_t remain = zorvmxf_metadata_buffer_size_remain(file);
    // A payload written straight into the free room is taken where it stands.
    uint8_t* bottom = file->static_metadata + file->static_metadata_used;
    // The length is widened to signed 64 bits for the comparison. Narrowed to 32 bits instead, a
    // length of 0xFFFFFFFF would become -1 and seem to fit.
    if (payload != bottom && remain < static_cast<int64_t>(payload_length)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: requested %lu but only %lu remaining", fn,
                    static_cast<unsigned long>(payload_length), static_cast<unsigned long>(remain));
        return ZORVMXF_ERR_NO_SPACE;
    }
    if (payload == bottom && remain < static_cast<int64_t>(payload_length))
        return ZORVMXF_ERR_NO_SPACE;
    // The match is exact and case-sensitive. The listed names are distinct, so running on after a
    // hit does not change the result.
    const SchemaPath* schema = nullptr;
    for (const SchemaPath& s : kSchemaPaths)
        if (std::strcmp(s.name, name) == 0)
            schema = &s;
    if (!schema) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unknown DM name %s", fn, name);
        return ZORVMXF_ERR_INVALID;
    }
    zorvmxf_dm_set_t set{};
    // The UID is optional; without one the flag stays 0 from the initialiser, which tells a
    // missing UID from one that consists of zero bytes.
    if (generation_uid) {
        std::memcpy(set.generation_uid, generation_uid, 16);
        set.generation_uid_set = 1;
    }
    int32_t r = zorvmxf_cstr_ascii_to_utf16(name, &set.name);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of DM name failed: %ld (%s)", fn, static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    const std::string uri = std::string(kSchemaHost) + schema->path;
    r = zorvmxf_cstr_ascii_to_utf16(uri.c_str(), &set.schema_uri);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of DM schema uri failed: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    set.schema_uri_present = 1;
    r = zorvmxf_cstr_ascii_to_utf16("application/json", &set.media_type);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of DM type failed: %ld (%s)", fn, static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    // memmove is used because the caller's payload may itself lie in the static buffer and overlap
    // the free room. When the payload already stands at the bottom there is nothing to copy.
    if (payload_length != 0 && payload != bottom)
        std::memmove(bottom, payload, payload_length);
    // Raising the fill level is what claims the bytes. Until then the next writer would start at
    // the same address and overwrite the payload.
    file->static_metadata_used += payload_length;
    set.payload = bottom;
    set.payload_length = payload_length;
    list.sets[list.count] = set;
    ++list.count;
    return 0;
}

// Reads the count from the head of the identification batch: four big-endian bytes for the number
// of items, then four for the size of one item. An item size other than 16, the length of a UID,
// is refused because the list could not be stepped through.
int32_t zorvmxf_get_number_of_identifications(zorvmxf_file_t* file, uint32_t* count) {
    if (!file || !count) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    if (!file->identifications)
        return ZORVMXF_ERR_INVALID;
    const uint32_t size = zorvmxf_be32(file->identifications + 4);
    if (size != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s detected wrong identification length %lu", __func__,
                    static_cast<unsigned long>(size));
        return ZORVMXF_ERR_INVALID;
    }
    *count = zorvmxf_be32(file->identifications);
    return 0;
}

// Hands out the read state's own list, not a copy, so the caller must not free it, and sets added
// later show up through the same pointer.
int32_t zorvmxf_descriptive_metadata_get(zorvmxf_file_t* file, zorvmxf_descriptive_metadata_t** out) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    *out = &rs->descriptive;
    return 0;
}

namespace {

// A text item of a descriptive set into a UTF-16 string; ZORVMXF_ERR_INVALID above 256 bytes.
int32_t dm_text(zorvmxf_file_t* file, const zorvmxf_byte_range_t& set, const char* name, uint32_t lengthSize,
                zorvmxf_utf16_string_t* out, const char* message) {
    zorvmxf_byte_range_t v{};
    uint32_t ls = lengthSize;
    const zorvmxf_match_key_t* key = zorvmxf_key_from_item_name_get(name);
    if (!key)
        return ZORVMXF_ERR_NOT_FOUND;
    ZORVMXF_TRY(zorvmxf_find_local_tag_via_key(file, &v, &set, key, &ls, 1));
    // The limit is the byte size of the text field, so a text of exactly that size is taken whole
    // and has no terminator. out->length counts bytes, not characters.
    if (v.length > sizeof out->text) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, message, "zorvmxf_read_zorv_metadata_rdd55");
        return ZORVMXF_ERR_INVALID;
    }
    out->length = static_cast<uint32_t>(v.length);
    std::memcpy(out->text, v.data, v.length);
    return 0;
}

} // namespace

// Rebuilds the list from the file's framework: the framework holds a batch of references, each
// reference leads to a set, and the set gives name, media type, payload and perhaps a schema URI.
// Payloads are copied into the static buffer. The sets get no generation UID, so
// generation_uid_set stays 0.
int32_t zorvmxf_read_zorv_metadata_rdd55(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_read_zorv_metadata_rdd55";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->header_window.data) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_descriptive_metadata_t& list = rs->descriptive;
    // The list restarts at zero before the first check that can fail, so after an error it holds
    // only sets read by this call.
    list.count = 0;
    const zorvmxf_match_key_t* frameworkKey =
        zorvmxf_key_from_item_name_get("Clip Descriptive Metadata Framework");
    zorvmxf_byte_range_t range = file->header_window;
    zorvmxf_byte_range_t framework{};
    uint32_t ber = 0;
    if (!frameworkKey || zorvmxf_find_section_with_len(file, &framework, &ber, &range, frameworkKey) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no descriptive metadata framework found", fn);
        return ZORVMXF_ERR_INVALID;
    }
    zorvmxf_byte_range_t batch{};
    uint32_t ls = 2;
    const zorvmxf_match_key_t* itemKey = zorvmxf_key_from_item_name_get("Descriptive Metadata");
    // A framework without the item is a valid file with no sets: the call succeeds and leaves the
    // list empty.
    if (!itemKey || zorvmxf_find_local_tag_via_key(file, &batch, &framework, itemKey, &ls, 1) != 0) {
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s: descriptive metadata framework is empty", fn);
        return 0;
    }
    // The batch starts with a four-byte item count and a four-byte item size. Fewer than 8 bytes
    // cannot hold both, and the size must be 16, the length of one reference.
    if (batch.length < 8 || zorvmxf_be32(batch.data + 4) != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: DM batch size %lu invalid", fn,
                    static_cast<unsigned long>(batch.length >= 8 ? zorvmxf_be32(batch.data + 4) : 0));
        return ZORVMXF_ERR_INVALID;
    }
    const uint32_t count = zorvmxf_be32(batch.data);
    // The count is limited before the loop because entries are written straight into the fixed
    // list, with no further bounds test inside it.
    if (count > 12) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: too much descriptive metadata (%u/%u supported)", fn, count, 12u);
        return ZORVMXF_ERR_INVALID;
    }
    if (zorvmxf_batch_check(batch.data, batch.length, 16, nullptr) != 0)
        return ZORVMXF_ERR_INVALID;
    for (uint32_t i = 0; i < count; ++i) {
        zorvmxf_byte_range_t set{};
        uint8_t isBer = 0;
        int32_t r = zorvmxf_find_dm_by_index(file, &batch, &set, &isBer, i);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: descriptive metadata set #%u not found", fn, i);
            return r;
        }
        // The set itself tells how its items give their length: 0 selects BER lengths, 2 selects
        // two-byte lengths. The wrong choice would misplace every item after the first.
        const uint32_t itemLengths = isBer ? 0 : 2;
        // The entry is filled in place but counted only at the end of the pass. A return in
        // between leaves a half-filled slot beyond list.count, which readers of the list do not
        // reach.
        zorvmxf_dm_set_t& entry = list.sets[list.count];
        entry = zorvmxf_dm_set_t{};
        ZORVMXF_TRY(
            dm_text(file, set, "Descriptive Metadata Name", itemLengths, &entry.name, "%s: invalid dm name"));
        ZORVMXF_TRY(dm_text(file, set, "Descriptive Metadata Media Type", itemLengths, &entry.media_type,
                            "%s: invalid dm media type"));
        zorvmxf_byte_range_t payload{};
        // ls is handed over by address, so it is set anew for each set instead of relying on what
        // the previous lookup left in it.
        ls = itemLengths;
        const zorvmxf_match_key_t* payloadKey =
            zorvmxf_key_from_item_name_get("Descriptive Metadata Payload");
        if (!payloadKey)
            return ZORVMXF_ERR_NOT_FOUND;
        ZORVMXF_TRY(zorvmxf_find_local_tag_via_key(file, &payload, &set, payloadKey, &ls, 1));
        if (zorvmxf_metadata_buffer_size_remain(file) < static_cast<int64_t>(payload.length)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough buffer for dm payload", fn);
            return ZORVMXF_ERR_NO_SPACE;
        }
        uint8_t* bottom = file->static_metadata + file->static_metadata_used;
        std::memcpy(bottom, payload.data, payload.length);
        file->static_metadata_used += static_cast<uint32_t>(payload.length);
        entry.payload = bottom;
        entry.payload_length = static_cast<uint32_t>(payload.length);
        r = dm_text(file, set, "Descriptive Metadata Schema URI", itemLengths, &entry.schema_uri,
                    "%s: invalid dm schema uri");
        // The schema URI is the one optional item: a missing one leaves the flag at 0, while an
        // oversized or unreadable one fails the call.
        if (r == 0)
            entry.schema_uri_present = 1;
        else if (r != ZORVMXF_ERR_NOT_FOUND)
            return r;
        ++list.count;
    }
    return 0;
}

int32_t zorvmxf_read_rdd55_metadata(zorvmxf_file_t* file) {
    return zorvmxf_read_zorv_metadata_rdd55(file);
}

// ---------------------------------------------------------------------------------------------------------
// Conversion of the legacy maker metadata into descriptive sets and the picture descriptor's sub-descriptors.

namespace {

// Puts the value together byte by byte, so it works at unaligned offsets and on hosts of either
// byte order. Bytes 01 02 00 00 give 1 + 2 * 256 = 513. The caller must make sure that four bytes
// exist at the offset.
uint32_t le32_at(const uint8_t* h, size_t at) {
    return uint32_t(h[at]) | (uint32_t(h[at + 1]) << 8) | (uint32_t(h[at + 2]) << 16) |
           (uint32_t(h[at + 3]) << 24);
}
uint16_t le16_at(const uint8_t* h, size_t at) {
    return static_cast<uint16_t>(h[at] | (h[at + 1] << 8));
}

// A NUL-padded text field of the header into a C string of the given capacity.
void text_at(const uint8_t* h, size_t at, size_t width, char* out, size_t capacity) {
    // The copy ends at the first NUL, at the field's width or at capacity - 1, whichever comes
    // first, so the result is always terminated. A 32-byte field without a NUL needs a capacity of
    // 33 to survive whole. The capacity must be at least 1.
    const size_t n = std::min(strnlen(reinterpret_cast<const char*>(h + at), width), capacity - 1);
    std::memcpy(out, h + at, n);
    out[n] = '\0';
}

bool all_bytes(const uint8_t* p, size_t n, uint8_t value) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value)
            return false;
    return true;
}

int32_t could_not_get(zorvmxf_file_t* file, const char* fn, const char* what) {
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid video stream index %u", "zorvmxf_md_buffer_get", 0u);
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not get buffer for %s: %ld (%s)", fn, what,
                static_cast<long>(ZORVMXF_ERR_RANGE), zorvmxf_strerror(ZORVMXF_ERR_RANGE));
    (void)file;
    return ZORVMXF_ERR_RANGE;
}

// Both the descriptor key and the image essence processing sub-descriptor must be there before the
// conversion starts to write into the picture.
bool has_picture(zorvmxf_file_t* file) {
    zorvmxf_read_state* rs = zr_state(file);
    return rs && rs->picture_descriptor_key && rs->picture.image_essence_processing_subdescriptor;
}

} // namespace

// Maps the header's medium text to the name used in the JSON set; an unknown text gives an empty
// string. out must have room for 32 bytes.
int32_t medium_type_convert(const char* text, char* out) {
    if (!text || !out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    const char* result = "";
    // The limit of 32 is longer than the literal, so its ending NUL is compared too. This makes it
    // an exact match: a text that merely begins the same way is not recognised.
    if (std::strncmp(text, "CODEX Compact Drive", 32) == 0)
        result = "Codex Compact Drive";
    else if (std::strncmp(text, "CFast 2.0", 32) == 0)
        result = "CFast 2.0 Card";
    const size_t n = std::min<size_t>(std::strlen(result), 31);
    std::memcpy(out, result, n);
    out[n] = '\0';
    return 0;
}

int32_t medium_manufacturer_convert(const char* text, char* out) {
    if (!text || !out) {
        ZORVMXF_NULL_ARG(__func__);
        return ZORVMXF_ERR_PARAM;
    }
    const char* result = std::strncmp(text, "CODEX Compact Drive", 32) == 0 ? "X2X Ltd." : "";
    std::strcpy(out, result);
    return 0;
}

// Splits the legacy item into a key and a value and writes them as JSON together with the LUT they
// belong to. A missing LUT or an empty item returns 0 with a length of 0, which add_set takes as
// nothing to add, so neither ends the conversion.
int32_t zorvmxf_legacy_metadata_convert_3dlut_design(const uint8_t* item, uint64_t item_length,
                                                     const zorvmxf_3d_lut_t* lut, char* out, uint64_t room,
                                                     uint32_t* length_out, uint32_t lut_index) {
    static const char* const fn = "zorvmxf_legacy_metadata_convert_3dlut_design";
    if (!out || !length_out || (!item && item_length != 0)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *length_out = 0;
    if (!lut) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: 3D LUT is required to convert LUT Design Data", fn);
        return 0;
    }
    if (item_length == 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: Input buffer empty, can not convert LUT Design Data", fn);
        return 0;
    }
    zorvmxf_lut_design_data_t design{};
    // The first 64 bytes are the key and the rest is the value. An item of 100 bytes gives a
    // 64-byte key field and 36 bytes of value; one of 40 bytes is all key and has an empty value.
    const uint64_t keyWidth = std::min<uint64_t>(item_length, 64);
    text_at(item, 0, keyWidth, design.design_key, sizeof design.design_key);
    design.design_key_length = static_cast<uint32_t>(std::strlen(design.design_key));
    std::string value;
    if (item_length > 64)
        value.assign(reinterpret_cast<const char*>(item + 64), item_length - 64);
    // The design record only points into the string, so value must stay alive and unchanged until
    // the JSON has been written.
    design.design_value = reinterpret_cast<uint8_t*>(value.data());
    design.design_value_length = static_cast<uint32_t>(value.size());
    design.drt_type = 0;
    // Element indices 1 and 3 mark the CDL as applied, 0 and 2 as not applied. For any other index
    // the present flag stays clear, so no statement is made.
    if (lut_index < 4) {
        design.cdl_applied = (lut_index == 1 || lut_index == 3) ? 1 : 0;
        design.cdl_applied_present = 1;
    }
    int32_t r = 0;
    if (lut->identifier_present) {
        r = zorvmxf_utf16_to_cstr_ascii(&lut->identifier, design.lut_identifier,
                                        sizeof design.lut_identifier);
        // Here a result of zero or more means success, so it is set back to 0 to let the tests
        // below treat r as a plain error code.
        if (r >= 0) {
            design.lut_identifier_length = static_cast<uint32_t>(std::strlen(design.lut_identifier));
            r = 0;
        }
    }
    if (r == 0 && room > 0)
        r = zorvmxf_metadata_convert_lut_design_data_to_json(&design, out, room);
    else if (r == 0)
        r = ZORVMXF_ERR_NO_SPACE;
    if (r < 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: conversion failed: %ld (%s)", fn, static_cast<long>(r),
                    zorvmxf_strerror(r));
        *length_out = 0;
        return r;
    }
    *length_out = static_cast<uint32_t>(r);
    return 0;
}

// Converts one of the header's two frame line groups to JSON. The caller must supply the full
// 4096-byte header, because the offsets are fixed and not checked. A group with neither a usable
// rectangle nor a file name succeeds with a length of 0, and no set is added for it.
int32_t zorvmxf_legacy_metadata_convert_framelines(const uint8_t* h, char* out, uint64_t room,
                                                   uint32_t* length_out, uint32_t set) {
    static const char* const fn = "zorvmxf_legacy_metadata_convert_framelines";
    if (!h || !out || !length_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    *length_out = 0;
    if (set != 1 && set != 2)
        return ZORVMXF_ERR_INVALID;
    // The two 32-byte names come first, at 2128 and 2160, followed by the rectangles. A group has
    // three records of 48 bytes, so the second starts at 2192 + 3 * 48 = 2336.
    const size_t nameAt = set == 1 ? 2128 : 2160;
    const size_t rectAt = set == 1 ? 2192 : 2336;
    zorvmxf_frameline_rect_t rects[3]{};
    const zorvmxf_frameline_rect_t* pointers[3];
    uint32_t count = 0;
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = rectAt + 48 * i;
        const uint16_t left = le16_at(h, at + 36), top = le16_at(h, at + 38), width = le16_at(h, at + 40),
                       height = le16_at(h, at + 42);
        // Only a record with all four values at 0xFFFF is unused; a single 0xFFFF does not drop
        // it. Used records are packed to the front, so if the first is unused, the second lands in
        // rects[0].
        if (left == 0xFFFF && top == 0xFFFF && width == 0xFFFF && height == 0xFFFF)
            continue;
        zorvmxf_frameline_rect_t& r = rects[count];
        const uint32_t usage = le32_at(h, at);
        // Usage values other than 1 and 2 are folded to 0, so the JSON writer sees nothing outside
        // 0 to 2.
        r.usage = (usage == 1 || usage == 2) ? usage : 0;
        text_at(h, at + 4, 32, r.name, sizeof r.name);
        r.left = left;
        r.top = top;
        r.width = width;
        r.height = height;
        pointers[count] = &r;
        ++count;
    }
    // A name field filled with 0xFF means that there is no file. It has to be recognised before
    // the text is read, since text_at would take those bytes for characters.
    const bool noFile = all_bytes(h + nameAt, 32, 0xFF);
    if (count == 0 && noFile) {
        zorvmxf_log(ZORVMXF_LOG_DEBUG,
                    "%s: framelineInfo has not been converted (no valid values and no frameline file)", fn);
        return 0;
    }
    char name[128] = {};
    if (!noFile)
        text_at(h, nameAt, 32, name, sizeof name);
    const int32_t r = room > 0 ? zorvmxf_metadata_convert_frameline_to_json(name, pointers, count, out, room)
                               : ZORVMXF_ERR_NO_SPACE;
    if (r < 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: conversion of framelineInfo failed: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    *length_out = static_cast<uint32_t>(r);
    return 0;
}

namespace {

// Writes one descriptive set with `write` into the free room at the bottom of the static metadata buffer and
// adds it when the writer produced text.
template <typename Write>
int32_t add_set(zorvmxf_file_t* file, const char* name, Write write, const char* failure) {
    static const char* const fn = "zorvmxf_legacy_metadata_convert";
    zorvmxf_read_state* rs = zr_state(file);
    // The writer works directly in the free room and its result is its length: negative is a
    // failure, 0 means no set, and a positive number is the count of bytes written. It must not
    // reserve or add anything itself, as that would move the room under it.
    const int32_t room = zorvmxf_metadata_buffer_size_remain(file);
    char* bottom = reinterpret_cast<char*>(file->static_metadata + file->static_metadata_used);
    int32_t r = room > 0 ? write(bottom, static_cast<size_t>(room)) : ZORVMXF_ERR_NO_SPACE;
    if (r < 0) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, failure, fn, static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    if (r == 0)
        return 0;
    // The text already stands at the bottom, so the call recognises the address, copies nothing
    // and just claims the bytes. After a failed write nothing is claimed, and the next set starts
    // over at the same place.
    r = zorvmxf_read_dm_set_add(file, rs->active_generation_uid, name,
                                reinterpret_cast<const uint8_t*>(bottom), static_cast<uint32_t>(r));
    if (r != 0)
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: adding dm set failed: %ld (%s)", fn, static_cast<long>(r),
                    zorvmxf_strerror(r));
    return r;
}

// The look sets' texts name a failed set with this format (function, code, code text).
constexpr const char* kSetFailure = "%s: conversion failed: %ld (%s)";

// The clip sub-descriptor (and a texture processing sub-descriptor when the picture has none) the converted
// metadata goes into, from the handle's static metadata buffer.
int32_t reserve_subdescriptors(zorvmxf_file_t* file, zorvmxf_picture_essence_descriptor_t& picture,
                               const char* fn) {
    void* slot = nullptr;
    if (zorvmxf_static_metadata_buffer_reserve(file, sizeof(zorvmxf_clip_subdescriptor_t), &slot) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: failed to allocate %lu bytes for zorvmxf_clip_subdescriptor_t",
                    fn, static_cast<unsigned long>(sizeof(zorvmxf_clip_subdescriptor_t)));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The zeroing matters: convert_luts uses lut3d_count as the next free slot and needs it to
    // start at 0, and the optional fields must read as absent.
    std::memset(slot, 0, sizeof(zorvmxf_clip_subdescriptor_t));
    picture.clip_subdescriptor = static_cast<zorvmxf_clip_subdescriptor_t*>(slot);
    // An existing texture processing sub-descriptor is kept with its contents; the clip
    // sub-descriptor, by contrast, is replaced in any case.
    if (!picture.texture_processing_subdescriptor) {
        if (zorvmxf_static_metadata_buffer_reserve(file, sizeof(zorvmxf_texture_processing_subdescriptor_t),
                                                   &slot) != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not alloc buffer for clip subdescriptor", fn);
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memset(slot, 0, sizeof(zorvmxf_texture_processing_subdescriptor_t));
        picture.texture_processing_subdescriptor =
            static_cast<zorvmxf_texture_processing_subdescriptor_t*>(slot);
    }
    return ZORVMXF_OK;
}

// The look file information and up to four 3D LUTs into the colour processing record; *firstLut gets the
// first LUT converted and *firstIndex its element index (the LUT design set refers to it).
int32_t convert_luts(zorvmxf_file_t* file, zorvmxf_color_processing_t& cp, const zorvmxf_3d_lut_t** firstLut,
                     uint32_t* firstIndex, const char* fn) {
    void* slot = nullptr;
    uint32_t length = 0;
    // Look information is optional for the reader, so item may be null with length 0 here. A
    // nonzero result from the call ends the conversion.
    const uint8_t* item = zr_legacy_element(file, 7, &length);
    int32_t r = zorvmxf_look_file_information_to_rdd55(item, length, &cp);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion failed: %ld (%s)", fn, static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }

    for (uint32_t index = 0; index < 4; ++index) {
        item = zr_legacy_element(file, 3 + index, &length);
        if (!item)
            continue;
        // The mesh count comes from the file: size the reservation in 64 bits and refuse what the item cannot
        // hold.
        const uint64_t mesh = length >= 28 ? zorvmxf_be16(item + 24) : 0;
        // Each mesh point takes 6 bytes: a mesh of 33 needs 33 * 33 * 33 * 6 = 215622. The limit
        // of 256 gives 100663296, which still fits the 32-bit reservation below. The largest
        // 16-bit mesh stays far inside 64 bits, so the product cannot wrap before it is checked.
        const uint64_t bytes = mesh * mesh * mesh * 6;
        if (length < 28 || mesh > 256 || bytes > length) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorvmxf_lut3d_legacy_to_rdd55 failed: %ld (%s)", fn,
                        static_cast<long>(ZORVMXF_ERR_INVALID), zorvmxf_strerror(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_INVALID;
        }
        if (zorvmxf_static_metadata_buffer_reserve(file, static_cast<uint32_t>(bytes), &slot) != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: failed to allocate %lu bytes for 3D LUT buffer", fn,
                        static_cast<unsigned long>(bytes));
            return ZORVMXF_ERR_NO_SPACE;
        }
        // LUTs are packed in the order found. If the file holds only index 2, it goes into slot 0
        // and *firstIndex becomes 2.
        zorvmxf_3d_lut_t& lut = cp.lut_3ds[cp.lut3d_count];
        lut = zorvmxf_3d_lut_t{};
        lut.lut_3d_data.data = static_cast<uint8_t*>(slot);
        lut.lut_3d_data.length = static_cast<uint32_t>(bytes);
        r = zorvmxf_lut3d_legacy_to_rdd55(item, length, index, &cp.scene_color_encoding, &lut);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: zorvmxf_lut3d_legacy_to_rdd55 failed: %ld (%s)", fn,
                        static_cast<long>(r), zorvmxf_strerror(r));
            return r;
        }
        // The slot is counted only after its conversion has succeeded, so a failed LUT is not seen
        // as part of the record.
        ++cp.lut3d_count;
        // *firstLut must be null on entry. It then points into cp itself, not to a copy, so cp has
        // to stay in place until the design set has been written.
        if (!*firstLut) {
            *firstLut = &lut;
            *firstIndex = index;
        }
    }

    return ZORVMXF_OK;
}

// The video parameters and the custom 3D LUT design set, when the legacy metadata holds them.
int32_t add_look_sets(zorvmxf_file_t* file, const zorvmxf_3d_lut_t* firstLut, uint32_t firstIndex) {
    uint32_t length = 0;
    const char* const fn = "zorvmxf_legacy_metadata_convert";
    const uint8_t* item = zr_legacy_element(file, 1, &length);
    if (item) {
        // A shorter item would be read past its end by the copy below. A longer one is accepted,
        // and its extra bytes are ignored.
        if (length < sizeof(zorvmxf_look_video_param_t)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, kSetFailure, fn, static_cast<long>(ZORVMXF_ERR_INVALID),
                        zorvmxf_strerror(ZORVMXF_ERR_INVALID));
            return ZORVMXF_ERR_INVALID;
        }
        zorvmxf_look_video_param_t params;
        // Copying into a local structure avoids reading the fields through a pointer into the
        // window, where their alignment is not assured.
        std::memcpy(&params, item, sizeof params);
        ZORVMXF_TRY(add_set(
            file, "ZORV Video Parameters Gen2",
            [&](char* out, size_t room) {
                return zorvmxf_metadata_convert_look_video_param_to_json(&params, out, room);
            },
            kSetFailure));
    }
    item = zr_legacy_element(file, 2, &length);
    if (item) {
        ZORVMXF_TRY(add_set(
            file, "Custom 3D LUT Design Data",
            [&](char* out, size_t room) {
                uint32_t written = 0;
                const int32_t c = zorvmxf_legacy_metadata_convert_3dlut_design(item, length, firstLut, out,
                                                                               room, &written, firstIndex);
                // Folds the converter's separate code and length into the single result that
                // add_set expects; a length of 0 passes through as no set.
                return c != 0 ? c : static_cast<int32_t>(written);
            },
            kSetFailure));
    }

    return ZORVMXF_OK;
}

// The camera, converter and lens sets from the 4K header h. They are optional: a failure of one is logged and
// the remaining steps, the descriptor conversion among them, still run.
void add_camera_sets(zorvmxf_file_t* file, const uint8_t* h) {
    zorvmxf_camera_device_info_t device{};
    text_at(h, 760, 20, device.camera_model, sizeof device.camera_model);
    device.camera_serial_number = le32_at(h, 368);
    text_at(h, 736, 24, device.camera_software_package_name, sizeof device.camera_software_package_name);
    add_set(
        file, "Camera Device",
        [&](char* out, size_t room) { return zorvmxf_metadata_convert_dev_info_to_json(&device, out, room); },
        "%s: conversion of &camera_dev_info failed: %ld (%s)");

    // 0xFFFFFFFF in this field means that no converter is fitted. Even with another value the set
    // is left out when the model name is empty.
    if (le32_at(h, 2568) != 0xFFFFFFFF) {
        zorvmxf_lens_converter_t converter{};
        text_at(h, 2572, 64, converter.model, sizeof converter.model);
        text_at(h, 2636, 64, converter.serial_number, sizeof converter.serial_number);
        converter.focal_length_multiplier = le32_at(h, 2708);
        converter.light_loss_factor = le32_at(h, 2704);
        converter.physical_length = static_cast<int32_t>(le32_at(h, 2700));
        if (converter.model[0] != '\0')
            add_set(
                file, "Lens Converter",
                [&](char* out, size_t room) {
                    return zorvmxf_metadata_convert_lensconverter_to_json(&converter, out, room);
                },
                "%s: conversion of &lens_converter_info failed: %ld (%s)");
    }

    zorvmxf_lens_data_t lens{};
    float pixelAspect;
    const uint32_t aspectBits = le32_at(h, 196);
    std::memcpy(&pixelAspect, &aspectBits, 4);
    // Rounding to ten-thousandths first removes the float's error before the division cuts to
    // thousandths. 1.8 is stored as about 1.79999995, becomes 18000 and then 1800 over 1000;
    // cutting it directly would give 1799. NaN, infinity and negative values give 0, and the bound
    // of 4.0e10 keeps the quotient within 32 bits.
    const double scaled = std::round(double(pixelAspect) * 10000.0);
    lens.lens_squeeze_factor.num = std::isfinite(scaled) && scaled >= 0 && scaled < 4.0e10
                                       ? static_cast<uint32_t>(static_cast<uint64_t>(scaled) / 10)
                                       : 0;
    lens.lens_squeeze_factor.den = 1000;
    lens.lens_squeeze_factor_valid = 1;
    text_at(h, 920, 32, lens.lens_model, sizeof lens.lens_model);
    lens.lens_model_valid = 1;
    const uint32_t lensSerial = le32_at(h, 896);
    // The all-ones serial stands for unknown, so its valid flag stays 0 instead of the number
    // 4294967295 being reported.
    if (lensSerial != 0xFFFFFFFF) {
        std::snprintf(lens.lens_serial_number, sizeof lens.lens_serial_number, "%u", lensSerial);
        lens.lens_serial_number_valid = 1;
    }
    const uint32_t unit = le32_at(h, 884);
    // The limits are the same two 16-bit numbers in either case; the unit field only decides which
    // pair they go into. A unit other than 0 or 1 leaves both pairs marked as not valid.
    const zorvmxf_i32_range_t limits{le16_at(h, 964), le16_at(h, 966)};
    if (unit == 1) {
        lens.focus_limits_metric = limits;
        lens.focus_limits_metric_valid = 1;
    } else if (unit == 0) {
        lens.focus_limits_imperial = limits;
        lens.focus_limits_imperial_valid = 1;
    }
    add_set(
        file, "Lens Device",
        [&](char* out, size_t room) { return zorvmxf_metadata_convert_lensdata_to_json(&lens, out, room); },
        "%s: conversion of &lens_device failed: %ld (%s)");
}

// The two frame line sets from the 4K header h; a failure ends the conversion.
int32_t add_frame_lines(zorvmxf_file_t* file, const uint8_t* h) {
    for (uint32_t set = 1; set <= 2; ++set) {
        ZORVMXF_TRY(add_set(
            file, "Frame Line",
            [&](char* out, size_t room) {
                uint32_t written = 0;
                const int32_t c = zorvmxf_legacy_metadata_convert_framelines(h, out, room, &written, set);
                return c != 0 ? c : static_cast<int32_t>(written);
            },
            kSetFailure));
    }

    return ZORVMXF_OK;
}

// The recording medium and slate sets from the 4K header h; optional like the camera sets.
void add_recording_sets(zorvmxf_file_t* file, const uint8_t* h) {
    zorvmxf_rec_medium_t medium{};
    // One byte more than the 32-byte field, so that a text filling it keeps its last character.
    // Both converters work from this one copy.
    char mediumText[33];
    text_at(h, 676, 32, mediumText, sizeof mediumText);
    medium_type_convert(mediumText, medium.medium_type);
    medium_manufacturer_convert(mediumText, medium.manufacturer);
    text_at(h, 584, 32, medium.serial_number, sizeof medium.serial_number);
    add_set(
        file, "Recording Medium",
        [&](char* out, size_t room) {
            return zorvmxf_metadata_convert_rec_medium_to_json(&medium, out, room);
        },
        "%s: conversion of &medium_info failed: %ld (%s)");

    zorvmxf_rec_slate_t slate{};
    // The helpers return pointers into h, while text_at takes a base and an offset, hence the
    // subtraction. They must be given this zero-padded copy and not the original block, or the
    // offsets would not belong to h.
    text_at(h, static_cast<size_t>(zorvmxf_4k_camera_clip_name_ptr(h) - h),
            zorvmxf_4k_camera_clip_name_size(h), slate.clip_name, sizeof slate.clip_name);
    text_at(h, static_cast<size_t>(zorvmxf_4k_reel_name_ptr(h) - h), zorvmxf_4k_reel_name_size(h),
            slate.reel_name, sizeof slate.reel_name);
    text_at(h, 376, 4, slate.camera_index, sizeof slate.camera_index);
    text_at(h, 1336, 32, slate.cinematographer, sizeof slate.cinematographer);
    text_at(h, 1304, 32, slate.director, sizeof slate.director);
    text_at(h, 1368, 32, slate.production, sizeof slate.production);
    text_at(h, 1400, 32, slate.production_company, sizeof slate.production_company);
    text_at(h, 1280, 16, slate.scene, sizeof slate.scene);
    // Only the value 1 counts as a circled take; any other number is stored as 0.
    slate.circle_take = le32_at(h, 1268) == 1 ? 1 : 0;
    add_set(
        file, "Slate Info",
        [&](char* out, size_t room) { return zorvmxf_metadata_convert_rec_slate_to_json(&slate, out, room); },
        "%s: conversion of &slate_info failed: %ld (%s)");
}

} // namespace

// Converts the elements recorded in the table into the picture's sub-descriptors and the list of
// sets. The order matters: the sub-descriptors must exist before the LUTs are stored in them, and
// the LUTs must be converted before the design set that refers to the first one. A failure part
// way does not remove sets already added.
int32_t zorvmxf_legacy_metadata_convert(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_legacy_metadata_convert";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!has_picture(file))
        return could_not_get(file, fn, "ZorvFileV3");
    uint32_t blockLength = 0;
    const uint8_t* block = zr_legacy_element(file, 0, &blockLength);
    // The block is copied into a buffer of 4096 bytes, so a longer one is refused. An absent block
    // has length 0 and gets through with just the warning.
    if (blockLength > 4096) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: metadata block is too big (%lu > %zd)", fn,
                    static_cast<unsigned long>(blockLength), static_cast<size_t>(4096));
        return ZORVMXF_ERR_INVALID;
    }
    if (blockLength < 4096)
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: metadata block smaller (%lu) than expected (%zd))", fn,
                    static_cast<unsigned long>(blockLength), static_cast<size_t>(4096));
    // A short block is read as if the missing tail were zero, never past its end.
    uint8_t h[4096] = {};
    if (block)
        std::memcpy(h, block, blockLength);

    zorvmxf_picture_essence_descriptor_t& picture = rs->picture;
    int32_t r = reserve_subdescriptors(file, picture, fn);
    if (r != 0)
        return r;
    const zorvmxf_3d_lut_t* firstLut = nullptr;
    uint32_t firstIndex = 0;
    ZORVMXF_TRY(convert_luts(file, picture.clip_subdescriptor->color_processing, &firstLut, &firstIndex, fn));
    ZORVMXF_TRY(add_look_sets(file, firstLut, firstIndex));
    add_camera_sets(file, h);
    ZORVMXF_TRY(add_frame_lines(file, h));
    add_recording_sets(file, h);

    // The header's remaining values go into the descriptor last, after the sets, so an earlier
    // return leaves this step undone.
    r = zorvmxf_4k_to_rdd55_descriptor(h, rs->picture_essence_type == 5 ? 1 : 0, &picture);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of ZorvFileV3 to RDD55 failed: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // A failure here is returned to the caller although the sets and the descriptor have already
    // been filled in.
    r = zorvmxf_aspect_ratio_from_4k_legacy(h, &picture.aspect_ratio);
    if (r != 0)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "calculating aspect ratio failed: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
    return r;
}
