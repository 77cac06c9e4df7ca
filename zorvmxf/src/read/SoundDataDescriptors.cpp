// AES3 sound essence descriptors and the data essence descriptor with its data stream sub-descriptor, as
// read from a file's header metadata.
#include "DescriptorItems.h"

#include "Klv.h"

#include <cstring>

namespace {

// Looks up an item; ZORVMXF_ERR_NOT_FOUND when absent, ZORVMXF_ERR_INVALID (after `lengthMessage`) when its
// length is not `width`.
int32_t sound_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name, uint64_t width,
                   const char* lengthMessage, zorvmxf_byte_range_t* value) {
    ZORVMXF_TRY(zr_item(file, set, zorvmxf_key_from_item_name_get(name), value));
    // A `width` of 0 switches the length check off. The two channel-status items are looked up
    // that way because their arrays vary in length, so the caller has to test `v.length` itself
    // before touching the bytes.
    if (width != 0 && value->length != width) {
        // The message is used as a format string with the function name as its one argument, so it
        // must contain exactly one `%s`. A null message makes the failure silent.
        if (lengthMessage)
            zorvmxf_log(ZORVMXF_LOG_ERROR, lengthMessage, "zorvmxf_aes3_essence_descriptor_parse");
        return ZORVMXF_ERR_INVALID;
    }
    return 0;
}

int32_t read_text(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set, const char* name,
                  zorvmxf_utf16_string_t* out) {
    uint32_t ls = 2;
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get(name);
    // An item name without a key is reported like an absent item, and `out` is then left
    // untouched.
    if (!record)
        return ZORVMXF_ERR_NOT_FOUND;
    return zorvmxf_read_local_tag_utf16_string_via_key(file, out, set, record, &ls, 1);
}

} // namespace

// Everything is gathered in the local `d` and copied into the handle only after the last required
// item has been read, so any error return leaves the stream's earlier entry unchanged.
int32_t zorvmxf_aes3_essence_descriptor_parse(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                              uint32_t stream_index) {
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !set || !set->data)
        return ZORVMXF_ERR_PARAM;
    if (stream_index >= kZrMaxSoundStreams)
        return ZORVMXF_ERR_RANGE;
    // The value initialisation supplies the defaults: an optional item that is absent simply
    // leaves its field at zero.
    zorvmxf_aes3_sound_essence_descriptor_t d{};
    // Both labels come from the fixed item names here and not from the set, so they are the same
    // for every stream parsed by this function.
    zorvmxf_ul_from_item_name_get(d.descriptor_ul, "AES3 Sound Essence Descriptor");
    zorvmxf_ul_from_item_name_get(d.essence_container, "SMPTE AES Audio Stream (Frame Wrapped) Track");
    zorvmxf_byte_range_t v{};
    int32_t r = sound_item(file, set, "Generic Sound Essence Locked/Unlocked", 1,
                           "%s: invalid sound essence locked_unlocked tag", &v);
    if (r != 0)
        return r;
    // This item is required. Its absence ends the parse above, unlike the reference level that
    // follows, where NOT_FOUND is tolerated.
    d.locked_unlocked = v.data[0];
    // The reference level and the channel status are optional in an AES3 descriptor and other writers leave
    // them out: such a stream keeps the defaults (0 dB reference, no channel status) and is still counted.
    const char* missing = nullptr;
    // The level is a signed byte, hence the cast: a stored 0xF6 becomes -10, not 246. Only
    // NOT_FOUND falls back to the default; an item of the wrong length is still an error.
    if ((r = sound_item(file, set, "Generic Sound Essence Audio Ref Level", 1,
                        "%s: invalid sound essence ref level tag", &v)) == 0)
        d.audio_ref_level = static_cast<int8_t>(v.data[0]);
    else if (r == ZORVMXF_ERR_NOT_FOUND)
        missing = "Audio Ref Level";
    else
        return r;
    ZORVMXF_TRY(
        sound_item(file, set, "Sample Block Alignment", 2, "%s: invalid sound essence block align tag", &v));
    // Multi-byte values are stored big-endian, and the width of 2 demanded above guarantees the
    // bytes read here: 00 06 gives a block alignment of 6.
    d.block_align = zorvmxf_be16(v.data);
    ZORVMXF_TRY(sound_item(file, set, "Average Bytes Per Second", 4,
                           "%s: invalid sound essence average bytes per second tag", &v));
    d.average_bytes_per_second = zorvmxf_be32(v.data);
    // The channel-status items are arrays: an 8-byte header and then the values taken.
    if ((r = sound_item(file, set, "Channel Status Mode", 0, nullptr, &v)) == 0) {
        // Nine bytes are the 8-byte header plus one value. Longer arrays are accepted, but only
        // their first value is kept.
        if (v.length < 9)
            return ZORVMXF_ERR_INVALID;
        d.channel_status_mode = v.data[8];
    } else if (r == ZORVMXF_ERR_NOT_FOUND) {
        missing = "Channel Status Mode";
    } else {
        return r;
    }
    if ((r = sound_item(file, set, "Fixed Channel Status Data", 0, nullptr, &v)) == 0) {
        // The copy takes 24 bytes starting at offset 8, so at least 8 + 24 = 32 must be present;
        // anything after them is ignored.
        if (v.length < 32)
            return ZORVMXF_ERR_INVALID;
        std::memcpy(d.fixed_channel_status_data, v.data + 8, 24);
    } else if (r == ZORVMXF_ERR_NOT_FOUND) {
        missing = "Fixed Channel Status Data";
    } else {
        return r;
    }
    // The flag lives in the handle, so the message appears at most once for all its streams.
    // `missing` holds the last absent item: with both the reference level and the channel status
    // data absent, the latter is named.
    if (missing && !rs->sound_defaults_logged) {
        zorvmxf_log(ZORVMXF_LOG_DEBUG,
                    "zorvmxf_aes3_essence_descriptor_parse: sound stream %u has no %s, defaults used",
                    stream_index, missing);
        rs->sound_defaults_logged = true;
    }
    ZORVMXF_TRY(sound_item(file, set, "File Descriptor Sample Rate", 8,
                           "%s: invalid sound essence sample rate tag", &v));
    // The rate is a fraction of two 32-bit words, numerator first: 00 00 BB 80 00 00 00 01 reads
    // as 48000/1. The numerator is signed, the denominator is not.
    d.sample_rate.num = static_cast<int32_t>(zorvmxf_be32(v.data));
    d.sample_rate.den = zorvmxf_be32(v.data + 4);
    ZORVMXF_TRY(sound_item(file, set, "Generic Sound Essence Quantization Bits", 4,
                           "%s: invalid sound essence quantization bits tag", &v));
    d.quantization_bits = zorvmxf_be32(v.data);
    // Whole-struct assignment replaces every field of the slot, so nothing from an earlier parse
    // of the same stream survives.
    rs->sound[stream_index] = d;
    // Only stream 0 raises the flag; parsing a higher stream alone leaves `has_sound` as it was.
    if (stream_index == 0)
        rs->has_sound = 1;
    return 0;
}

// Finds the descriptor set itself through the key held in the handle and updates only the sample
// rate and quantization bits of stream 0, writing straight into the handle. The other fields of
// that slot keep their values.
int32_t zorvmxf_parse_sound_essence_descriptor(zorvmxf_file_t* file) {
    static const char* const fn = "zorvmxf_parse_sound_essence_descriptor";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    zorvmxf_byte_range_t set{};
    // A handle without a descriptor key is treated as a set that was not found, so both cases
    // share the error path below.
    int32_t r =
        rs->sound_descriptor_key ? zr_find_set(file, rs->sound_descriptor_key, &set) : ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no sound essence descriptor found", fn);
        return r;
    }
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(zr_item(file, &set, zorvmxf_key_from_item_name_get("File Descriptor Sample Rate"), &v));
    if (v.length != 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid sound essence sample rate tag", fn);
        return ZORVMXF_ERR_INVALID;
    }
    rs->sound[0].sample_rate.num = static_cast<int32_t>(zorvmxf_be32(v.data));
    rs->sound[0].sample_rate.den = zorvmxf_be32(v.data + 4);
    ZORVMXF_TRY(zr_descriptor_item(file, &set, "Generic Sound Essence Quantization Bits", zr_need::required,
                                   4, &v, fn));
    rs->sound[0].quantization_bits = zorvmxf_be32(v.data);
    // Set last, so a failed item above returns without raising it.
    rs->has_sound = 1;
    return 0;
}

// Reads the part shared by plain and device sub-descriptors. `set_key` must point to at least 16
// bytes. Fields are written to `record` as they are read, so after an error it may be partly
// filled.
int32_t zorvmxf_data_stream_subdescriptor_common_parse(zorvmxf_file_t* file,
                                                       zorvmxf_data_stream_subdescriptor_t* record,
                                                       const uint8_t* set_key,
                                                       const zorvmxf_byte_range_t* set) {
    static const char* const fn = "zorvmxf_data_stream_subdescriptor_common_parse";
    if (!file || !record || !set_key || !set) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    std::memcpy(record->subdescriptor_ul, set_key, 16);
    zorvmxf_byte_range_t v{};
    int32_t r = zr_item(file, set, zorvmxf_key_from_item_name_get("Linked Data Stream ID"), &v);
    if (r == 0 && v.length < 16)
        r = ZORVMXF_ERR_INVALID; // taken at its width: a shorter item is not read past its end
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: did not find data stream id in subdescriptor: %ld (%s)", fn,
                    static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    std::memcpy(record->linked_data_stream_id, v.data, 16);
    r = read_text(file, set, "Data Stream Scheme URI", &record->scheme_uri);
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: did not find data stream scheme uri in subdescriptor: %ld (%s)",
                    fn, static_cast<long>(r), zorvmxf_strerror(r));
        return r;
    }
    // Cleared before the lookup because the record may hold a rate from an earlier parse. The flag
    // goes back to 1 only after both words are stored, so callers should test it before using
    // `sample_rate`.
    record->sample_rate_present = 0;
    r = zr_item(file, set, zorvmxf_key_from_item_name_get("Data Stream Sample Rate"), &v);
    if (r == 0) {
        if (v.length < 8)
            return ZORVMXF_ERR_INVALID;
        record->sample_rate[0] = zorvmxf_be32(v.data);
        record->sample_rate[1] = zorvmxf_be32(v.data + 4);
        record->sample_rate_present = 1;
    } else if (r != ZORVMXF_ERR_NOT_FOUND) {
        // An absent rate is accepted, but any other lookup error ends the parse.
        return r;
    }
    return 0;
}

// `descriptor_index` picks the slot of `rs->data` that is written, and also the first slot whose
// sub-descriptor record is filled. Fields go directly into the handle, so those read before an
// error stay there.
int32_t zorvmxf_parse_data_essence_descriptor(zorvmxf_file_t* file, uint32_t descriptor_index) {
    static const char* const fn = "zorvmxf_parse_data_essence_descriptor";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    // Besides bounding the array access, this keeps the unsigned `8 - descriptor_index` further
    // down from wrapping.
    if (descriptor_index >= 8)
        return ZORVMXF_ERR_RANGE;
    zorvmxf_byte_range_t set{};
    uint8_t* key = nullptr;
    // `key` receives the key of the set that was found, which is copied into `descriptor_ul`
    // below; it may be used only when the result is 0.
    int32_t r = rs->data_descriptor_key ? zr_find_set(file, rs->data_descriptor_key, &set, &key)
                                        : ZORVMXF_ERR_NOT_FOUND;
    if (r != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no data essence descriptor %u found", fn, descriptor_index);
        return r;
    }
    zorvmxf_data_essence_descriptor_t* d = &rs->data[descriptor_index];
    std::memcpy(d->descriptor_ul, key, 16);
    zorvmxf_byte_range_t v{};
    ZORVMXF_TRY(
        zr_descriptor_item(file, &set, "File Descriptor Linked Track ID", zr_need::required, 4, &v, fn));
    d->linked_track_id = zorvmxf_be32(v.data);
    ZORVMXF_TRY(zr_item(file, &set, zorvmxf_key_from_item_name_get("File Descriptor Sample Rate"), &v));
    if (v.length != 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid file descriptor sample rate tag", fn);
        return ZORVMXF_ERR_INVALID;
    }
    d->sample_rate.num = static_cast<int32_t>(zorvmxf_be32(v.data));
    d->sample_rate.den = zorvmxf_be32(v.data + 4);
    ZORVMXF_TRY(zr_item(file, &set, zorvmxf_key_from_item_name_get("File Descriptor Essence Container"), &v));
    if (v.length != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid essencecontainer tag", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // Here the container label is taken from the file, whereas the AES3 descriptor fills it from a
    // fixed name.
    std::memcpy(d->essence_container, v.data, 16);
    ZORVMXF_TRY(zr_item(file, &set, zorvmxf_key_from_item_name_get("Sub-descriptors"), &v));
    uint32_t count = 0;
    if (zorvmxf_batch_check(v.data, v.length, 16, &count) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid sub descriptors tag in data essence descriptor", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // Each reference fills the record of its own position; the handle holds eight.
    if (count > 8 - descriptor_index) {
        // With `descriptor_index` 6 there is room for 8 - 6 = 2 references, so a count of 3 ends
        // up here before any record is written.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid sub descriptors tag in data essence descriptor", fn);
        return ZORVMXF_ERR_INVALID;
    }
    // A batch with no entries skips the loop, and the descriptor is accepted without
    // sub-descriptors.
    for (uint32_t n = 0; n < count; ++n) {
        // The 16-byte references follow the 8-byte batch header: n = 0 starts at byte 8, n = 1 at
        // 24, n = 2 at 40.
        const uint8_t* uid = v.data + 8 + 16 * n;
        zorvmxf_byte_range_t sub{};
        uint8_t* subKey = nullptr;
        bool device = false;
        r = zorvmxf_find_set_by_instance_uid(
            file, uid, &subKey, zorvmxf_key_from_item_name_get("Data Stream SubDescriptor"), &sub);
        // Any failure of the plain lookup leads to a second try as a device sub-descriptor, and
        // the code returned when both fail is that of the second. `device` records which kind
        // matched, because only that kind carries the four device texts.
        if (r != 0) {
            r = zorvmxf_find_set_by_instance_uid(
                file, uid, &subKey, zorvmxf_key_from_item_name_get("Data Stream Device SubDescriptor"), &sub);
            device = r == 0;
        }
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: subdescriptor #%u not found", fn, n);
            return r;
        }
        // With `descriptor_index` 2 and three references, the records of slots 2, 3 and 4 are
        // filled; only the `subdescriptor` member of the later slots changes.
        zorvmxf_data_stream_subdescriptor_t* rec = &rs->data[descriptor_index + n].subdescriptor;
        r = zorvmxf_data_stream_subdescriptor_common_parse(file, rec, subKey, &sub);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing subdescriptor #%u failed: %ld (%s)", fn, n,
                        static_cast<long>(r), zorvmxf_strerror(r));
            return r;
        }
        if (!device)
            continue;
        // Each row pairs an item name with its destination and error text. Every message must take
        // the function name, the reference number, the code and its text in that order, since the
        // loop passes the same arguments for all rows.
        struct {
            const char* name;
            zorvmxf_utf16_string_t* out;
            const char* message;
        } texts[] = {
            {"Device Creator Name", &rec->device_creator_name,
             "%s: did not find device creator name in subdescriptor #%u: %ld (%s)"},
            {"Device Product Name", &rec->device_product_name,
             "%s: did not find device product name in subdescriptor #%u: %ld (%s)"},
            {"Device Version", &rec->device_version,
             "%s: did not find device version in subdescriptor #%u: %ld (%s)"},
            {"Device Instance Identifier", &rec->device_instance_identifier,
             "%s: did not find device instance identifier in subdescriptor #%u: %ld (%s)"},
        };
        for (auto& t : texts) {
            // All four texts are required for a device: the first that cannot be read ends the
            // whole parse, and those before it remain in `rec`.
            r = read_text(file, &sub, t.name, t.out);
            if (r != 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, t.message, fn, n, static_cast<long>(r), zorvmxf_strerror(r));
                return r;
            }
        }
    }
    return 0;
}
