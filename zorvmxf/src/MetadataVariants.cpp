// The camera metadata of a file's static variant on reading: the legacy maker metadata (1), the XML
// document (2) and the RDD 55 descriptive sets (3).
#include "ReadState.h"

#include "Klv.h"

#include <cstring>

int32_t zorvmxf_find_xdcam_xml_metadata(zorvmxf_file_t* file)
{
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->header_window.data) {
        ZORVMXF_NULL_ARG(__func__);
        return -1;
    }
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get("XML Document");
    zorvmxf_byte_range_t range = file->header_window;
    zorvmxf_byte_range_t value{};
    uint32_t ber = 0;
    const int32_t r = record ? zorvmxf_find_section_with_len(file, &value, &ber, &range, record) : -6;
    if (r != 0 || value.length > file->header_window.length ||
        value.data + value.length > file->header_window.data + file->header_window.length) {
        rs->xml.present = 0;
        return -11;
    }
    rs->xml.present = 1;
    rs->xml.length = static_cast<uint32_t>(value.length);
    rs->xml.document = value.data;
    return 0;
}

int32_t zorvmxf_read_zorv_metadata(zorvmxf_file_t* file)
{
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->header_window.data) {
        ZORVMXF_NULL_ARG(__func__);
        return -1;
    }
    const zorvmxf_match_key_t* record = zorvmxf_key_from_item_name_get("ZORV Color Processing Metadata Local Set");
    zorvmxf_byte_range_t range = file->header_window;
    uint8_t* key = nullptr;
    if (!record || zorvmxf_find_section(file, &key, &range, record) != 0)
        return -11; // no legacy maker metadata in this file
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: conversion of legacy maker metadata is not available", __func__);
    return -17;
}

int32_t zorvmxf_metadata_buffer_size_remain(zorvmxf_file_t* file)
{
    if (!file)
        return -1;
    const uint64_t used = uint64_t{file->static_metadata_reserved} + file->static_metadata_used;
    return file->static_metadata_size > used ? static_cast<int32_t>(file->static_metadata_size - used) : 0;
}

int32_t zorvmxf_read_dm_set_add(zorvmxf_file_t* file, const uint8_t* generation_uid, const char* name, const uint8_t* payload,
                                uint32_t payload_length)
{
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !name || (!payload && payload_length != 0)) {
        ZORVMXF_NULL_ARG(__func__);
        return -1;
    }
    zorvmxf_descriptive_metadata_t& list = rs->descriptive;
    if (list.count >= 12)
        return -12;
    if (zorvmxf_metadata_buffer_size_remain(file) < static_cast<int64_t>(payload_length)) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough buffer for dm payload", __func__);
        return -12;
    }
    zorvmxf_dm_set_t& set = list.sets[list.count];
    set = zorvmxf_dm_set_t{};
    if (generation_uid) {
        std::memcpy(set.generation_uid, generation_uid, 16);
        set.generation_uid_set = 1;
    }
    int32_t r = zorvmxf_cstr_ascii_to_utf16(name, &set.name);
    if (r == 0)
        r = zorvmxf_cstr_ascii_to_utf16("application/json", &set.media_type);
    if (r != 0)
        return r;
    uint8_t* bottom = file->static_metadata + file->static_metadata_used;
    std::memcpy(bottom, payload, payload_length);
    file->static_metadata_used += payload_length;
    set.payload = bottom;
    set.payload_length = payload_length;
    ++list.count;
    return 0;
}

int32_t zorvmxf_get_number_of_identifications(zorvmxf_file_t* file, uint32_t* count)
{
    if (!file || !count) {
        ZORVMXF_NULL_ARG(__func__);
        return -1;
    }
    if (!file->identifications)
        return -9;
    *count = zorvmxf_be32(file->identifications);
    return 0;
}

int32_t zorvmxf_descriptive_metadata_get(zorvmxf_file_t* file, zorvmxf_descriptive_metadata_t** out)
{
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !out) {
        ZORVMXF_NULL_ARG(__func__);
        return -1;
    }
    *out = &rs->descriptive;
    return 0;
}

namespace {

// A text item of a descriptive set into a UTF-16 string; -9 above 256 bytes.
int32_t dmText(zorvmxf_file_t* file, const zorvmxf_byte_range_t& set, const char* name, uint32_t lengthSize,
               zorvmxf_utf16_string_t* out, const char* message)
{
    zorvmxf_byte_range_t v{};
    uint32_t ls = lengthSize;
    const zorvmxf_match_key_t* key = zorvmxf_key_from_item_name_get(name);
    if (!key)
        return -6;
    const int32_t r = zorvmxf_find_local_tag_via_key(file, &v, &set, key, &ls, 1);
    if (r != 0)
        return r;
    if (v.length > sizeof out->text) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, message, "zorvmxf_read_zorv_metadata_rdd55");
        return -9;
    }
    out->length = static_cast<uint32_t>(v.length);
    std::memcpy(out->text, v.data, v.length);
    return 0;
}

} // namespace

int32_t zorvmxf_read_zorv_metadata_rdd55(zorvmxf_file_t* file)
{
    static const char* const fn = "zorvmxf_read_zorv_metadata_rdd55";
    zorvmxf_read_state* rs = zr_state(file);
    if (!rs || !file->header_window.data) {
        ZORVMXF_NULL_ARG(fn);
        return -1;
    }
    zorvmxf_descriptive_metadata_t& list = rs->descriptive;
    list.count = 0;
    const zorvmxf_match_key_t* frameworkKey = zorvmxf_key_from_item_name_get("Clip Descriptive Metadata Framework");
    zorvmxf_byte_range_t range = file->header_window;
    zorvmxf_byte_range_t framework{};
    uint32_t ber = 0;
    if (!frameworkKey || zorvmxf_find_section_with_len(file, &framework, &ber, &range, frameworkKey) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: no descriptive metadata framework found", fn);
        return -9;
    }
    zorvmxf_byte_range_t batch{};
    uint32_t ls = 2;
    const zorvmxf_match_key_t* itemKey = zorvmxf_key_from_item_name_get("Descriptive Metadata");
    if (!itemKey || zorvmxf_find_local_tag_via_key(file, &batch, &framework, itemKey, &ls, 1) != 0) {
        zorvmxf_log(ZORVMXF_LOG_DEBUG, "%s: descriptive metadata framework is empty", fn);
        return 0;
    }
    if (batch.length < 8 || zorvmxf_be32(batch.data + 4) != 16) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: DM batch size %lu invalid", fn,
                    static_cast<unsigned long>(batch.length >= 8 ? zorvmxf_be32(batch.data + 4) : 0));
        return -9;
    }
    const uint32_t count = zorvmxf_be32(batch.data);
    if (count > 12) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: too much descriptive metadata (%u/%u supported)", fn, count, 12u);
        return -9;
    }
    if (zorvmxf_batch_check(batch.data, batch.length, 16, nullptr) != 0)
        return -9;
    for (uint32_t i = 0; i < count; ++i) {
        zorvmxf_byte_range_t set{};
        uint8_t isBer = 0;
        int32_t r = zorvmxf_find_dm_by_index(file, &batch, &set, &isBer, i);
        if (r != 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: descriptive metadata set #%u not found", fn, i);
            return r;
        }
        const uint32_t itemLengths = isBer ? 0 : 2;
        zorvmxf_dm_set_t& entry = list.sets[list.count];
        entry = zorvmxf_dm_set_t{};
        if ((r = dmText(file, set, "Descriptive Metadata Name", itemLengths, &entry.name, "%s: invalid dm name")) != 0)
            return r;
        if ((r = dmText(file, set, "Descriptive Metadata Media Type", itemLengths, &entry.media_type, "%s: invalid dm media type")) !=
            0)
            return r;
        zorvmxf_byte_range_t payload{};
        ls = itemLengths;
        const zorvmxf_match_key_t* payloadKey = zorvmxf_key_from_item_name_get("Descriptive Metadata Payload");
        if (!payloadKey)
            return -6;
        if ((r = zorvmxf_find_local_tag_via_key(file, &payload, &set, payloadKey, &ls, 1)) != 0)
            return r;
        if (zorvmxf_metadata_buffer_size_remain(file) < static_cast<int64_t>(payload.length)) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough buffer for dm payload", fn);
            return -12;
        }
        uint8_t* bottom = file->static_metadata + file->static_metadata_used;
        std::memcpy(bottom, payload.data, payload.length);
        file->static_metadata_used += static_cast<uint32_t>(payload.length);
        entry.payload = bottom;
        entry.payload_length = static_cast<uint32_t>(payload.length);
        r = dmText(file, set, "Descriptive Metadata Schema URI", itemLengths, &entry.schema_uri, "%s: invalid dm schema uri");
        if (r == 0)
            entry.schema_uri_present = 1;
        else if (r != -6)
            return r;
        ++list.count;
    }
    return 0;
}

int32_t zorvmxf_read_rdd55_metadata(zorvmxf_file_t* file) { return zorvmxf_read_zorv_metadata_rdd55(file); }
