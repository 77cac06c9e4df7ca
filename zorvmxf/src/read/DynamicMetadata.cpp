// Per-frame dynamic metadata: locating and parsing it (RDD 55 universal sets, or the legacy 256-byte block in
// the system item), the frame capture set, and the conversions between the state record and legacy forms.
#include "ReadState.h"

#include "Klv.h"
#include "LensConfigurationItems.h"

#include <cmath>
#include <cstring>

namespace {

// Each byte is widened to uint32_t before its shift, because p[3] << 24 computed as int overflows
// once the top bit is set. Reading byte by byte also works at odd offsets and on hosts of either
// byte order. The bytes 10 27 00 00 give 0x2710, which is 10000.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Writes the lowest byte first, the mirror of le32, so a value written here reads back unchanged
// whatever the host order.
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// The bit pattern is copied rather than read through a cast pointer, which would break the
// aliasing rules. 0x3F800000 becomes 1.0f. Callers must already have brought the word into host
// order.
float bits_to_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
uint32_t float_to_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Value range of the first item or set matching `name` inside `range`.
int32_t find_in(zorvmxf_file_t* file, const zorvmxf_byte_range_t& range, const char* name,
                zorvmxf_byte_range_t* value) {
    // A name missing from the key table gives the same code that callers take for an absent item,
    // so an unknown optional name counts as not present instead of failing the parse.
    const zorvmxf_match_key_t* key = zorvmxf_key_from_item_name_get(name);
    if (!key)
        return ZORVMXF_ERR_NOT_FOUND;
    // The search works on its own copy, so the containment check below compares with the untouched
    // range. That check tests the length before it subtracts, which keeps the subtraction from
    // wrapping. In a range of 100 bytes, a value at offset 90 with length 20 fails, since 90 > 80.
    zorvmxf_byte_range_t r = range;
    uint32_t ber = 0;
    ZORVMXF_TRY(zorvmxf_find_section_with_len(file, value, &ber, &r, key));
    // The value must lie inside the range it was found in.
    if (value->data < range.data || value->length > range.length ||
        static_cast<uint64_t>(value->data - range.data) > range.length - value->length)
        return ZORVMXF_ERR_INVALID;
    return 0;
}

// Reads an item whose key declares exactly `size` bytes into `out` (through a buffer large enough for any
// fixed item, so a table length that differs from the field can never overrun it).
int32_t read_sized(zorvmxf_file_t* file, const zorvmxf_byte_range_t& set, const char* name, void* out,
                   size_t size) {
    const zorvmxf_match_key_t* key = zorvmxf_key_from_item_name_get(name);
    if (!key)
        return ZORVMXF_ERR_NOT_FOUND;
    // The destination type fixes the size, so a field whose width differs from its key is refused
    // before anything is written. Keys of variable length carry 0xFFFFFFFF here and fail the same
    // test.
    if (key->length != size)
        return ZORVMXF_ERR_INVALID;
    // 32 bytes is the longest write zorvmxf_read_item makes. The item lands here already converted
    // to host order, and `out` is touched only after the read has succeeded.
    uint8_t raw[32] = {};
    ZORVMXF_TRY(zorvmxf_read_universal_set_item(file, &set, key, raw));
    std::memcpy(out, raw, size);
    return 0;
}

// An optional item with its presence byte; ZORVMXF_ERR_NOT_FOUND clears the presence.
template <typename T>
int32_t optional(zorvmxf_file_t* file, const zorvmxf_byte_range_t& set, const char* name, uint8_t* present,
                 T* out) {
    // When the item is absent, `out` keeps its earlier content, so callers must look at the
    // presence byte before using the value. Errors other than not found are passed on and leave
    // the presence byte as it was.
    const int32_t r = read_sized(file, set, name, out, sizeof(T));
    if (r == ZORVMXF_ERR_NOT_FOUND) {
        *present = 0;
        return 0;
    }
    if (r != 0)
        return r;
    *present = 1;
    return 0;
}

} // namespace

// The key's length selects the conversion. Lengths 1, 2 and 4 become host integers, 8 depends on
// the key's flags, and 16 and 32 are copied as raw bytes. `out` must have room for key->length
// bytes. An item longer than its key is accepted and the surplus ignored.
int32_t zorvmxf_read_item(const zorvmxf_byte_range_t* item, const zorvmxf_match_key_t* key, void* out) {
    if (!item || !key || !out) {
        ZORVMXF_NULL_ARG("zorvmxf_read_item");
        return ZORVMXF_ERR_PARAM;
    }
    // 0xFFFFFFFF marks a key of variable length. It passes the length test but matches no case in
    // the switch, so it still ends as invalid. Such items go through zorvmxf_read_array_items
    // instead.
    const uint32_t n = key->length;
    // An item shorter than its key says would be read past its end.
    if (item->length < n && n != 0xFFFFFFFFu)
        return ZORVMXF_ERR_INVALID;
    const uint8_t* p = item->data;
    switch (n) {
    case 1:
        *static_cast<uint8_t*>(out) = p[0];
        return 0;
    case 2: {
        const uint16_t v = zorvmxf_be16(p);
        // `out` is an untyped pointer of unknown alignment, so the converted value is copied in
        // rather than assigned through a cast.
        std::memcpy(out, &v, 2);
        return 0;
    }
    case 4: {
        const uint32_t v = zorvmxf_be32(p);
        std::memcpy(out, &v, 4);
        return 0;
    }
    case 8:
        // The two halves of a rational are converted separately. Converted as one 64-bit number,
        // they would change places on a little-endian host: 00 00 00 01 00 00 00 30 has to become
        // {1, 48}, not {48, 1}.
        if (key->flags & ZORVMXF_KF_RATIONAL) {
            const uint32_t v[2] = {zorvmxf_be32(p), zorvmxf_be32(p + 4)};
            std::memcpy(out, v, 8);
        } else if (key->flags & ZORVMXF_KF_TIMESTAMP) {
            // A timestamp keeps its file byte order, since it is copied as eight separate bytes
            // and not as one number.
            std::memcpy(out, p, 8);
        } else {
            const uint64_t v = zorvmxf_be64(p);
            std::memcpy(out, &v, 8);
        }
        return 0;
    case 16:
    case 32:
        std::memcpy(out, p, n);
        return 0;
    default:
        return ZORVMXF_ERR_INVALID;
    }
}

// Converts `count` big-endian words to host order. It is given no byte length, so the caller must
// have made sure that 4 * count bytes can be read at `values` and that `out` has room for them.
int32_t zorvmxf_read_array_items(const uint8_t* values, const zorvmxf_match_key_t* key, uint32_t* out,
                                 uint32_t count) {
    if (!values || !key || !out) {
        ZORVMXF_NULL_ARG("zorvmxf_read_array_items");
        return ZORVMXF_ERR_PARAM;
    }
    if (key->length != 0xFFFFFFFFu) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: key has no variable length", "zorvmxf_read_array_items");
        return ZORVMXF_ERR_INVALID;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = zorvmxf_be32(values + 4 * i);
    return 0;
}

// Joins the two halves of an item read: find_in locates the value by the key's name and bounds it
// to the set, then zorvmxf_read_item converts it by the key's length. A null key gives
// ZORVMXF_ERR_PARAM, distinct from an item that is not found.
int32_t zorvmxf_read_universal_set_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                        const zorvmxf_match_key_t* key, void* out) {
    if (!set || !key || !out) {
        ZORVMXF_NULL_ARG("zorvmxf_read_universal_set_item");
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t value{};
    ZORVMXF_TRY(find_in(file, *set, key->item_name, &value));
    return zorvmxf_read_item(&value, key, out);
}

// An array value opens with two big-endian words, the element count and the element size, followed
// by the elements. Three 4-byte elements therefore take 8 + 3 * 4 = 20 bytes. `count` is written
// only on success.
int32_t zorvmxf_read_universal_set_array_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                              const zorvmxf_match_key_t* key, uint32_t* out,
                                              uint32_t capacity, uint32_t* count) {
    static const char* const fn = "zorvmxf_read_universal_set_array_item";
    if (!set || !key || !out || !count) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t value{};
    ZORVMXF_TRY(find_in(file, *set, key->item_name, &value));
    // The header words need 8 bytes before they can be read. A value of exactly 8 bytes, an array
    // without elements, is refused as well, so a successful call yields at least one element.
    if (value.length <= 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: section too small for an array", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const uint32_t n = zorvmxf_be32(value.data);
    const uint32_t size = zorvmxf_be32(value.data + 4);
    // The product is formed in 64 bits. In 32 bits a count of 0x40000001 with size 4 would wrap to
    // 4, and a 12-byte value would pass as holding more than a billion elements.
    if (8 + uint64_t{n} * size != value.length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: section length does not match array size", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // The record holds a fixed number of 4-byte elements; a file cannot make it hold more.
    if (size != 4 || n > capacity) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: array of %u elements of %u bytes does not fit (%u)", fn, n, size,
                    capacity);
        return ZORVMXF_ERR_INVALID;
    }
    ZORVMXF_TRY(zorvmxf_read_array_items(value.data + 8, key, out, n));
    *count = n;
    return 0;
}

// Fills `out` in place while it goes through the set, so a failure part way leaves the earlier
// fields already changed. A missing required item ends the parse with its error, while missing
// optional items only clear their presence byte.
int32_t zorvmxf_parse_frame_capture(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                    zorvmxf_frame_capture_t* out) {
    static const char* const fn = "zorvmxf_parse_frame_capture";
    if (!set || !out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t v{};
    // Only the presence of this item is tested; its value is not used. A set without it is
    // rejected before `out` is touched.
    ZORVMXF_TRY(find_in(file, *set, "Data Stream ID", &v));
    out->absent = 0;
    // The size comes from the destination, so each field's type must be as wide as its key
    // declares. Values that need another type in the record go through u16 or u32 first: the tint,
    // for example, is read as a 32-bit word and then reinterpreted as a float.
    auto required = [&](const char* name, auto* to) { return read_sized(file, *set, name, to, sizeof *to); };
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    ZORVMXF_TRY(required("Exposure Time", &out->exposure_time));
    ZORVMXF_TRY(required("Averaged Frames", &out->averaged_frames));
    ZORVMXF_TRY(required("Exposure Index", &out->exposure_index));
    ZORVMXF_TRY(required("ND Filter Index", &u16));
    out->nd_filter_index = u16;
    ZORVMXF_TRY(required("Color Temperature", &u16));
    out->color_temperature = u16;
    ZORVMXF_TRY(required("Tint", &u32));
    out->tint = bits_to_float(u32);
    ZORVMXF_TRY(required("Sensor Sample Rate", &out->sensor_sample_rate));
    ZORVMXF_TRY(optional(file, *set, "ND Filter Density", &out->nd_filter_density_present, &u32));
    if (out->nd_filter_density_present)
        out->nd_filter_density = bits_to_float(u32);
    ZORVMXF_TRY(optional(file, *set, "Image Checksum", &out->image_checksum_present, &out->image_checksum));
    ZORVMXF_TRY(optional(file, *set, "Secondary Image Checksum", &out->secondary_image_checksum_present,
                         &out->secondary_image_checksum));
    // Both arrays are cleared first, so entries past anc_count read as zero and nothing from an
    // earlier frame remains when the record is reused.
    std::memset(out->linked_anc_device_id, 0, sizeof out->linked_anc_device_id);
    std::memset(out->anc_device_dynamic_data, 0, sizeof out->anc_device_dynamic_data);
    out->anc_count = 0;
    uint32_t ids = 0;
    // The device ids are optional as a whole. A name missing from the key table arrives as a null
    // key and comes back as ZORVMXF_ERR_PARAM, which is why that code also counts as absent.
    // Without ids the data values are not looked for, and anc_count stays 0.
    int32_t r = zorvmxf_read_universal_set_array_item(file, set,
                                                      zorvmxf_key_from_item_name_get("Linked Anc Device ID"),
                                                      out->linked_anc_device_id, 10, &ids);
    if (r == ZORVMXF_ERR_NOT_FOUND || r == ZORVMXF_ERR_PARAM)
        return 0;
    if (r != 0)
        return r;
    uint32_t values[10] = {};
    uint32_t valueCount = 0;
    // Once ids exist, their values are required: an absent array or an unknown key name ends here
    // as not found. The words go to a local buffer first because they are float bit patterns that
    // still need converting.
    r = zorvmxf_read_universal_set_array_item(
        file, set, zorvmxf_key_from_item_name_get("Anc Device Dynamic Data"), values, 10, &valueCount);
    if (r == ZORVMXF_ERR_PARAM)
        r = ZORVMXF_ERR_NOT_FOUND;
    if (r != 0)
        return r;
    // Id and value belong together by index, so differing counts would leave some entry without
    // its partner. anc_count is set only after this test, which keeps it at 0 on failure.
    if (valueCount != ids) {
        zorvmxf_log(
            ZORVMXF_LOG_ERROR,
            "%s: element count for linked anc device id (%d) and anc device dynamic data (%d) does not match",
            fn, static_cast<int>(ids), static_cast<int>(valueCount));
        return ZORVMXF_ERR_INVALID;
    }
    for (uint32_t i = 0; i < valueCount; ++i)
        out->anc_device_dynamic_data[i] = bits_to_float(values[i]);
    out->anc_count = static_cast<uint16_t>(ids);
    return 0;
}

// Zeroing clears every presence byte, and the capture fields then get plain defaults with non-zero
// denominators. `absent` is what tells these defaults from real values;
// zorvmxf_parse_frame_capture sets it back to 0 once it finds a capture set.
int32_t zorvmxf_camera_system_state_invalidate(zorvmxf_camera_system_state_t* state) {
    if (!state) {
        ZORVMXF_NULL_ARG("zorvmxf_camera_system_state_invalidate");
        return ZORVMXF_ERR_PARAM;
    }
    std::memset(state, 0, sizeof *state);
    state->capture.exposure_time = {1, 1};
    state->capture.averaged_frames = 1;
    state->capture.exposure_index = 100;
    state->capture.color_temperature = 5600;
    state->capture.sensor_sample_rate = {1, 1};
    state->capture.absent = 1;
    state->legacy_byte_c = 0xFF;
    state->legacy_value_d = 1;
    state->legacy_value_e = 1;
    return 0;
}

// Prepares a 256-byte block in which unwritten fields read as absent. The iris values, the raw
// encoder values, tilt and roll use all ones for that, while the ranges set to zero hold
// distances, focal lengths and pupil offsets, for which the reader takes 0 as absent. A new field
// needs the fill that matches its reader.
int32_t zorvmxf_dynmeta_legacy_invalidate_all(uint8_t* block) {
    if (!block) {
        ZORVMXF_NULL_ARG("zorvmxf_dynmeta_legacy_invalidate_all");
        return ZORVMXF_ERR_PARAM;
    }
    std::memset(block, 0xFF, 256);
    std::memset(block + 148, 0, 4);
    std::memset(block + 164, 0, 8);
    std::memset(block + 192, 0, 8);
    std::memset(block + 208, 0, 16);
    return 0;
}

namespace {

// `none` is the word that stands for no value, and it differs between fields. With none = 0xFFFF,
// a raw encoder word of 0 is present with value 0, while 0xFFFF gives present 0 and value 0. The
// presence must be set first, as the second line depends on it.
void set_u32(zorvmxf_optional_u32_t* field, uint32_t value, uint32_t none) {
    field->present = value != none ? 1 : 0;
    field->value = field->present ? value : 0;
}

// The low 16 bits hold a signed number of tenths and the upper half is ignored. 0x0000FFCE is -50
// as int16_t, so the angle is -5.0. The test for an absent angle has to be made on the whole word
// before this call.
float angle(uint32_t word) {
    return static_cast<float>(static_cast<int16_t>(word & 0xffff)) / 10.0f;
}

// The inverse of angle(): -5.0 becomes -50 and then 0x0000FFCE. The cast to uint16_t keeps the
// upper half zero, so even -0.1, stored as 0x0000FFFF, stays distinct from the absent word
// 0xFFFFFFFF. The value must lie between -3276.8 and 3276.7 to fit int16_t.
uint32_t angle_word(float value) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 10.0f)));
}

} // namespace

// `b` must hold 256 bytes, as the version is read from its last four. The state is cleared first,
// so fields without a source in the block stay zero and values added earlier are lost.
// zorvmxf_add_4k_legacy_to_dynmeta therefore has to run after this call, not before it.
int32_t zorvmxf_dynmeta_legacy_to_dynmeta(const uint8_t* b, zorvmxf_camera_system_state_t* state,
                                          int32_t with_checksums, int32_t with_lens_unit) {
    if (!b || !state) {
        ZORVMXF_NULL_ARG("zorvmxf_dynmeta_legacy_to_dynmeta");
        return ZORVMXF_ERR_PARAM;
    }
    std::memset(state, 0, sizeof *state);
    zorvmxf_frame_capture_t& c = state->capture;
    zorvmxf_lens_configuration_t& l = state->lens;
    state->legacy_version = zorvmxf_be32(b + 252);
    if (with_checksums) {
        // Checksums are copied byte for byte, without a change of byte order, here and in the
        // reverse conversion. Swapping them in one place only would make them differ.
        std::memcpy(&c.image_checksum, b, 4);
        c.image_checksum_present = 1;
        uint32_t valid;
        std::memcpy(&valid, b + 36, 4);
        // The second checksum counts only from version 0x00020000 on and with a non-zero word at
        // 36. That word is only compared with zero, so its byte order does not matter.
        if (state->legacy_version >= 0x00020000 && valid != 0) {
            std::memcpy(&c.secondary_image_checksum, b + 32, 4);
            c.secondary_image_checksum_present = 1;
        }
    }
    // The word counts millionths, so 20833 becomes 20833/1000000, about 1/48.
    c.exposure_time = {zorvmxf_be32(b + 80), 1000000};
    state->legacy_value_a = bits_to_float(zorvmxf_be32(b + 84));
    // The rate is a float holding a thousand times the rate; its fraction is dropped, so 23976.02
    // becomes 23976/1000. The absent mark must be tested on the raw word: as a float it is a NaN,
    // and converting that to an integer is undefined. {0, 0} stands for no rate, and the reverse
    // conversion skips it by its zero denominator.
    const uint32_t rate = zorvmxf_be32(b + 96);
    if (rate == 0xFFFFFFFFu)
        c.sensor_sample_rate = {0, 0};
    else
        c.sensor_sample_rate = {static_cast<uint32_t>(bits_to_float(rate)), 1000};
    // The flag selects where the focus distance comes from: offsets 200 and 204 with separate
    // metric and imperial values, or the single word at 164. The single word is stored as metric
    // for now, and zorvmxf_add_4k_legacy_to_dynmeta may later move it to imperial.
    if (with_lens_unit) {
        set_u32(&l.focus_distance_metric, zorvmxf_be32(b + 200), 0);
        set_u32(&l.focus_distance_imperial, zorvmxf_be32(b + 204), 0);
        if (state->legacy_version >= 0x00020000) {
            set_u32(&l.uncompensated_focus_distance_metric, zorvmxf_be32(b + 208), 0);
            set_u32(&l.uncompensated_focus_distance_imperial, zorvmxf_be32(b + 212), 0);
            set_u32(&l.uncompensated_axial_nominal_focal_length, zorvmxf_be32(b + 148), 0);
            set_u32(&l.uncompensated_linear_iris, zorvmxf_be32(b + 144), 0xFFFFFFFFu);
            set_u32(&l.uncompensated_axial_effective_focal_length, zorvmxf_be32(b + 216), 0);
            set_u32(&l.uncompensated_entrance_pupil_offset, zorvmxf_be32(b + 220), 0);
        }
    } else {
        set_u32(&l.focus_distance_metric, zorvmxf_be32(b + 164), 0);
    }
    set_u32(&l.axial_nominal_focal_length, zorvmxf_be32(b + 168), 0);
    set_u32(&l.linear_iris, zorvmxf_be32(b + 172), 0xFFFFFFFFu);
    set_u32(&l.axial_effective_focal_length, zorvmxf_be32(b + 192), 0);
    set_u32(&l.entrance_pupil_offset, zorvmxf_be32(b + 196), 0);
    // The encoder values are 16 bits wide, so their absent mark is 0xFFFF and not the 32-bit one.
    // Zero is a valid reading.
    set_u32(&l.lens_raw_encoder_value_focus, zorvmxf_be16(b + 176), 0xFFFF);
    set_u32(&l.motor_raw_encoder_value_focus, zorvmxf_be16(b + 178), 0xFFFF);
    set_u32(&l.lens_raw_encoder_value_focal_length, zorvmxf_be16(b + 180), 0xFFFF);
    set_u32(&l.motor_raw_encoder_value_focal_length, zorvmxf_be16(b + 182), 0xFFFF);
    set_u32(&l.lens_raw_encoder_value_iris, zorvmxf_be16(b + 184), 0xFFFF);
    set_u32(&l.motor_raw_encoder_value_iris, zorvmxf_be16(b + 186), 0xFFFF);
    const uint32_t tilt = zorvmxf_be32(b + 224), roll = zorvmxf_be32(b + 228);
    state->position.tilt_present = tilt != 0xFFFFFFFFu;
    state->position.tilt = state->position.tilt_present ? angle(tilt) : 0;
    state->position.roll_present = roll != 0xFFFFFFFFu;
    state->position.roll = state->position.roll_present ? angle(roll) : 0;
    state->legacy_byte_b = b[188];
    state->legacy_byte_c = b[189];
    state->legacy_value_d = zorvmxf_be32(b + 232);
    state->legacy_value_e = zorvmxf_be32(b + 236);
    return 0;
}

// The block is filled with absent marks first and then only present fields are written over them,
// so `b` needs no preparation but must have room for 256 bytes. Anything it held before is lost.
int32_t zorvmxf_dynmeta_to_dynmeta_legacy(const zorvmxf_camera_system_state_t* state, uint8_t* b) {
    if (!state || !b) {
        ZORVMXF_NULL_ARG("zorvmxf_dynmeta_to_dynmeta_legacy");
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_dynmeta_legacy_invalidate_all(b);
    const zorvmxf_frame_capture_t& c = state->capture;
    const zorvmxf_lens_configuration_t& l = state->lens;
    if (c.image_checksum_present)
        std::memcpy(b, &c.image_checksum, 4);
    if (c.secondary_image_checksum_present) {
        std::memcpy(b + 32, &c.secondary_image_checksum, 4);
        const uint32_t one = 1;
        std::memcpy(b + 36, &one, 4);
    } else {
        // The presence is 0 in this branch, and writing it matters: the fill left all ones at 36,
        // which a reader would take as a valid second checksum.
        const uint32_t present = c.secondary_image_checksum_present;
        std::memcpy(b + 36, &present, 4);
    }
    // The product is formed in 64 bits, since a numerator above 4294 would overflow 32 bits once
    // multiplied by 1000000. 1/48 becomes 20833, with the remainder dropped. A zero denominator is
    // not divided by and leaves the filled word in place.
    if (c.exposure_time.den != 0)
        zorvmxf_put_be32(
            b + 80, static_cast<uint32_t>(uint64_t{c.exposure_time.num} * 1000000 / c.exposure_time.den));
    zorvmxf_put_be32(b + 84, float_to_bits(state->legacy_value_a));
    // The numerator is made a float before the division, otherwise 24000/1001 would be cut to 23.
    // It gives about 23976.02, stored as float bits. Without a denominator the word stays
    // 0xFFFFFFFF, which the reader turns back into {0, 0}.
    if (c.sensor_sample_rate.den != 0)
        zorvmxf_put_be32(b + 96, float_to_bits(static_cast<float>(c.sensor_sample_rate.num) /
                                               c.sensor_sample_rate.den * 1000.0f));
    auto put = [&](size_t at, const zorvmxf_optional_u32_t& f) {
        if (f.present)
            zorvmxf_put_be32(b + at, f.value);
    };
    // Only the low 16 bits are kept. A present value of 0xFFFF would read back as absent, because
    // that is the mark for these fields.
    auto put16 = [&](size_t at, const zorvmxf_optional_u32_t& f) {
        if (f.present)
            zorvmxf_put_be16(b + at, static_cast<uint16_t>(f.value));
    };
    put(164, l.focus_distance_metric);
    put(208, l.uncompensated_focus_distance_metric);
    put(168, l.axial_nominal_focal_length);
    put(148, l.uncompensated_axial_nominal_focal_length);
    put(172, l.linear_iris);
    put(144, l.uncompensated_linear_iris);
    put16(176, l.lens_raw_encoder_value_focus);
    put16(178, l.motor_raw_encoder_value_focus);
    put16(180, l.lens_raw_encoder_value_focal_length);
    put16(182, l.motor_raw_encoder_value_focal_length);
    put16(184, l.lens_raw_encoder_value_iris);
    put16(186, l.motor_raw_encoder_value_iris);
    put(192, l.axial_effective_focal_length);
    put(216, l.uncompensated_axial_effective_focal_length);
    put(196, l.entrance_pupil_offset);
    put(220, l.uncompensated_entrance_pupil_offset);
    if (state->position.tilt_present)
        zorvmxf_put_be32(b + 224, angle_word(state->position.tilt));
    if (state->position.roll_present)
        zorvmxf_put_be32(b + 228, angle_word(state->position.roll));
    b[188] = state->legacy_byte_b;
    b[189] = state->legacy_byte_c;
    zorvmxf_put_be32(b + 232, state->legacy_value_d);
    zorvmxf_put_be32(b + 236, state->legacy_value_e);
    zorvmxf_put_be32(b + 252, state->legacy_version);
    return 0;
}

// Completes a state from the little-endian camera header, where the legacy block is big-endian. It
// changes only some fields and relies on the focus distance that zorvmxf_dynmeta_legacy_to_dynmeta
// stored. The highest byte read is at 907, so `h` must reach at least that far.
int32_t zorvmxf_add_4k_legacy_to_dynmeta(const uint8_t* h, zorvmxf_camera_system_state_t* state) {
    static const char* const fn = "zorvmxf_add_4k_legacy_to_dynmeta";
    if (!h || !state) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_frame_capture_t& c = state->capture;
    c.color_temperature = le16(h + 92);
    c.tint = bits_to_float(le32(h + 96));
    c.exposure_index = le32(h + 116);
    // Indexed by the filter type: types 1 and 2 share index 1, and types 4 and 5 share index 3.
    // The way back is ambiguous, so zorvmxf_add_dynmeta_to_4k_legacy needs the camera and lens
    // system to choose the type.
    static const uint16_t kNdIndex[] = {0, 1, 1, 2, 3, 3};
    const uint16_t type = le16(h + 904);
    // The bound protects the table lookup. An unknown type, such as the 0xFFFF written when no
    // type fits, is logged but is no error: the density becomes absent, the index 0, and the
    // remaining fields are still filled in.
    if (type > 5) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid ND filter type %u", fn, type);
        c.nd_filter_density_present = 0;
        c.nd_filter_index = 0;
    } else {
        c.nd_filter_density_present = 1;
        // The density is stored in thousandths, so 600 gives 0.6.
        c.nd_filter_density = static_cast<float>(le16(h + 906) / 1000.0);
        c.nd_filter_index = kNdIndex[type];
    }
    c.sensor_sample_rate = {le32(h + 416), 1000};
    state->legacy_value_a = static_cast<float>(le32(h + 400) / 1000.0);
    // Zero at 884 means that the single focus distance of the block was imperial, so it moves to
    // the other field. The copy has to come before the metric field is cleared. A header too short
    // to reach this offset is padded with zeros by parse_legacy and so takes this branch too.
    if (le32(h + 884) == 0 && state->lens.focus_distance_metric.present) {
        state->lens.focus_distance_imperial = state->lens.focus_distance_metric;
        state->lens.focus_distance_metric = {};
    }
    return 0;
}

// Updates an existing header rather than building one. The camera at 356 and the lens system at
// 780 must already be in `h`, since they decide which filter type is written.
int32_t zorvmxf_add_dynmeta_to_4k_legacy(const zorvmxf_camera_system_state_t* state, uint8_t* h) {
    if (!state || !h) {
        ZORVMXF_NULL_ARG("zorvmxf_add_dynmeta_to_4k_legacy");
        return ZORVMXF_ERR_PARAM;
    }
    put_le32(h + 116, state->capture.exposure_index);
    put_le16(h + 92, state->capture.color_temperature);
    // Clears the two bytes behind the 16-bit color temperature, so the four bytes from 92 also
    // read as the same number when taken as one little-endian word.
    put_le16(h + 94, 0);
    const uint32_t camera = le32(h + 356);
    const bool family = camera == 4 || camera == 5 || camera == 8 || camera == 10;
    const uint32_t lensSystem = le32(h + 780);
    // 0xFFFF stays in place when no type fits the index and camera. For camera 8, index 3 gives
    // type 5, and kNdIndex turns that back into 3. Any change to this mapping has to keep it in
    // step with that table.
    uint16_t type = 0xFFFF;
    switch (state->capture.nd_filter_index) {
    case 0:
        type = 0;
        break;
    case 1:
        type = family ? 2 : (lensSystem == 4 || lensSystem == 0xFFFF) ? 1 : 0xFFFF;
        break;
    case 2:
        type = family ? 3 : 0xFFFF;
        break;
    case 3:
        type = (camera == 4 || camera == 5) ? 4 : (camera == 8 || camera == 10) ? 5 : 0xFFFF;
        break;
    default:
        break;
    }
    put_le16(h + 904, type);
    return 0;
}

// Copies block fields into the header and turns big-endian words into little-endian ones: the
// exposure word 00 00 51 61 (20833) is stored as 61 51 00 00. Checksums keep their bytes as they
// are. The highest byte written is at 1123.
int32_t zorvmxf_overlay_dynamic_metadata(uint8_t* h, const uint8_t* b) {
    if (!h || !b) {
        ZORVMXF_NULL_ARG("zorvmxf_overlay_dynamic_metadata");
        return ZORVMXF_ERR_PARAM;
    }
    put_le32(h + 100, zorvmxf_be32(b + 232));
    put_le32(h + 108, zorvmxf_be32(b + 236));
    put_le32(h + 308, 1);
    std::memcpy(h + 312, b, 4);
    uint32_t valid;
    std::memcpy(&valid, b + 36, 4);
    // The same condition as in zorvmxf_dynmeta_legacy_to_dynmeta. When it fails, the header keeps
    // what it had at 336 and 340.
    if (zorvmxf_be32(b + 252) >= 0x00020000 && valid != 0) {
        std::memcpy(h + 336, b + 32, 4);
        std::memcpy(h + 340, b + 36, 4);
    }
    put_le32(h + 396, zorvmxf_be32(b + 80));
    put_le32(h + 888, zorvmxf_be32(b + 164));
    put_le32(h + 892, zorvmxf_be32(b + 168));
    put_le32(h + 900, zorvmxf_be32(b + 172));
    // The three encoder values are written together or not at all. If at least one is valid, the
    // others go along even as 0xFFFF; if none is, the header keeps its own values.
    const uint16_t focus = zorvmxf_be16(b + 176), focal = zorvmxf_be16(b + 180), iris = zorvmxf_be16(b + 184);
    if (!(focus == 0xFFFF && focal == 0xFFFF && iris == 0xFFFF)) {
        put_le16(h + 952, focus);
        put_le16(h + 956, focal);
        put_le16(h + 960, iris);
    }
    h[988] = b[188];
    h[989] = b[189];
    // Tilt and roll are carried over as whole words, so the absent mark 0xFFFFFFFF survives the
    // copy.
    put_le32(h + 1116, zorvmxf_be32(b + 224));
    put_le32(h + 1120, zorvmxf_be32(b + 228));
    return 0;
}

namespace {

// One Supplemental Data Element encloses the position, lens and capture sets. Each set is searched
// from the start of that element, so their order in the file does not matter. The position and
// lens sets are required, while a missing capture set is replaced by defaults.
int32_t parse_rdd55(zorvmxf_file_t* file, const zorvmxf_byte_range_t& buffer,
                    zorvmxf_camera_system_state_t* state) {
    zorvmxf_byte_range_t element{};
    ZORVMXF_TRY(find_in(file, buffer, "Supplemental Data Element", &element));
    zorvmxf_byte_range_t set{}, v{};
    ZORVMXF_TRY(find_in(file, element, "Camera Position And Orientation", &set));
    ZORVMXF_TRY(find_in(file, set, "Data Stream ID", &v));
    zorvmxf_camera_position_and_orientation_t& p = state->position;
    struct {
        const char* name;
        uint8_t* present;
        float* value;
    } floats[] = {{"X Coordinate", &p.x_present, &p.x}, {"Y Coordinate", &p.y_present, &p.y},
                  {"Tilt", &p.tilt_present, &p.tilt},   {"Roll", &p.roll_present, &p.roll},
                  {"Z Coordinate", &p.z_present, &p.z}, {"Pan", &p.pan_present, &p.pan}};
    // The items are read as 32-bit words, because the byte order has to be corrected before the
    // bits are taken as a float. An absent coordinate leaves its value as it was and only clears
    // the presence byte.
    for (auto& f : floats) {
        uint32_t bits = 0;
        ZORVMXF_TRY(optional(file, set, f.name, f.present, &bits));
        if (*f.present)
            *f.value = bits_to_float(bits);
    }
    int32_t r = find_in(file, set, "Coordinate Reference System", &v);
    if (r == 0) {
        // The text has a length set by the file, so it is held against the fixed buffer before the
        // copy. No terminator is added: readers must use the stored length.
        if (v.length > sizeof p.coordinate_reference_system.text)
            return ZORVMXF_ERR_INVALID;
        p.coordinate_reference_system.length = static_cast<uint32_t>(v.length);
        std::memcpy(p.coordinate_reference_system.text, v.data, v.length);
        p.coordinate_reference_system_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        return r;
    }

    ZORVMXF_TRY(find_in(file, element, "Lens Configuration", &set));
    ZORVMXF_TRY(find_in(file, set, "Data Stream ID", &v));
    zorvmxf_lens_configuration_t& l = state->lens;
    // The table pairs each item name with a member of the lens record, so a further item of 2 or 4
    // bytes needs only a table entry. A name without a key is treated like an item missing from
    // the file.
    for (const zorvmxf_lens_item& item : kLensConfigurationItems) {
        zorvmxf_optional_u32_t* field = &(l.*item.field);
        const zorvmxf_match_key_t* key = zorvmxf_key_from_item_name_get(item.name);
        uint8_t raw[32] = {};
        r = key ? zorvmxf_read_universal_set_item(file, &set, key, raw) : ZORVMXF_ERR_NOT_FOUND;
        if (r == ZORVMXF_ERR_NOT_FOUND) {
            field->present = 0;
            continue;
        }
        if (r != 0)
            return r;
        field->present = 1;
        // `raw` holds a host-order number of the key's width. A 2-byte item has to go through a
        // uint16_t, since copying it straight into the 32-bit field would put it in the wrong half
        // on a big-endian host.
        if (key->length == 2) {
            uint16_t v16;
            std::memcpy(&v16, raw, 2);
            field->value = v16;
        } else if (key->length == 4) {
            std::memcpy(&field->value, raw, 4);
        } else {
            return ZORVMXF_ERR_INVALID;
        }
    }
    ZORVMXF_TRY(optional(file, set, "Optical Image Stabilization", &l.optical_image_stabilization_present,
                         &l.optical_image_stabilization));

    r = find_in(file, element, "Frame Capture", &set);
    if (r == ZORVMXF_ERR_NOT_FOUND) {
        // Written for a frame without capture values (a copy of another writer's clip): the frame has none.
        zorvmxf_camera_system_state_t none;
        zorvmxf_camera_system_state_invalidate(&none);
        state->capture = none.capture;
        return 0;
    }
    if (r != 0)
        return r;
    return zorvmxf_parse_frame_capture(file, &set, &state->capture);
}

// Walks the picture metadata set element by element until one contains a lens unit set with the
// 256-byte block. That block fills the state, the clip's camera header completes it, and the walk
// ends there. Reaching the end without a block gives ZORVMXF_ERR_NOT_FOUND.
int32_t parse_legacy(zorvmxf_file_t* file, const zorvmxf_byte_range_t& buffer,
                     zorvmxf_camera_system_state_t* state) {
    static const char* const fn = "zorvmxf_dyn_metadata";
    std::memset(state, 0, sizeof *state);
    state->capture.averaged_frames = 1;
    zorvmxf_byte_range_t set{};
    int32_t r = find_in(file, buffer, "Picture Metadata Set", &set);
    uint32_t cameraHeader = 0;
    if ((r == ZORVMXF_ERR_NO_UL || r == ZORVMXF_ERR_NOT_FOUND) &&
        !zr_legacy_element(file, 0, &cameraHeader)) {
        // A file of another writer: its system item holds no camera metadata, and neither does its header.
        // The frame has none, which is no error.
        return zorvmxf_camera_system_state_invalidate(state);
    }
    if (r != 0)
        return r;
    if (set.length == 0)
        return ZORVMXF_ERR_NOT_FOUND;
    uint64_t at = 0;
    while (at < set.length) {
        // Each element is the byte 0x88, a 2-byte big-endian length and the payload, so fewer than
        // three remaining bytes cannot hold one. The loop condition keeps `at` below the set
        // length, so the subtraction cannot wrap.
        if (set.length - at < 3 || set.data[at] != 0x88) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parse error in picture metadata set", fn);
            return ZORVMXF_ERR_INVALID;
        }
        const uint64_t length = zorvmxf_be16(set.data + at + 1);
        // The payload must end within the set. With a set of 20 bytes and an element at 5, 12
        // bytes remain after its header, so a length of 13 is refused. This also keeps `at` from
        // passing the set's end.
        if (length > set.length - at - 3) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parse error in picture metadata set", fn);
            return ZORVMXF_ERR_INVALID;
        }
        const zorvmxf_byte_range_t element{set.data + at + 3, length};
        zorvmxf_byte_range_t lensUnit{};
        if (find_in(file, element, "RDD 18 Lens Unit Metadata Set", &lensUnit) == 0) {
            // The lens unit set is a local set with 2-byte tags and 2-byte lengths.
            const uint8_t tag[2] = {0x82, 0x00};
            uint8_t* item = nullptr;
            if (zorvmxf_find_local_tag(file, &item, &lensUnit, tag, 2) == 0) {
                uint64_t blockLength = 0;
                uint32_t ber = 2;
                // `item` points at the tag itself, so `room` counts the tag, the length field and
                // the value. Tag and 2-byte length take four bytes, the least needed before the
                // length is read.
                const uint64_t room = lensUnit.length - static_cast<uint64_t>(item - lensUnit.data);
                if (room < 4)
                    return ZORVMXF_ERR_INVALID;
                // `ber` goes in as 2 to ask for a plain 2-byte length and as 0 further down for a
                // BER length. Afterwards it is used as the width of the length field, so the block
                // starts at item + 2 + ber.
                zorvmxf_parse_length(item + 2, &blockLength, &ber);
                // A block whose 2-byte length does not fit is taken with a BER length instead.
                if (4 + blockLength > room) {
                    // The BER length field must lie in the set before it is read.
                    const uint32_t field = item[2] > 0x80 && item[2] < 0x88 ? item[2] - 0x80u + 1 : 1;
                    // A BER length of 256 is written 82 01 00. Read as two plain bytes it gives
                    // 0x8201, or 33281, which overshoots the set and leads here. `field` is then
                    // 0x82 - 0x80 + 1 = 3, the full width of the length field.
                    ber = 0;
                    if (2 + field > room || zorvmxf_parse_length(item + 2, &blockLength, &ber) != 0 ||
                        2 + ber + blockLength > room)
                        return ZORVMXF_ERR_INVALID;
                }
                // The conversion reads fixed offsets up to byte 255 without a length of its own,
                // so this test is what keeps it inside the block.
                if (blockLength != 256) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: dynamic metadata block has wrong size %lu", fn,
                                static_cast<unsigned long>(blockLength));
                    return ZORVMXF_ERR_INVALID;
                }
                // Asks for the checksums but not the separate lens unit distances, so the focus
                // distance comes from offset 164. The call clears the state, so it has to come
                // before the camera header is added.
                if (zorvmxf_dynmeta_legacy_to_dynmeta(item + 2 + ber, state, 1, 0) != 0) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of legacy metadata failed.", fn);
                    return ZORVMXF_ERR_INVALID;
                }
                // The clip's legacy camera header completes the frame's values. Without one recorded there is
                // nothing to complete them from (the header metadata's first bytes are no such header).
                zorvmxf_read_state* rs = zr_state(file);
                uint32_t headerLength = 0;
                const uint8_t* header = zr_legacy_element(file, 0, &headerLength);
                // This is tested before the header itself, so a clip without a picture descriptor
                // reports a range error and one that merely lacks the header reports not
                // available. In both cases the state already holds the block's values although the
                // call fails.
                if (!rs || !rs->picture_descriptor_key) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid video stream index %u", fn, 0u);
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not get buffer for ZorvFileV3: %ld (%s)", fn,
                                static_cast<long>(ZORVMXF_ERR_RANGE), zorvmxf_strerror(ZORVMXF_ERR_RANGE));
                    return ZORVMXF_ERR_RANGE;
                }
                if (!header) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: could not get buffer for ZorvFileV3: %ld (%s)", fn,
                                static_cast<long>(ZORVMXF_ERR_NOT_AVAILABLE),
                                zorvmxf_strerror(ZORVMXF_ERR_NOT_AVAILABLE));
                    return ZORVMXF_ERR_NOT_AVAILABLE;
                }
                if (headerLength > 4096) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: metadata block is too big (%lu > %zd)", fn,
                                static_cast<unsigned long>(headerLength), static_cast<size_t>(4096));
                    return ZORVMXF_ERR_INVALID;
                }
                if (headerLength < 4096)
                    zorvmxf_log(ZORVMXF_LOG_WARNING, "%s: metadata block smaller (%lu) than expected (%zd))",
                                fn, static_cast<unsigned long>(headerLength), static_cast<size_t>(4096));
                // A short header reads as zero beyond its end.
                uint8_t full[4096] = {};
                // The copy fits because longer headers were refused above.
                std::memcpy(full, header, headerLength);
                r = zorvmxf_add_4k_legacy_to_dynmeta(full, state);
                if (r != 0) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR,
                                "%s: adding of ZorvFileV3 to dynmeta data failed: %ld (%s)", fn,
                                static_cast<long>(r), zorvmxf_strerror(r));
                    return r;
                }
                return 0;
            }
        }
        at += 3 + length;
    }
    return ZORVMXF_ERR_NOT_FOUND;
}

} // namespace

// Variant 3 selects the RDD 55 sets; every other variant is read as the legacy block. `buffer`
// must start where zorvmxf_get_cp_metadata_offset says the metadata of that variant begins.
int32_t zorvmxf_dyn_metadata(zorvmxf_file_t* file, const zorvmxf_byte_range_t* buffer,
                             zorvmxf_camera_system_state_t* state) {
    if (!file || !buffer || !buffer->data || !state) {
        ZORVMXF_NULL_ARG("zorvmxf_dyn_metadata");
        return ZORVMXF_ERR_PARAM;
    }
    return file->dynamic_variant == 3 ? parse_rdd55(file, *buffer, state)
                                      : parse_legacy(file, *buffer, state);
}

// Finds the bytes of a frame that carry metadata. For variant 3 they run from the first data
// stream to the end of the package; otherwise they are the bytes from the package start up to the
// picture. A length of 0 is a valid answer and means the package has none.
int32_t zorvmxf_get_cp_metadata_offset(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset_out,
                                       uint64_t* length_out) {
    static const char* const fn = "zorvmxf_get_cp_metadata_offset";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !offset_out || !length_out) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    uint64_t cp = 0;
    ZORVMXF_TRY(zorvmxf_get_cp_offset(file, frame, &cp));
    if (file->dynamic_variant != 3) {
        *offset_out = cp;
        // Where the picture starts is known once the first package was measured; without that a clip whose
        // index has no delta entry array (bmx writes none for a picture-only clip) has no length to give.
        if (!rs->cp.known) {
            ZORVMXF_TRY(zorvmxf_init_cp_internals(file));
        }
        // The frame metadata is what stands in front of the picture: nothing in a package that opens with
        // its picture (other writers' packages without a system item), rather than the picture's bytes.
        *length_out = rs->cp.picture_delta;
        return 0;
    }
    const uint32_t streams = rs->data_count;
    // Keeps the subtraction that picks the delta entry from going below 1.
    if (streams >= rs->delta_count) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: inconsistent data, streams %lu > count %lu", fn,
                    static_cast<unsigned long>(streams), static_cast<unsigned long>(rs->delta_count));
        return ZORVMXF_ERR_INVALID;
    }
    // Delta entries are 6 bytes long with the big-endian offset in their last four, and the data
    // streams come last in the array. With 4 entries and 1 data stream, entry 3 is used and its
    // offset is read at byte 6 * 3 + 2 = 20.
    uint64_t delta = zorvmxf_be32(rs->delta_entries + 6 * (rs->delta_count - streams) + 2);
    // With an index entry array the position also depends on the frame, so this frame's slice
    // offset is added to the delta.
    if (file->flags & zorvmxf_flags::index_entry_array) {
        zorvmxf_index_data_t index{};
        ZORVMXF_TRY(zorvmxf_get_index_data(file, frame, &index));
        delta += index.first_slice_offset;
    }
    uint32_t length = 0;
    ZORVMXF_TRY(zorvmxf_get_cp_length(file, frame, &length));
    // Without this test a delta beyond the package would wrap the length below to a huge number.
    if (delta > length)
        return ZORVMXF_ERR_INVALID;
    *offset_out = cp + delta;
    *length_out = length - delta;
    return 0;
}

// Parses a package the caller has already read, without reading the file for its bytes. The legacy
// form uses the front of the package, variant 3 the data element recorded in `data`.
int32_t zorvmxf_get_cp_dyn_metadata(zorvmxf_file_t* file, const zorvmxf_cp_data_t* data,
                                    zorvmxf_camera_system_state_t* state) {
    static const char* const fn = "zorvmxf_get_cp_dyn_metadata";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !data || !state) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!data->cp.data) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: buffer must be host-accessible", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (file->dynamic_variant != 3) {
        // The picture offset is one value kept for the whole clip, so it is capped by the size of
        // this package to keep the range inside the buffer.
        const zorvmxf_byte_range_t range{data->cp.data,
                                         std::min<uint64_t>(rs->cp.picture_delta, data->total_length)};
        return zorvmxf_dyn_metadata(file, &range, state);
    }
    if (!data->data.data && !data->data.type) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: call to zorvmxf_get_cp_data() is required first", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const zorvmxf_byte_range_t range{data->data.data, data->data_size};
    return zorvmxf_dyn_metadata(file, &range, state);
}

// Locates the frame's metadata, reads it into the file's scratch buffer and parses it there. The
// scratch buffer must be set up beforehand, and its earlier content is not kept.
int32_t zorvmxf_get_frame_dyn_metadata(zorvmxf_file_t* file, uint64_t frame,
                                       zorvmxf_camera_system_state_t* state) {
    static const char* const fn = "zorvmxf_get_frame_dyn_metadata";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !state) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!file->scratch.data) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: scratch buffer not initialized", fn);
        return ZORVMXF_ERR_NOT_INITIALIZED;
    }
    uint64_t offset = 0, length = 0;
    int32_t r = zorvmxf_get_cp_metadata_offset(file, frame, &offset, &length);
    if (r != 0)
        return r;
    if (length == 0)
        return zorvmxf_camera_system_state_invalidate(state); // the package carries none
    const int64_t got = zr_read_scratch(file, offset, length, nullptr, fn);
    // A negative count is an error code and is returned as such. It must be ruled out before the
    // cast to an unsigned type below, where it would look like a very large length.
    if (got < 0)
        return static_cast<int32_t>(got);
    // The requested bytes begin scratch_delta bytes into the buffer. The smaller of requested and
    // read length is used, so a short read does not expose stale bytes and a longer one does not
    // reach into what follows the metadata.
    const zorvmxf_byte_range_t range{file->scratch.data + rs->scratch_delta,
                                     std::min<uint64_t>(length, static_cast<uint64_t>(got))};
    // These checks apply only to the legacy layout and run before the parse, so a frame that fails
    // them leaves the caller's state untouched.
    if ((file->flags & ZORVMXF_OPEN_FRAME_CHECKS) && file->dynamic_variant != 3) {
        if ((r = zorvmxf_check_smp_cont_count(file, frame, &range)) != 0 ||
            (r = zorvmxf_check_pms_umid(file, frame, &range)) != 0)
            return r;
    }
    return zorvmxf_dyn_metadata(file, &range, state);
}
