// The clip sub-descriptor tree: sensor characteristics with dimensions and acquisition rectangle, colour
// processing with scene colour encoding, CDL, look, 3D LUTs and the colour correction tables per ND position.
#include "DescriptorItems.h"

#include "Klv.h"

#include <cstring>

namespace {

// The helpers put this name into their messages whichever parse function called them, so a failure
// in the colour processing is logged under the clip's name too.
const char* const kFn = "zorvmxf_clip_subdescriptor_parse";

// The format must take the code as %ld and then its text as %s, in that order. It arrives as a
// variable, so the compiler cannot check the messages passed down from the callers.
void log_code(const char* format, int32_t r) {
    zorvmxf_log(ZORVMXF_LOG_ERROR, format, static_cast<long>(r), zorvmxf_strerror(r));
}

// Item of a set; `width` > 0 exact (ZORVMXF_ERR_INVALID "%s: invalid tag for %s"), < 0 at least.
int32_t item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, int64_t width,
             zorvmxf_byte_range_t* v, uint32_t lengthSize) {
    // All item lookups here pass through this call. A width of 0 leaves the length unchecked, so
    // the caller must look at v->length. lengthSize is the size of the items' length field: 2 for
    // two-byte lengths, 0 for BER lengths.
    return zr_sized_item(file, set, name, width, v, kFn, lengthSize);
}

// Looks an item up like item(), but also logs when it is missing. A `message` replaces the default
// text and goes through log_code, so it needs %ld and %s. The code is returned unchanged for
// ZORVMXF_TRY.
int32_t required_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, int64_t width,
                      zorvmxf_byte_range_t* v, uint32_t lengthSize, const char* message = nullptr) {
    const int32_t r = item(file, set, name, width, v, lengthSize);
    // ZORVMXF_ERR_INVALID is left out because the lookup has already reported the wrong width;
    // logging here would report it twice.
    if (r == ZORVMXF_ERR_NOT_FOUND || (r != 0 && r != ZORVMXF_ERR_INVALID)) {
        if (message)
            log_code(message, r);
        else
            zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding %s: %ld (%s)", name, static_cast<long>(r),
                        zorvmxf_strerror(r));
    }
    return r;
}

// A text of at most 256 bytes.
int32_t text(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name,
             zorvmxf_utf16_string_t* out, uint32_t lengthSize, const char* label) {
    // Uses item() and not required_item(), so a missing text is returned without a message and
    // each caller decides whether that matters.
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(item(file, set, name, 0, &v, lengthSize));
    // The record's text array has a fixed size, so the length is checked before the copy. A text
    // that fills it exactly is still accepted.
    if (v.length > sizeof out->text) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s length %lu exceeds limit %lu", kFn, label,
                    static_cast<unsigned long>(v.length), static_cast<unsigned long>(sizeof out->text));
        return ZORVMXF_ERR_INVALID;
    }
    // The length counts bytes, not characters, and bytes of the array behind it are not cleared.
    out->length = static_cast<uint32_t>(v.length);
    std::memcpy(out->text, v.data, v.length);
    return 0;
}

// Separates three outcomes: a missing item gives 0 with the flag at 0, a text that was read gives
// 0 with the flag at 1, and anything else gives an error with the flag at 0. It reads two-byte
// lengths only, so sets with BER lengths have to call text() themselves.
int32_t optional_text(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name,
                      uint8_t* present, zorvmxf_utf16_string_t* out, const char* label) {
    *present = 0;
    const int32_t r = text(file, set, name, out, 2, label);
    if (r == ZORVMXF_ERR_NOT_FOUND)
        return 0;
    if (r == 0)
        *present = 1;
    return r;
}

// Copies an item of any length into space reserved from the handle's static metadata buffer and
// points `out` at the copy. The block therefore belongs to the handle and must not be freed
// through the descriptor.
int32_t copy_data(zorvmxf_file_t* file, const zorvmxf_byte_range_t& v, zorvmxf_data_block_t* out,
                  const char* message) {
    void* slot = nullptr;
    // The length is compared first, because the reservation takes 32 bits and a longer item would
    // be cut to a smaller request than memcpy then fills. Both cases are reported as lack of
    // space.
    if (v.length > UINT32_MAX ||
        zorvmxf_static_metadata_buffer_reserve(file, static_cast<uint32_t>(v.length), &slot) != 0) {
        log_code(message, ZORVMXF_ERR_NO_SPACE);
        return ZORVMXF_ERR_NO_SPACE;
    }
    std::memcpy(slot, v.data, v.length);
    out->data = static_cast<uint8_t*>(slot);
    out->length = static_cast<uint32_t>(v.length);
    return 0;
}

// Follows a strong reference item to the set it names.
int32_t referenced(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* item_name,
                   const char* set_name, zorvmxf_byte_range_t* out, const char* missingMessage,
                   const char* notFoundLabel, uint32_t lengthSize = 2, uint8_t** key = nullptr) {
    // Works in two steps: the item gives a 16-byte instance UID, and the UID together with the key
    // for set_name finds the set. lengthSize applies to the referring set alone; the set found may
    // use another size. `key` is optional and receives the place of the found set's key.
    zorvmxf_byte_range_t ref{};
    int32_t r = item(file, set, item_name, -16, &ref, lengthSize);
    if (r != 0) {
        log_code(missingMessage, r);
        return r;
    }
    // ref.data is read as 16 bytes, which the width of -16 (at least 16) has made sure of.
    r = zorvmxf_find_set_by_instance_uid(file, ref.data, key, zorvmxf_key_from_item_name_get(set_name), out);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s not found: %ld (%s)", kFn, notFoundLabel, static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    return 0;
}

// Array item header: count and element size, bounded by the item.
int32_t array_header(const zorvmxf_byte_range_t& v, uint32_t elementSize, uint32_t* count) {
    // An array starts with two 32-bit numbers, the count and the element size, so its elements
    // begin at byte 8. The length is tested first because the element size lies in bytes 4 to 7.
    // Three references of 16 bytes take 8 + 48 = 56 bytes.
    if (v.length < 8 || zorvmxf_be32(v.data + 4) != elementSize) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid batch element size %u", kFn,
                    v.length >= 8 ? zorvmxf_be32(v.data + 4) : 0u);
        return ZORVMXF_ERR_INVALID;
    }
    // Holds the count against the item's length. The callers depend on it: they step through data
    // + 8 + size * i up to the count without another bounds check.
    return zorvmxf_batch_check(v.data, v.length, elementSize, count) == 0 ? 0 : ZORVMXF_ERR_INVALID;
}

// Reads one colour correction table: the UID leads to its set, and the set's data item is copied
// into the handle's buffer. Both the present and the deprecated form of the tables end here.
int32_t tbcc_data_set(zorvmxf_file_t* file, const uint8_t* uid, zorvmxf_data_block_t* out) {
    zorvmxf_byte_range_t set{}, v{};
    int32_t r = zorvmxf_find_set_by_instance_uid(
        file, uid, nullptr, zorvmxf_key_from_item_name_get("Color Correction Table"), &set);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: TBCC data set not found: %ld (%s)", kFn, static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    // The table's set has BER lengths (0), although the colour processing set that refers to it
    // uses two-byte ones.
    if ((r = item(file, &set, "Color Correction Table Data", 0, &v, 0)) != 0) {
        log_code("error finding TBCC data in TBCC data set: %ld (%s)", r);
        return r;
    }
    return copy_data(file, v, out, "error reserving buffer for TBCC data: %ld (%s)");
}

// Reads the present form: an array of references to tables and a map with one byte per ND position
// naming the table to use. Two tables with the map 0, 1, 1 serve three positions. A missing item
// gives an error too, which the caller takes as a reason to try the deprecated form.
int32_t tbcc_sets(zorvmxf_file_t* file, const zorvmxf_byte_range_t* cp, zorvmxf_tbcc_data_sets_t* sets,
                  const char* tablesName, const char* mapName, uint32_t* mapCount) {
    sets->count = 0;
    *mapCount = 0;
    zorvmxf_byte_range_t tables{}, map{};
    ZORVMXF_TRY(item(file, cp, tablesName, 0, &tables, 2));
    uint32_t n = 0;
    ZORVMXF_TRY(array_header(tables, 16, &n));
    // Surplus tables are dropped with a warning. A map entry that names a dropped one is then out
    // of range and fails below.
    if (n > 16) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: limiting to %u TBCC data sets", kFn, 16u);
        n = 16;
    }
    for (uint32_t i = 0; i < n; ++i) {
        ZORVMXF_TRY(tbcc_data_set(file, tables.data + 8 + 16 * i, &sets->data[i]));
        // Counted only after the table was read, so `count` covers complete data sets even when a
        // later one fails.
        ++sets->count;
    }
    ZORVMXF_TRY(item(file, cp, mapName, 0, &map, 2));
    uint32_t m = 0;
    ZORVMXF_TRY(array_header(map, 1, &m));
    if (m > 16) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: limiting to %u TBCC map entries", kFn, 16u);
        m = 16;
    }
    for (uint32_t i = 0; i < m; ++i) {
        // A map entry names one of the data sets read; anything else would index past them.
        if (map.data[8 + i] >= sets->count && sets->count != 0)
            return ZORVMXF_ERR_INVALID;
        sets->map[i] = map.data[8 + i];
    }
    *mapCount = m;
    return 0;
}

// Reads the older form, which has one table reference per ND position and no map, and builds the
// tables and map of the present form from it. References A, B, A give the data sets A and B, the
// map 0, 1, 0 and a map count of 3.
int32_t tbcc_deprecated(zorvmxf_file_t* file, const zorvmxf_byte_range_t& v, zorvmxf_tbcc_data_sets_t* sets,
                        uint32_t* mapCount) {
    sets->count = 0;
    *mapCount = 0;
    uint32_t n = 0;
    ZORVMXF_TRY(array_header(v, 16, &n));
    if (n > 16) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: limiting to %u TBCC data sets", kFn, 16u);
        n = 16;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* uid = v.data + 8 + 16 * i;
        bool seen = false;
        // Looks for the same UID at an earlier position, so that a table shared by several
        // positions is copied into the handle's buffer only once.
        for (uint32_t j = 0; j < i && !seen; ++j) {
            if (std::memcmp(uid, v.data + 8 + 16 * j, 16) == 0) {
                // Position j has been handled before, so its map entry is already filled, whether
                // it was read itself or found as a repeat.
                sets->map[i] = sets->map[j];
                seen = true;
            }
        }
        if (seen)
            continue;
        ZORVMXF_TRY(tbcc_data_set(file, uid, &sets->data[sets->count]));
        // The map takes the index of the table just read, and only then does the count move on; a
        // failed read leaves it unchanged.
        sets->map[i] = static_cast<uint8_t>(sets->count++);
    }
    *mapCount = n;
    return 0;
}

// Reads three floats from an array item. The item must be exactly 8 bytes of header and 3 * 4
// bytes of values, 20 in all.
int32_t cdl_array(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, const char* label,
                  float* out) {
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(required_item(file, set, name, 0, &v, 2));
    if (v.length != 20) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s has invalid length %lu", label,
                    static_cast<unsigned long>(v.length));
        return ZORVMXF_ERR_INVALID;
    }
    // The header must agree with the length: 20 bytes could also be six elements of 2 bytes, which
    // would be misread as floats.
    if (zorvmxf_be32(v.data) != 3 || zorvmxf_be32(v.data + 4) != 4) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s has array parameters %lu/%lu", label,
                    static_cast<unsigned long>(zorvmxf_be32(v.data)),
                    static_cast<unsigned long>(zorvmxf_be32(v.data + 4)));
        return ZORVMXF_ERR_INVALID;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = zorvmxf_be_float(v.data + 8 + 4 * i);
    return 0;
}

} // namespace

// Copies the two 16-byte labels of a colour encoding set. The set is read with two-byte lengths,
// also when a 3D LUT set with BER lengths refers to it. If the second label fails, the first is
// already stored.
int32_t zorvmxf_color_encoding_parse(zorvmxf_file_t* file, zorvmxf_color_encoding_t* out,
                                     const zorvmxf_byte_range_t* set) {
    if (!file || !out || !set) {
        ZORVMXF_NULL_ARG("zorvmxf_color_encoding_parse");
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(required_item(file, set, "Color Encoding Primaries And White Point", -16, &v, 2,
                              "error finding color encoding primaries and white point: %ld (%s)"));
    std::memcpy(out->primaries_and_white_point, v.data, 16);
    ZORVMXF_TRY(required_item(file, set, "Color Encoding Transfer Function", -16, &v, 2,
                              "error finding color encoding transfer function: %ld (%s)"));
    std::memcpy(out->transfer_function, v.data, 16);
    return 0;
}

namespace {

// Follows a reference to a colour encoding set and parses that set. lengthSize describes the set
// holding the reference, not the encoding. The label names the encoding in the messages, as the
// colour processing and both ends of a 3D LUT share this code.
int32_t encoding_ref(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* itemName,
                     const char* label, zorvmxf_color_encoding_t* out, const char* missing,
                     uint32_t lengthSize) {
    zorvmxf_byte_range_t enc{};
    int32_t r = referenced(file, set, itemName, "Color Encoding", &enc, missing, label, lengthSize);
    if (r != 0)
        return r;
    if ((r = zorvmxf_color_encoding_parse(file, out, &enc)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: %s parsing failed: %ld / %s", kFn, label, static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    return 0;
}

} // namespace

// Reads a 3D LUT set, whose items have BER lengths. Numbers and labels are copied into `lut`,
// while the table data goes into the handle's buffer and `lut` points to it. All items but the
// identifier are required, and the first failure ends the parse with the earlier fields already
// set.
int32_t zorvmxf_3d_lut_parse(zorvmxf_file_t* file, zorvmxf_3d_lut_t* lut, const zorvmxf_byte_range_t* set) {
    if (!file || !lut || !set) {
        ZORVMXF_NULL_ARG("zorvmxf_3d_lut_parse");
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t v{};
    int32_t r;
    ZORVMXF_TRY(required_item(file, set, "3D LUT Scaling Factor", -4, &v, 0,
                              "error finding lut 3d scaling factor: %ld (%s)"));
    lut->scaling_factor = zorvmxf_be32(v.data);
    ZORVMXF_TRY(required_item(file, set, "3D LUT Normalization Gain", -4, &v, 0,
                              "error finding lut 3d normalization gain: %ld (%s)"));
    lut->normalization_gain = zorvmxf_be_float(v.data);
    ZORVMXF_TRY(required_item(file, set, "3D LUT Normalization Offset", -4, &v, 0,
                              "error finding lut 3d normalization offset: %ld (%s)"));
    lut->normalization_offset = zorvmxf_be_float(v.data);
    ZORVMXF_TRY(required_item(file, set, "3D LUT Mesh Points Per Channel", -2, &v, 0,
                              "error finding lut 3d mesh points per channel: %ld (%s)"));
    lut->mesh_points_per_channel = zorvmxf_be16(v.data);
    ZORVMXF_TRY(required_item(file, set, "3D LUT Data", 0, &v, 0, "error finding lut 3d data: %ld (%s)"));
    ZORVMXF_TRY(copy_data(file, v, &lut->lut_3d_data, "error reserving buffer for lut 3d data: %ld (%s)"));
    ZORVMXF_TRY(required_item(file, set, "3D LUT Data Layout", -16, &v, 0,
                              "error finding lut 3d data layout: %ld (%s)"));
    std::memcpy(lut->data_layout, v.data, 16);
    ZORVMXF_TRY(encoding_ref(file, set, "3D LUT Source Color Encoding", "Source Color Encoding",
                             &lut->source_color_encoding, "error finding source color encoding: %ld (%s)",
                             0));
    ZORVMXF_TRY(encoding_ref(file, set, "3D LUT Target Color Encoding", "Target Color Encoding",
                             &lut->target_color_encoding, "error finding target color encoding: %ld (%s)",
                             0));
    // Cleared before the lookup, so a reused record cannot keep the flag of an earlier LUT.
    // optional_text() would not do here, because it reads two-byte lengths.
    lut->identifier_present = 0;
    r = text(file, set, "3D LUT Identifier", &lut->identifier, 0, "LUT 3D Identifier");
    if (r == 0)
        lut->identifier_present = 1;
    else if (r != ZORVMXF_ERR_NOT_FOUND)
        return r;
    return 0;
}

// Fills the colour processing in a fixed order: flags, scene encoding, CDL, look texts, 3D LUTs,
// then the correction tables of both directions. It returns at the first error and leaves what it
// has stored until then, so the result is only usable after a return of 0.
int32_t zorvmxf_color_processing_parse(zorvmxf_file_t* file, zorvmxf_color_processing_t* cp,
                                       const zorvmxf_byte_range_t* set) {
    if (!file || !cp || !set) {
        ZORVMXF_NULL_ARG("zorvmxf_color_processing_parse");
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t v{};
    int32_t r;
    ZORVMXF_TRY(required_item(file, set, "White Balance Applied", 1, &v, 2));
    // Any value but zero counts as true and is stored as 1.
    cp->white_balance_applied = v.data[0] != 0;
    ZORVMXF_TRY(encoding_ref(file, set, "Scene Color Encoding", "Scene Color Encoding",
                             &cp->scene_color_encoding, "error finding scene color encoding: %ld (%s)", 2));
    ZORVMXF_TRY(required_item(file, set, "Color Look Applied", 1, &v, 2));
    cp->color_look_applied = v.data[0] != 0;
    ZORVMXF_TRY(required_item(file, set, "Look Modified", 1, &v, 2));
    cp->look_modified = v.data[0] != 0;
    // Each call stores its code in `r`, and || stops at the first that is not 0, so `r` holds the
    // code of the array that failed.
    if ((r = cdl_array(file, set, "CDL Slope", "CDL slope", cp->cdl_slope)) != 0 ||
        (r = cdl_array(file, set, "CDL Offset", "CDL offset", cp->cdl_offset)) != 0 ||
        (r = cdl_array(file, set, "CDL Power", "CDL power", cp->cdl_power)) != 0)
        return r;
    ZORVMXF_TRY(required_item(file, set, "CDL Saturation", 0, &v, 2));
    if (v.length != 4) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "CDL saturation has invalid length %lu",
                    static_cast<unsigned long>(v.length));
        return ZORVMXF_ERR_INVALID;
    }
    cp->cdl_saturation = zorvmxf_be_float(v.data);
    cp->look_intensity_present = 0;
    // Stored as the raw 32-bit number, unlike the saturation above, which is converted to a float.
    if ((r = item(file, set, "Look Intensity", -4, &v, 2)) == 0) {
        cp->look_intensity = zorvmxf_be32(v.data);
        cp->look_intensity_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    // A text that is absent gives 0 here, so the chain goes on; only a text that is present but
    // cannot be read ends the parse.
    if ((r = optional_text(file, set, "Look File Name", &cp->look_file_name_present, &cp->look_file_name,
                           "Look File Name")) != 0 ||
        (r = optional_text(file, set, "Look Note", &cp->look_note_present, &cp->look_note, "Look Note")) !=
            0 ||
        (r = optional_text(file, set, "Video Rendering Version", &cp->video_rendering_version_present,
                           &cp->video_rendering_version, "Video Rendering Version")) != 0)
        return r;
    // Stays 0 until every LUT is parsed, so a failure halfway does not leave a count that covers
    // unfinished entries.
    cp->lut3d_count = 0;
    if ((r = item(file, set, "3D LUTs", 0, &v, 2)) == 0) {
        uint32_t n = 0;
        ZORVMXF_TRY(array_header(v, 16, &n));
        // Keeps the index into lut_3ds below 8. LUTs beyond that are dropped with a warning, and
        // the count stored afterwards is the limited one.
        if (n > 8) {
            zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: limiting to %u 3D LUTs", kFn, 8u);
            n = 8;
        }
        for (uint32_t i = 0; i < n; ++i) {
            zorvmxf_byte_range_t lut{};
            r = zorvmxf_find_set_by_instance_uid(file, v.data + 8 + 16 * i, nullptr,
                                                 zorvmxf_key_from_item_name_get("3D LUT"), &lut);
            if (r != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: LUT3D index %u not found: %ld (%s)", kFn, i,
                            static_cast<long>(r), zorvmxf_strerror(r));
                return r;
            }
            if ((r = zorvmxf_3d_lut_parse(file, &cp->lut_3ds[i], &lut)) != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: failed to parse subdescriptors", kFn);
                return r;
            }
        }
        cp->lut3d_count = n;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    // These count ND positions, not tables, and are compared after both directions were read.
    uint32_t forward = 0, inverse = 0;
    struct Side {
        zorvmxf_tbcc_data_sets_t* sets;
        const char* tables;
        const char* map;
        const char* deprecated;
        uint32_t* count;
    } sides[] = {
        {&cp->forward_tbcc, "Forward Color Correction Tables", "Forward Color Correction Map",
         "Forward Color Correction", &forward},
        {&cp->inverse_tbcc, "Inverse Color Correction Tables", "Inverse Color Correction Map",
         "Inverse Color Correction", &inverse},
    };
    // Handles both directions alike. Any failure of the present form leads to the deprecated one,
    // which resets the counts before it starts. If that item cannot be had either, the direction
    // counts as having no ND positions and the parse goes on; an error inside a deprecated item
    // that was found ends it.
    for (Side& s : sides) {
        if (tbcc_sets(file, set, s.sets, s.tables, s.map, s.count) == 0)
            continue;
        zorvmxf_byte_range_t old{};
        if (item(file, set, s.deprecated, 0, &old, 2) == 0) {
            ZORVMXF_TRY(tbcc_deprecated(file, old, s.sets, s.count));
        } else {
            *s.count = 0;
        }
    }
    // Both directions must describe the same ND positions. Two zeros pass, so a clip without
    // tables is accepted, but 3 forward and 0 inverse entries are refused.
    if (forward != inverse) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "%s: invalid tbcc data - forward tbcc data count %u does not match inverse tbcc data "
                    "count %u (= ND filter count)",
                    kFn, forward, inverse);
        return ZORVMXF_ERR_INVALID;
    }
    cp->nd_filter_count = forward;
    return 0;
}

// Reads the sensor's name, pixel pitch, dimensions, acquisition rectangle and pixel mask. A
// non-zero `ber` means that the items of this set have BER lengths; the dimensions and rectangle
// sets it refers to are read with two-byte lengths either way.
int32_t zorvmxf_sensor_characteristics_parse(zorvmxf_file_t* file, zorvmxf_sensor_characteristics_t* sc,
                                             const zorvmxf_byte_range_t* set, int32_t ber) {
    if (!file || !sc || !set) {
        ZORVMXF_NULL_ARG("zorvmxf_sensor_characteristics_parse");
        return ZORVMXF_ERR_PARAM;
    }
    const uint32_t ls = ber ? 0 : 2;
    zorvmxf_byte_range_t v{};
    int32_t r = text(file, set, "Sensor Name", &sc->sensor_name, ls, "Sensor Name");
    if (r != 0) {
        // text() keeps quiet about a missing item, but the name is required here, so the message
        // is written at this place.
        if (r == ZORVMXF_ERR_NOT_FOUND)
            log_code("error finding sensor name: %ld (%s)", r);
        return r;
    }
    // The width of 4 is exact, because the value is read as one 32-bit float.
    ZORVMXF_TRY(required_item(file, set, "Sensor Pixel Pitch", 4, &v, ls));
    sc->pixel_pitch = zorvmxf_be_float(v.data);
    zorvmxf_byte_range_t dims{};
    ZORVMXF_TRY(referenced(file, set, "Overall Sensor Dimensions", "Sensor Dimensions", &dims,
                           "error finding image sensor dimensions: %ld (%s)", "Image Sensor Dimensions", ls));
    ZORVMXF_TRY(required_item(file, &dims, "Sensor Width", 4, &v, 2));
    sc->dimensions.width = zorvmxf_be_float(v.data);
    ZORVMXF_TRY(required_item(file, &dims, "Sensor Height", 4, &v, 2));
    sc->dimensions.height = zorvmxf_be_float(v.data);
    zorvmxf_byte_range_t rect{};
    ZORVMXF_TRY(referenced(file, set, "Sensor Acquisition Rectangle", "Rectangle", &rect,
                           "error finding sensor acquisition rectangle: %ld (%s)",
                           "Sensor Acquisition Rectangle", ls));
    // `fields` and `names` belong together by index. Changing the order of one without the other
    // would store a value in the wrong field without any error.
    uint16_t* fields[] = {&sc->acquisition_rectangle.top_offset, &sc->acquisition_rectangle.left_offset,
                          &sc->acquisition_rectangle.width, &sc->acquisition_rectangle.height};
    const char* names[] = {"Rectangle Top Offset", "Rectangle Left Offset", "Rectangle Width",
                           "Rectangle Height"};
    for (int i = 0; i < 4; ++i) {
        ZORVMXF_TRY(required_item(file, &rect, names[i], 2, &v, 2));
        *fields[i] = zorvmxf_be16(v.data);
    }
    // A missing item is logged but accepted and counts as an inactive mask. One that is there but
    // cannot be read ends the parse.
    r = item(file, set, "Sensor User Pixel Mask Active", 1, &v, ls);
    if (r == 0) {
        sc->sensor_user_pixel_mask_active = v.data[0] != 0;
    } else if (r == ZORVMXF_ERR_NOT_FOUND) {
        log_code("error finding sensor user pixel mask active: %ld (%s)", r);
        sc->sensor_user_pixel_mask_active = 0;
    } else {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error reading %s: %ld (%s)", "Sensor User Pixel Mask Active",
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // Set to 1 only after the copy has succeeded, so the flag never announces a mask without data.
    // The mask is read whether or not the item above says it is active.
    sc->sensor_user_pixel_mask_data_present = 0;
    if ((r = item(file, set, "Sensor User Pixel Mask Data", 0, &v, ls)) == 0) {
        ZORVMXF_TRY(copy_data(file, v, &sc->sensor_user_pixel_mask_data,
                              "error reserving buffer for sensor user pixel mask data: %ld (%s)"));
        sc->sensor_user_pixel_mask_data_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    return 0;
}

// Starts at the top of the tree and follows one reference to the sensor characteristics and one to
// the colour processing, handing each set found to its own parser. Both are required; only the
// checksum type may be missing. The first error is returned, with the parts read before it left in
// `clip`.
int32_t zorvmxf_clip_subdescriptor_parse(zorvmxf_file_t* file, zorvmxf_clip_subdescriptor_t* clip,
                                         const zorvmxf_byte_range_t* set) {
    if (!file || !clip || !set) {
        ZORVMXF_NULL_ARG(kFn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t v{};
    clip->image_checksum_type_present = 0;
    // Accepts one byte or more and uses the first.
    int32_t r = item(file, set, "Image Checksum Type", -1, &v, 2);
    if (r == 0) {
        clip->image_checksum_type = v.data[0];
        clip->image_checksum_type_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    zorvmxf_byte_range_t sensor{};
    uint8_t* sensorKey = nullptr;
    // This lookup also asks for the set's key, since the length size of the sensor items has to be
    // known before any of them can be read.
    ZORVMXF_TRY(referenced(file, set, "Image Sensor Characteristics", "Sensor Characteristics", &sensor,
                           "error finding image sensor characteristics: %ld (%s)",
                           "Image Sensor Characteristics", 2, &sensorKey));
    // The sensor characteristics set says in its key whether its items carry BER lengths.
    const bool ber = sensorKey && sensorKey[5] == 0x13;
    ZORVMXF_TRY(
        zorvmxf_sensor_characteristics_parse(file, &clip->sensor_characteristics, &sensor, ber ? 1 : 0));
    zorvmxf_byte_range_t processing{};
    ZORVMXF_TRY(referenced(file, set, "Clip Color Processing", "Color Processing", &processing,
                           "error finding clip color processing: %ld (%s)", "Clip Color Processing"));
    return zorvmxf_color_processing_parse(file, &clip->color_processing, &processing);
}
