// Per-frame metadata of written content packages: the camera system state as three universal sets in the
// data item (dynamic variant 3) or as the legacy dynamic block in the system item, the PTP timestamp of the
// next package, and the hand-back of buffers the caller has written.
#include "CpTemplate.h"

#include "FileWriter.h"
#include "HeaderWriters.h"
#include "LensConfigurationItems.h"
#include "PartitionWriter.h"
#include "WriteState.h"

#include <cstring>

namespace {

// Shared by put_sets and zorvmxf_put_frame_metadata_cp, so that failures inside the helper are
// logged under the name of the public entry point.
const char* const kPutFn = "zorvmxf_put_frame_metadata_cp";

// The result may be null for a name without a key record: optional_u32 turns that into
// ZORVMXF_ERR_NOT_FOUND, and zorvmxf_write_universal_set_item refuses a null key with
// ZORVMXF_ERR_PARAM.
const zorvmxf_match_key_t* key(const char* name) {
    return zorvmxf_key_from_item_name_get(name);
}

// Carries a float through the uint32_t parameters of the item writers without converting its
// value: 1.0f becomes 0x3F800000, not 1. The memcpy keeps clear of the aliasing rules that a
// pointer cast would break.
uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Writes an optional item when present; values are passed at the width of the key record.
int64_t optional_u32(uint8_t* base, uint64_t* at, uint64_t max, const char* name, uint8_t present,
                     uint32_t value) {
    // An absent item writes nothing and leaves the cursor where it was, so 0 counts as success and
    // the next item closes up behind the previous one.
    if (!present)
        return 0;
    const zorvmxf_match_key_t* k = key(name);
    if (!k)
        return ZORVMXF_ERR_NOT_FOUND;
    // The item writer takes an untyped pointer, so it must point at an object of the key's own
    // width. The cast keeps the low bits (0x00012345 becomes 0x2345 for a 2-byte key), which makes
    // it the caller's duty to pass a value that fits.
    if (k->length == 2) {
        const uint16_t v16 = static_cast<uint16_t>(value);
        return zorvmxf_write_universal_set_item(base, at, max, k, &v16);
    }
    if (k->length == 1) {
        const uint8_t v8 = static_cast<uint8_t>(value);
        return zorvmxf_write_universal_set_item(base, at, max, k, &v8);
    }
    // Reached for key lengths other than 1 and 2; the object behind the pointer has four bytes, so
    // names passed to this helper need keys of at most that length.
    return zorvmxf_write_universal_set_item(base, at, max, k, &value);
}

// Opens a universal set: the set key with byte 5 = 0x01, a 4-byte BER length to be closed, the Data Stream
// ID.
int64_t open_set(uint8_t* base, uint64_t* at, uint64_t max, const zorvmxf_match_key_t* setKey,
                 const uint8_t* streamId) {
    // 56 bytes are the 20-byte set header (16 key, 4 length) plus the Data Stream ID item of 20 +
    // 16. Testing max < *at first keeps the unsigned subtraction from wrapping to a huge amount of
    // room.
    if (max < *at || max - *at < 56) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu",
                    "zorvmxf_write_streaming_data_set", __LINE__, 56ul, static_cast<unsigned long>(*at),
                    static_cast<unsigned long>(max));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // Bytes 16 to 19 stay unset here because the set's length is not known yet. A set opened here
    // needs a matching close_set, with the cursor value from before this call as its start.
    uint8_t* p = base + *at;
    std::memcpy(p, setKey->ul, 16);
    p[5] = 0x01;
    *at += 20;
    return zorvmxf_write_universal_set_item(base, at, max, &zorvmxf_key_data_stream_id, streamId);
}

// `start` is the offset of the key and `end` the offset just past the content; the 20 bytes of key
// and length field are not counted. A set from 20 to 76 gets the length 36. put_sets uses it for
// the enclosing data item and the fill item too, as they have the same header form.
void close_set(uint8_t* base, uint64_t start, uint64_t end) {
    const uint32_t length = static_cast<uint32_t>(end - start - 20);
    zorvmxf_put_ber4(base + start + 16, length);
}

// Returns 0 on success, not a byte count: the caller learns the size from how far *at has moved.
int64_t write_camera_position(uint8_t* base, uint64_t* at, uint64_t max,
                              const zorvmxf_camera_position_and_orientation_t& p) {
    // The table order is the order of the items in the set; an entry whose flag is clear is
    // skipped by optional_u32.
    const struct {
        const char* name;
        uint8_t present;
        float value;
    } floats[] = {{"X Coordinate", p.x_present, p.x}, {"Y Coordinate", p.y_present, p.y},
                  {"Tilt", p.tilt_present, p.tilt},   {"Roll", p.roll_present, p.roll},
                  {"Z Coordinate", p.z_present, p.z}, {"Pan", p.pan_present, p.pan}};
    for (const auto& f : floats) {
        ZORVMXF_TRY_NEG(optional_u32(base, at, max, f.name, f.present, float_bits(f.value)));
    }
    if (p.coordinate_reference_system_present) {
        // The stated length is capped at the size of the text array, so that the copy below can't
        // read past it. A length of 0 still yields a 20-byte item with an empty value.
        const uint32_t length =
            p.coordinate_reference_system.length <= sizeof p.coordinate_reference_system.text
                ? p.coordinate_reference_system.length
                : static_cast<uint32_t>(sizeof p.coordinate_reference_system.text);
        if (max < *at || max - *at < 20u + length) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu",
                        "zorvmxf_write_camera_position_and_orientation", __LINE__,
                        static_cast<unsigned long>(20u + length), static_cast<unsigned long>(*at),
                        static_cast<unsigned long>(max));
            return ZORVMXF_ERR_NO_SPACE;
        }
        // The text is written by hand because its length comes from the frame's state, whereas
        // zorvmxf_write_universal_set_item takes the length from the key record.
        uint8_t* q = base + *at;
        std::memcpy(q, zorvmxf_key_coordinate_reference_system.ul, 16);
        zorvmxf_put_ber4(q + 16, length);
        std::memcpy(q + 20, p.coordinate_reference_system.text, length);
        *at += 20u + length;
    }
    return 0;
}

int64_t write_lens_configuration(uint8_t* base, uint64_t* at, uint64_t max,
                                 const zorvmxf_lens_configuration_t& l) {
    // Writes the half-open table range [from, to). Each table row pairs an item name with a
    // pointer to the member that holds its value and present flag, so a new lens item of that type
    // needs a table row and no code here.
    const auto write = [&](std::size_t from, std::size_t to) -> int64_t {
        for (std::size_t i = from; i < to; ++i) {
            const zorvmxf_optional_u32_t& field = l.*kLensConfigurationItems[i].field;
            ZORVMXF_TRY_NEG(
                optional_u32(base, at, max, kLensConfigurationItems[i].name, field.present, field.value));
        }
        return 0;
    };
    // Optical Image Stabilization keeps its flag and value in two separate members, so it can't be
    // a table row. The table is split at kLensItemsBeforeStabilisation to keep the item at its
    // place in the order; moving rows across that index changes the order written.
    ZORVMXF_TRY_NEG(write(0, kLensItemsBeforeStabilisation));
    ZORVMXF_TRY_NEG(optional_u32(base, at, max, "Optical Image Stabilization",
                                 l.optical_image_stabilization_present, l.optical_image_stabilization));
    return write(kLensItemsBeforeStabilisation, std::size(kLensConfigurationItems));
}

int64_t write_frame_capture(uint8_t* base, uint64_t* at, uint64_t max, const zorvmxf_frame_capture_t& f) {
    // The limit is the size of the `values` array below, and it is tested before this function
    // writes its first item.
    if (f.anc_count > 10) {
        zorvmxf_log(
            ZORVMXF_LOG_ERROR,
            "%s: failed to write dynamic ancillary device data, data count exceeds expected max data count.",
            "zorvmxf_write_frame_capture");
        return ZORVMXF_ERR_INVALID;
    }
    const zorvmxf_rational exposure{static_cast<int32_t>(f.exposure_time.num), f.exposure_time.den};
    const zorvmxf_rational rate{static_cast<int32_t>(f.sensor_sample_rate.num), f.sensor_sample_rate.den};
    int64_t r;
    // The chain stops at the first negative result and leaves that code in r. Items passed with a
    // literal 1 are written for each frame that has this set, while the last three depend on their
    // present flags.
    if ((r = zorvmxf_write_universal_set_item(base, at, max, key("Exposure Time"), &exposure)) < 0 ||
        (r = optional_u32(base, at, max, "Averaged Frames", 1, f.averaged_frames)) < 0 ||
        (r = optional_u32(base, at, max, "Exposure Index", 1, f.exposure_index)) < 0 ||
        (r = optional_u32(base, at, max, "ND Filter Index", 1, f.nd_filter_index)) < 0 ||
        (r = optional_u32(base, at, max, "Color Temperature", 1, f.color_temperature)) < 0 ||
        (r = optional_u32(base, at, max, "Tint", 1, float_bits(f.tint))) < 0 ||
        (r = zorvmxf_write_universal_set_item(base, at, max, key("Sensor Sample Rate"), &rate)) < 0 ||
        (r = optional_u32(base, at, max, "ND Filter Density", f.nd_filter_density_present,
                          float_bits(f.nd_filter_density))) < 0 ||
        (r = optional_u32(base, at, max, "Image Checksum", f.image_checksum_present, f.image_checksum)) < 0 ||
        (r = optional_u32(base, at, max, "Secondary Image Checksum", f.secondary_image_checksum_present,
                          f.secondary_image_checksum)) < 0)
        return r;
    // Without ancillary values both arrays are left out, rather than written with a count of 0.
    if (f.anc_count != 0) {
        uint32_t values[10];
        for (uint32_t i = 0; i < f.anc_count; ++i)
            values[i] = float_bits(f.anc_device_dynamic_data[i]);
        // The two arrays run in parallel and share one count: value i belongs to device ID i.
        if ((r = zorvmxf_write_universal_set_array(base, at, max, &zorvmxf_key_linked_anc_device_id,
                                                   f.linked_anc_device_id, f.anc_count)) < 0 ||
            (r = zorvmxf_write_universal_set_array(base, at, max, &zorvmxf_key_anc_device_dynamic_data,
                                                   values, f.anc_count)) < 0)
            return r;
    }
    return 0;
}

// Fills exactly `max` bytes at `data`: the data item's key and length, the sets, then fill. On
// failure the area may be partly written, with length fields still open, so the package must not
// be used as it stands.
int32_t put_sets(const zw_cp_template* tpl, uint8_t* data, uint64_t max,
                 const zorvmxf_camera_system_state_t* state) {
    if (max < 20 + 20) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", kPutFn,
                    __LINE__, 40ul, 0ul, static_cast<unsigned long>(max));
        return ZORVMXF_ERR_NO_SPACE;
    }
    // The two single-byte patches must follow the copy, which would otherwise overwrite them with
    // the template's values. The length at bytes 16 to 19 is written by the close_set call after
    // the loop.
    std::memcpy(data, tpl->data_element_key, 16);
    data[13] = static_cast<uint8_t>(tpl->data_streams);
    data[15] = 0;
    uint64_t at = 20;
    struct Step {
        const zorvmxf_match_key_t* set;
        const char* failure;
    };
    const Step steps[] = {
        {&zorvmxf_key_camera_position_and_orientation, "%s: writing camera position and orientation failed."},
        {&zorvmxf_key_lens_configuration, "%s: writing lens configuration failed."},
        {&zorvmxf_key_frame_capture, "%s: writing frame capture failed."}};
    // A frame without capture values gets no Frame Capture set, rather than one holding placeholders that
    // would read back as the camera's; the fill below takes its room.
    const int sets = state->capture.absent ? 2 : 3;
    // The index picks both the key in `steps` and the writer below, so the two must keep the same
    // order. Frame Capture has to stay last, since leaving it out is done by shortening the loop.
    for (int i = 0; i < sets; ++i) {
        // Kept before open_set moves the cursor, because close_set needs the offset of the key.
        const uint64_t start = at;
        int64_t r = open_set(data, &at, max, steps[i].set, tpl->data_stream_id);
        if (r >= 0) {
            r = i == 0   ? write_camera_position(data, &at, max, state->position)
                : i == 1 ? write_lens_configuration(data, &at, max, state->lens)
                         : write_frame_capture(data, &at, max, state->capture);
        }
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, steps[i].failure, kPutFn);
            return static_cast<int32_t>(r);
        }
        close_set(data, start, at);
    }
    // Closes the enclosing item in front of the fill, which therefore lies beside it and not
    // inside: with `at` at 1000 the length is 980.
    close_set(data, 0, at);
    // A fill item covers the rest of the data item.
    const uint64_t rest = max - at;
    if (rest != 0) {
        // A fill item needs 20 bytes for key and length, so a gap of 1 to 19 bytes can't be
        // covered. With max 1000 and sets ending at 985, the 15 bytes left make the call fail,
        // while a gap of exactly 20 gives a fill with length 0.
        if (rest < 20) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu",
                        kPutFn, __LINE__, 20ul, static_cast<unsigned long>(at),
                        static_cast<unsigned long>(max));
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memcpy(data + at, zorvmxf_key_fill_item.ul, 16);
        close_set(data, at, max);
        std::memset(data + at + 20, 0, rest - 20);
    }
    return 0;
}

} // namespace

// Appends one fixed-length item at *at and returns its total size, which is above zero, so callers
// test for negative values and not for 0. The cursor moves only on success.
int64_t zorvmxf_write_universal_set_item(uint8_t* base, uint64_t* at, uint64_t max,
                                         const zorvmxf_match_key_t* k, const void* value) {
    static const char* const fn = "zorvmxf_write_universal_set_item";
    if (!base || !at || !k || !value) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // 0xFFFFFFFF in the key record marks a variable length; such keys go through
    // zorvmxf_write_universal_set_array instead.
    if (k->length == 0xFFFFFFFFu || k->length > 32) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: key %s has no fixed length", fn, k->item_name);
        return ZORVMXF_ERR_INVALID;
    }
    const uint64_t total = 20u + k->length;
    if (max < *at || max - *at < total) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    __LINE__, static_cast<unsigned long>(total), static_cast<unsigned long>(*at),
                    static_cast<unsigned long>(max));
        return ZORVMXF_ERR_NO_SPACE;
    }
    uint8_t* p = base + *at;
    // The value goes in first: if it is refused, neither key nor length has been written and the
    // cursor has not moved.
    ZORVMXF_TRY_NEG(zorvmxf_write_item(p + 20, k, value));
    std::memcpy(p, k->ul, 16);
    zorvmxf_put_ber4(p + 16, k->length);
    *at += total;
    return static_cast<int64_t>(total);
}

// Writes a variable-length key as an array of 4-byte big-endian values. A null `values` is
// accepted together with a count of 0 and gives a 28-byte item with an empty array.
int64_t zorvmxf_write_universal_set_array(uint8_t* base, uint64_t* at, uint64_t max,
                                          const zorvmxf_match_key_t* k, const uint32_t* values,
                                          uint32_t count) {
    static const char* const fn = "zorvmxf_write_universal_set_array";
    if (!base || !at || !k || (!values && count != 0)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (k->length != 0xFFFFFFFFu) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: key has no variable length", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // The count is taken modulo 65536, so callers have to stay below that.
    count &= 0xFFFF;
    // UL, length field, array header and the values.
    const uint64_t total = 28u + 4ull * count;
    if (max < *at || max - *at < total) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", fn,
                    __LINE__, static_cast<unsigned long>(total), static_cast<unsigned long>(*at),
                    static_cast<unsigned long>(max));
        return ZORVMXF_ERR_NO_SPACE;
    }
    uint8_t* p = base + *at;
    std::memcpy(p, k->ul, 16);
    // The length covers the 8-byte array header and the values, but not the 20 bytes in front:
    // three values give a length of 20 and a total of 40.
    const uint32_t length = 8 + 4 * count;
    zorvmxf_put_ber4(p + 16, length);
    // The array header holds the number of elements, then the size of one element.
    zorvmxf_put_be32(p + 20, count);
    zorvmxf_put_be32(p + 24, 4);
    for (uint32_t i = 0; i < count; ++i)
        zorvmxf_put_be32(p + 28 + 4 * i, values[i]);
    *at += total;
    return static_cast<int64_t>(total);
}

// Neither branch changes buffers->used, so a second call for the same package overwrites the first
// one's metadata in place instead of appending to it.
int32_t zorvmxf_put_frame_metadata_cp(const zw_cp_template* tpl, zorvmxf_cpbuffers_t* buffers,
                                      const zorvmxf_camera_system_state_t* state) {
    if (!tpl || !buffers || !state) {
        ZORVMXF_NULL_ARG(kPutFn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!tpl->made || !buffers->buffer) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: content package template missing", kPutFn);
        return ZORVMXF_ERR_INVALID;
    }
    // The used part of the buffer ends where the data item begins; the `reserved` bytes behind it
    // are the room that put_sets fills completely.
    const uint64_t header = buffers->used;
    if (tpl->dynamic_variant == 3)
        return put_sets(tpl, buffers->buffer + header, buffers->reserved, state);
    // A template without a legacy block has nowhere to put the state; this counts as success.
    if (tpl->legacy_length == 0)
        return 0;
    // The legacy block lies inside the part already used, so its end must not pass it: offset 100
    // and length 256 need at least 356 used bytes.
    const uint64_t needed = uint64_t{tpl->legacy_offset} + tpl->legacy_length;
    if (needed > header) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid data, %lu > %lu", kPutFn,
                    static_cast<unsigned long>(needed), static_cast<unsigned long>(header));
        return ZORVMXF_ERR_INVALID;
    }
    uint8_t block[256];
    ZORVMXF_TRY(zorvmxf_dynmeta_to_dynmeta_legacy(state, block));
    // Copies no more than the 256 bytes converted; where the template's block is longer, its tail
    // keeps what the buffer held.
    std::memcpy(buffers->buffer + tpl->legacy_offset, block,
                tpl->legacy_length < 256 ? tpl->legacy_length : 256);
    return 0;
}

int32_t zorvmxf_put_frame_metadata(zorvmxf_file_t* file, const zorvmxf_camera_system_state_t* state) {
    zorvmxf_write_state* ws = zw_state(file);
    if (!ws || !state) {
        ZORVMXF_NULL_ARG("zorvmxf_put_frame_metadata");
        return ZORVMXF_ERR_PARAM;
    }
    return zorvmxf_put_frame_metadata_cp(&ws->cp_template, file->cpbuffers, state);
}

// A builder may get here before its template exists, so the prerequisites are made on demand in
// the order they depend on each other: package sizes, buffers, template.
int32_t zorvmxfb_put_frame_metadata(zorvmxf_builder_t* builder, const zorvmxf_camera_system_state_t* state) {
    static const char* const fn = "zorvmxfb_put_frame_metadata";
    zorvmxf_write_state* ws = zw_state(builder);
    if (!ws || !state) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t r;
    if (!(ws->config.essence_state & zw_essence_state::configuration_done) &&
        (r = zorvmxfb_cp_data_calculate(builder)) != 0)
        return r;
    if (!builder->cpbuffers && !zorvmxf_static_mode()) {
        builder->cpbuffers = zorvmxf_cpbuffers_alloc();
        if (!builder->cpbuffers) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: allocation failed", fn);
            return ZORVMXF_ERR_ALLOC;
        }
    }
    // Both the state bit and the template's own mark must be set; if either is missing the
    // template is built again. The bit is set after the build succeeds, so a failed build is tried
    // again on the next call.
    if (!(ws->config.essence_state & zw_essence_state::cp_template_built) || !ws->cp_template.made) {
        ZORVMXF_TRY(zorvmxf_create_cp_template(ws, builder->cpbuffers));
        ws->config.essence_state |= zw_essence_state::cp_template_built;
    }
    return zorvmxf_put_frame_metadata_cp(&ws->cp_template, builder->cpbuffers, state);
}

int32_t zorvmxf_put_ptp_timestamp(zorvmxf_file_t* file, uint32_t first, uint32_t second) {
    zorvmxf_write_state* ws = zw_state(file);
    if (!ws) {
        ZORVMXF_NULL_ARG("zorvmxf_put_ptp_timestamp");
        return ZORVMXF_ERR_PARAM;
    }
    // The values are only stored in the template here; no package buffer is touched. A second call
    // replaces the first pair.
    ws->cp_template.ptp_first = first;
    ws->cp_template.ptp_second = second;
    return 0;
}

int32_t zorvmxfb_put_ptp_timestamp(zorvmxf_builder_t* builder, uint32_t first, uint32_t second) {
    zorvmxf_write_state* ws = zw_state(builder);
    if (!ws) {
        ZORVMXF_NULL_ARG("zorvmxfb_put_ptp_timestamp");
        return ZORVMXF_ERR_PARAM;
    }
    ws->cp_template.ptp_first = first;
    ws->cp_template.ptp_second = second;
    return 0;
}

// The token is the address of the buffer's descriptor inside the file object, as write_out in
// FrameWrite.cpp passes it, and not the address of the bytes.
int32_t zorvmxf_notify_write_done(zorvmxf_file_t* file, void* token) {
    static const char* const fn = "zorvmxf_notify_write_done";
    if (!file || !token) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    int32_t code = 0;
    zorvmxf_write_state* ws = zw_writing_state(file, fn, &code);
    if (!ws)
        return code;
    // A reference, so the bits cleared below change the file state itself and zw_check_busy lets
    // the next flush use the buffer.
    uint32_t& mode = ws->file.mode;
    if (token == &file->header_metadata) {
        // The size is reset together with the release, so that it does not go on describing memory
        // that was given back.
        if (mode & zw_mode::header_release_after_write) {
            zorvmxf_media_release(file, &file->header_metadata);
            file->header_metadata_size = 0;
            mode &= ~zw_mode::header_busy;
        } else {
            mode &= ~(zw_mode::header_busy | zw_mode::header_release_after_write);
        }
        return 0;
    }
    // A nonzero result means that finalisation recognised the token as its own, and the scratch
    // test is then skipped.
    if (zorvmxf_finalization_notify(file, token))
        return 0;
    if (token == &file->scratch) {
        mode &= ~zw_mode::scratch_busy;
        return 0;
    }
    // The file hands out no other buffers: an unknown token is refused rather than freed.
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: buffer %p was not handed out by this file", fn, token);
    return ZORVMXF_ERR_INVALID;
}
