// The camera metadata of a file's static variant on reading: the legacy maker metadata (1), the XML
// document (2) and the RDD 55 descriptive sets (3).
#include "ReadState.h"

#include "Klv.h"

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

int32_t zorvmxf_read_rdd55_metadata(zorvmxf_file_t* file)
{
    if (!zr_state(file)) {
        ZORVMXF_NULL_ARG(__func__);
        return -1;
    }
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: reading of RDD 55 descriptive sets is not available", __func__);
    return -17;
}
