// Processing sub-descriptors of the picture descriptor (plain, ZORVRAW, ZORVCORE) with their parameters
// tables, and the texture processing sub-descriptors of both generations.
#include "DescriptorItems.h"

#include "Klv.h"

#include <cstring>

namespace {

// Turns sub-descriptor sets of a picture descriptor into caller-owned structs, looking up each
// item by its display name. A caller hands in the value range of one set; the ZORVRAW and ZORVCORE
// parsers first run the plain parser on the same set and struct and then add their own items, and
// both texture generations start with the common texture parser in the same way. Mandatory items
// end the parse with an error code, while optional ones are paired with a present flag.
// Variable-length bytes go into the static metadata buffer of the file handle, so the structs hold
// pointers into it.
const char* const kFn = "zorvmxf_picture_essence_processing_subdescriptor_parse";

// Item by name; ZORVMXF_ERR_NOT_FOUND absent. `width` > 0: exact length (ZORVMXF_ERR_INVALID with "%s:
// invalid tag for %s"); < 0: at least.
int32_t item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, int64_t width,
             zorvmxf_byte_range_t* value, uint32_t lengthSize = 2) {
    // The function name passed on is the same for all parsers here, so a message about a texture
    // item also carries the name of the picture processing parser.
    return zr_sized_item(file, set, name, width, value, kFn, lengthSize);
}

int32_t text(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name,
             zorvmxf_utf16_string_t* out, uint32_t lengthSize = 2) {
    // A name without a key record gives the same code as an item missing from the set, so callers
    // that treat the item as optional skip both alike.
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get(name);
    if (!record)
        return ZORVMXF_ERR_NOT_FOUND;
    // The reader takes the length size by pointer, so it gets a local copy that it may change
    // without touching the caller's value.
    uint32_t ls = lengthSize;
    return zorvmxf_read_local_tag_utf16_string_via_key(file, out, set, record, &ls, 1);
}

// Copies an item's bytes into the static metadata buffer.
int32_t copy_data(zorvmxf_file_t* file, const zorvmxf_byte_range_t& value, zorvmxf_data_block_t* out,
                  const char* message) {
    // The output block is written only after the reservation succeeded; on failure it keeps its
    // earlier contents. The message must take a long and a string, in that order, because the code
    // and its text are passed to it.
    void* slot = nullptr;
    // The length is compared before the cast because the reservation takes 32 bits: a length of
    // 4294967296 would otherwise be cut to 0 and reserve nothing for the copy that follows.
    if (value.length > UINT32_MAX ||
        zorvmxf_static_metadata_buffer_reserve(file, static_cast<uint32_t>(value.length), &slot) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, message, static_cast<long>(ZORVMXF_ERR_NO_SPACE),
                    zorvmxf_strerror(ZORVMXF_ERR_NO_SPACE));
        return ZORVMXF_ERR_NO_SPACE;
    }
    std::memcpy(slot, value.data, value.length);
    out->data = static_cast<uint8_t*>(slot);
    out->length = static_cast<uint32_t>(value.length);
    return 0;
}

// An optional 4-byte number: absent leaves `present` as it is; a damaged item is logged under `label`.
int32_t optional_u32(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, int64_t width,
                     const char* label, uint32_t* out, uint8_t* present) {
    // The flag is not cleared here, so a caller must set it to 0 before the call if absence is to
    // be readable from it.
    zorvmxf_byte_range_t v{};
    // The width has to be 4 or -4, since the conversion below reads four bytes: 4 refuses longer
    // items, -4 accepts them and uses their first four bytes.
    const int32_t r = item(file, set, name, width, &v);
    if (r == 0) {
        *out = zorvmxf_be32(v.data);
        *present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error reading %s: %ld (%s)", label, static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    return 0;
}

// The optional unit calibration data and its type; both generations carry them under their own item names.
int32_t unit_calibration(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* dataName,
                         const char* typeName, const char* message,
                         zorvmxf_picture_essence_processing_subdescriptor_t* p) {
    zorvmxf_byte_range_t v{};
    int32_t r;
    // Cleared before the lookup, so an absent item, a damaged one or a full metadata buffer all
    // leave the flag at 0; it becomes 1 only once the bytes are copied.
    p->unit_calibration_data_present = 0;
    // Width 0 asks for neither an exact nor a minimum length, as calibration data may have any
    // size.
    if ((r = item(file, set, dataName, 0, &v)) == 0) {
        ZORVMXF_TRY(copy_data(file, v, &p->unit_calibration_data, message));
        p->unit_calibration_data_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    // The type is looked up whether or not data was found, so either may be present without the
    // other and a reader has to test both flags.
    p->unit_calibration_data_type_present = 0;
    // At least 16 bytes are required because exactly 16 are copied; anything behind them is
    // ignored.
    if ((r = item(file, set, typeName, -16, &v)) == 0) {
        std::memcpy(p->unit_calibration_data_type, v.data, 16);
        p->unit_calibration_data_type_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    return 0;
}

// Fills one table from the set whose instance UID is given. Name, version and data are all
// mandatory here: the first one that fails is logged and its code returned, with the fields before
// it already filled.
int32_t parameters_table(zorvmxf_file_t* file, const uint8_t* uid,
                         zorvmxf_image_processing_model_parameters_table_t* t) {
    zorvmxf_byte_range_t set{};
    // The UID alone names the set; the key record passed along is that of the parameters table
    // set.
    int32_t r = zorvmxf_find_set_by_instance_uid(
        file, uid, nullptr, zorvmxf_key_from_item_name_get("Image Processing Model Parameters Table"), &set);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: image processing model parameters table not found: %ld (%s)", kFn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // This and the two reads below pass length size 0 instead of the default 2 used for items of
    // the sub-descriptor sets themselves.
    if ((r = text(file, &set, "Image Processing Model Parameters Name", &t->name, 0)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "error finding name in image processing model parameters table: %ld (%s)",
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    if ((r = text(file, &set, "Image Processing Model Parameters Version", &t->version, 0)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "error finding version in image processing model parameters table: %ld (%s)",
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // The range points at the item's bytes where they were found; the copy at the end moves them
    // to the static metadata buffer, which the table then refers to.
    zorvmxf_byte_range_t data{};
    if ((r = item(file, &set, "Image Processing Model Parameters Data", 0, &data, 0)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR,
                    "error finding data in image processing model parameters table: %ld (%s)",
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    return copy_data(file, data, &t->data,
                     "error reserving buffer for image processing model parameters table data: %ld (%s)");
}

} // namespace

// Follows a batch of 16-byte instance UIDs, each naming a parameters table set elsewhere in the
// metadata. The batch starts with an 8-byte header, four bytes of element count and four of
// element size, and the UIDs come behind it.
int32_t zorvmxf_image_processing_model_parameters_tables_parse(
    zorvmxf_file_t* file, const zorvmxf_byte_range_t* array,
    zorvmxf_image_processing_model_parameters_tables_t* tables) {
    if (!file || !array || !tables) {
        ZORVMXF_NULL_ARG(kFn);
        return ZORVMXF_ERR_PARAM;
    }
    // The length test must come first, since the element size is read from bytes 4 to 7 of the
    // array. Elements of another size could not be instance UIDs.
    if (array->length < 8 || zorvmxf_be32(array->data + 4) != 16) {
        // The size is read again for the message only if the header is complete; a shorter array
        // is reported as size 0.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid batch element size %u", kFn,
                    array->length >= 8 ? zorvmxf_be32(array->data + 4) : 0u);
        return ZORVMXF_ERR_INVALID;
    }
    uint32_t count = 0;
    if (zorvmxf_batch_check(array->data, array->length, 16, &count) != 0)
        return ZORVMXF_ERR_INVALID;
    // More than 16 tables is not an error: the first 16 are read and the others dropped with a
    // warning, which keeps the index below within 0 to 15.
    if (count > 16) {
        zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: limiting to %u image processing model parameter tables", kFn,
                    16u);
        count = 16;
    }
    tables->count = 0;
    // The count grows only after a table was read completely, so after a failure it tells how many
    // leading entries are valid. If the third of five tables fails, the count stays at 2.
    for (uint32_t i = 0; i < count; ++i) {
        // Skips the 8-byte header and the UIDs before this one: for the third table, i = 2, the
        // UID starts at byte 8 + 32 = 40.
        ZORVMXF_TRY(parameters_table(file, array->data + 8 + 16 * i, &tables->tables[i]));
        ++tables->count;
    }
    return 0;
}

// Reads the items that all picture processing sub-descriptors share. The model and the
// colorimetric identifier must exist, the rest may be absent; an item that is there but cannot be
// read still fails the whole parse.
int32_t zorvmxf_picture_essence_processing_subdescriptor_parse(
    zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
    zorvmxf_picture_essence_processing_subdescriptor_t* p) {
    if (!file || !set || !p) {
        ZORVMXF_NULL_ARG(kFn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t v{};
    int32_t r = item(file, set, "Image Processing Model", -16, &v);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding image processing model: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    std::memcpy(p->image_processing_model, v.data, 16);
    r = item(file, set, "Colorimetric Data Set Identifier", -16, &v);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding colorimetric data set identifier: %ld (%s)",
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    std::memcpy(p->colorimetric_data_set_identifier, v.data, 16);
    // Each flag is cleared before its lookup, so an early return on a damaged item does not leave
    // a value marked present.
    p->flip_present = 0;
    if ((r = item(file, set, "Flip", -1, &v)) == 0) {
        // The first byte is stored as it stands, not reduced to 0 or 1 as the texture flags are.
        p->flip = v.data[0];
        p->flip_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    p->flop_present = 0;
    if ((r = item(file, set, "Flop", -1, &v)) == 0) {
        p->flop = v.data[0];
        p->flop_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    // Pairs each version string with its flag, destination and log message, so that one loop
    // treats both alike.
    struct {
        const char* name;
        uint8_t* present;
        zorvmxf_utf16_string_t* out;
        const char* message;
    } texts[] = {
        {"Image Processing Version", &p->image_processing_version_present, &p->image_processing_version,
         "error reading image processing version: %ld (%s)"},
        {"Minimum Required Image Processing Version", &p->minimum_required_image_processing_version_present,
         &p->minimum_required_image_processing_version,
         "error reading minimum required image processing version: %ld (%s)"},
    };
    for (auto& t : texts) {
        // The flag is set from the result before errors are sorted out, so it is 0 for a missing
        // and for an unreadable string; only the latter ends the parse.
        r = text(file, set, t.name, t.out);
        *t.present = r == 0 ? 1 : 0;
        if (r != 0 && r != ZORVMXF_ERR_NOT_FOUND) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, t.message, static_cast<long>(r), zorvmxf_strerror(r));
            return r;
        }
    }
    if ((r = item(file, set, "Image Processing Model Parameters Tables", 0, &v)) == 0) {
        ZORVMXF_TRY(
            zorvmxf_image_processing_model_parameters_tables_parse(file, &v, &p->model_parameter_tables));
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }
    r = text(file, set, "Video Codec Version", &p->video_codec_version);
    p->video_codec_version_present = r == 0 ? 1 : 0;
    if (r != 0 && r != ZORVMXF_ERR_NOT_FOUND) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error reading video codec version: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    return 0;
}

// Null arguments are caught by the shared parser it calls first. On top of the shared items it
// requires the CFA layout; calibration data, black level and maximum sample value are optional.
int32_t zorvmxf_zorvraw_image_essence_processing_subdescriptor_parse(
    zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
    zorvmxf_picture_essence_processing_subdescriptor_t* p) {
    int32_t r = zorvmxf_picture_essence_processing_subdescriptor_parse(file, set, p);
    if (r != 0)
        return r;
    zorvmxf_byte_range_t v{};
    if ((r = item(file, set, "CFA Layout", -16, &v)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding CFA layout: %ld (%s)", static_cast<long>(r),
                    zorvmxf_strerror(r));
        return r;
    }
    std::memcpy(p->cfa_layout, v.data, 16);
    p->cfa_layout_present = 1;
    ZORVMXF_TRY(unit_calibration(file, set, "Unit Calibration Data", "Unit Calibration Data Type",
                                 "error reserving buffer for unit calibration data: %ld (%s)", p));
    // Both flags are cleared before the first read, because the helper leaves them alone when an
    // item is absent and a failure on the black level returns before the second read.
    p->black_level_offset_present = 0;
    p->max_sample_value_present = 0;
    ZORVMXF_TRY(optional_u32(file, set, "Black Level Offset", 4, "Black Level Offset", &p->black_level_offset,
                             &p->black_level_offset_present));
    return optional_u32(file, set, "Max Sample Value", 4, "Max Sample Value", &p->max_sample_value,
                        &p->max_sample_value_present);
}

// Differs from the ZORVRAW parser in requiring six base image dimensions and in using its own item
// names for calibration and levels, while storing those in the same fields.
int32_t zorvmxf_zorvcore_image_essence_processing_subdescriptor_parse(
    zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
    zorvmxf_picture_essence_processing_subdescriptor_t* p) {
    int32_t r = zorvmxf_picture_essence_processing_subdescriptor_parse(file, set, p);
    if (r != 0)
        return r;
    zorvmxf_byte_range_t v{};
    struct {
        const char* name;
        uint8_t* present;
        uint32_t* out;
    } base[] = {
        {"Base Image Stored Width", &p->base_image_stored_width_present, &p->base_image_stored_width},
        {"Base Image Stored Height", &p->base_image_stored_height_present, &p->base_image_stored_height},
        {"Base Image Sampled Width", &p->base_image_sampled_width_present, &p->base_image_sampled_width},
        {"Base Image Sampled Height", &p->base_image_sampled_height_present, &p->base_image_sampled_height},
        {"Base Image Sampled X Offset", &p->base_image_sampled_x_offset_present,
         &p->base_image_sampled_x_offset},
        {"Base Image Sampled Y Offset", &p->base_image_sampled_y_offset_present,
         &p->base_image_sampled_y_offset},
    };
    // Each item must be exactly four bytes long. The first missing or damaged one ends the parse,
    // with the entries before it already stored and marked present.
    for (auto& b : base) {
        if ((r = item(file, set, b.name, 4, &v)) != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding %s: %ld (%s)", b.name, static_cast<long>(r),
                        zorvmxf_strerror(r));
            return r;
        }
        *b.out = zorvmxf_be32(v.data);
        *b.present = 1;
    }
    ZORVMXF_TRY(unit_calibration(file, set, "ZORVCORE Unit Calibration Data",
                                 "ZORVCORE Unit Calibration Data Type",
                                 "error reserving buffer for ZORVCORE unit calibration data: %ld (%s)", p));
    p->black_level_offset_present = 0;
    p->max_sample_value_present = 0;
    // Here the level items may be longer than four bytes, unlike their ZORVRAW counterparts, which
    // must match exactly.
    ZORVMXF_TRY(optional_u32(file, set, "ZORVCORE Black Level Offset", -4, "black level offset",
                             &p->black_level_offset, &p->black_level_offset_present));
    return optional_u32(file, set, "ZORVCORE Max Sample Value", -4, "max sample value", &p->max_sample_value,
                        &p->max_sample_value_present);
}

// Reads the three flags both texture generations carry. All are mandatory and one byte long, and
// any nonzero byte is stored as 1, so 0x02 and 0xFF give the same result.
int32_t zorvmxf_texture_processing_subdescriptor_common_parse(zorvmxf_file_t* file,
                                                              const zorvmxf_byte_range_t* set,
                                                              zorvmxf_texture_processing_subdescriptor_t* t) {
    if (!file || !set || !t) {
        ZORVMXF_NULL_ARG(kFn);
        return ZORVMXF_ERR_PARAM;
    }
    struct {
        const char* name;
        uint8_t* out;
    } flags[] = {{"Texture Applied", &t->texture_applied},
                 {"Temporal Processing Applied", &t->temporal_processing_applied},
                 {"Burst Noise Reduction Applied", &t->burst_noise_reduction_applied}};
    for (auto& f : flags) {
        zorvmxf_byte_range_t v{};
        const int32_t r = item(file, set, f.name, 1, &v);
        if (r != 0) {
            // Only absence is logged here, since the item lookup already reports a wrong length
            // itself.
            if (r == ZORVMXF_ERR_NOT_FOUND)
                zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding %s: %ld (%s)", f.name, static_cast<long>(r),
                            zorvmxf_strerror(r));
            return r;
        }
        *f.out = v.data[0] != 0 ? 1 : 0;
    }
    return 0;
}

// Noise reduction strength is the one optional item of this generation; mode, sharpness and detail
// end the parse when they cannot be read.
int32_t zorvmxf_texture_gen1_processing_subdescriptor_parse(zorvmxf_file_t* file,
                                                            const zorvmxf_byte_range_t* set,
                                                            zorvmxf_texture_processing_subdescriptor_t* t) {
    ZORVMXF_TRY(zorvmxf_texture_processing_subdescriptor_common_parse(file, set, t));
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(item(file, set, "Texture Noise Reduction Mode", 1, &v));
    t->gen1.noise_reduction_mode = v.data[0];
    t->gen1.noise_reduction_strength_present = 0;
    // A result other than absence still fails, so a strength item that is not four bytes long is
    // not mistaken for a missing one.
    int32_t r = item(file, set, "Texture Noise Reduction Strength", 4, &v);
    if (r == 0) {
        t->gen1.noise_reduction_strength = zorvmxf_be_float(v.data);
        t->gen1.noise_reduction_strength_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error reading %s: %ld (%s)", "Texture Noise Reduction Strength",
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    ZORVMXF_TRY(item(file, set, "Texture Image Sharpness", 4, &v));
    t->gen1.image_sharpness = zorvmxf_be_float(v.data);
    ZORVMXF_TRY(item(file, set, "Texture Image Detail", 4, &v));
    t->gen1.image_detail = zorvmxf_be_float(v.data);
    return 0;
}

// More lenient than the first generation: after the common flags, neither an unreadable file name
// nor missing texture data makes the parse fail. Running out of metadata buffer for the data still
// does.
int32_t zorvmxf_texture_gen2_processing_subdescriptor_parse(zorvmxf_file_t* file,
                                                            const zorvmxf_byte_range_t* set,
                                                            zorvmxf_texture_processing_subdescriptor_t* t) {
    ZORVMXF_TRY(zorvmxf_texture_processing_subdescriptor_common_parse(file, set, t));
    // Every error code counts as not present, and nothing is logged at this point.
    t->gen2.texture_file_name_present =
        text(file, set, "Texture File Name", &t->gen2.texture_file_name) == 0 ? 1 : 0;
    zorvmxf_byte_range_t v{};
    int32_t r = item(file, set, "Texture Data", 0, &v);
    if (r != 0) {
        // Static, so the pointer handed out stays valid after the return. All sub-descriptors
        // without data share this byte, and it is not part of the metadata buffer.
        static uint8_t none = 0;
        zorvmxf_log(ZORVMXF_LOG_ERROR, "error finding texture data: %ld (%s), using dummy",
                    static_cast<long>(r), zorvmxf_strerror(r));
        // Length 0 with a non-null pointer lets readers go by the length alone; the call then
        // reports success although the error was logged.
        t->gen2.texture_data.length = 0;
        t->gen2.texture_data.data = &none;
        return 0;
    }
    return copy_data(file, v, &t->gen2.texture_data, "error reserving buffer for texture data: %ld (%s)");
}
