// KLV coding: masked key comparison, look-ups in the known-key list, BER lengths both ways, searching a
// byte range for a triplet, the fill item header and the item-length coding of local sets.
#include "Klv.h"

#include <cinttypes>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

bool masked_equal(const uint8_t* a, const zorvmxf_match_key_t* r, int from, int to) {
    for (int i = from; i < to; ++i) {
        if ((a[i] & r->mask[i]) != (r->ul[i] & r->mask[i]))
            return false;
    }
    return true;
}

// Decodes a BER length without logging; 0 or ZORVMXF_ERR_INVALID.
int32_t ber_decode(const uint8_t* p, uint64_t avail, uint64_t* value, uint32_t* size) {
    if (avail < 1)
        return ZORVMXF_ERR_INVALID;
    const uint8_t b = p[0];
    if (b < 0x80) {
        *value = b;
        *size = 1;
        return ZORVMXF_OK;
    }
    if (b == 0x80 || b >= 0x88)
        return ZORVMXF_ERR_INVALID;
    const uint32_t n = b - 0x80u;
    if (avail < n + 1u)
        return ZORVMXF_ERR_INVALID;
    *value = zorvmxf_be_n(p + 1, n);
    *size = n + 1;
    return ZORVMXF_OK;
}

} // namespace

int32_t zorvmxf_klv_read(const uint8_t* p, uint64_t avail, zorvmxf_klv* out) {
    if (p == nullptr || out == nullptr)
        return ZORVMXF_ERR_PARAM;
    if (avail < 17)
        return ZORVMXF_ERR_NOT_FOUND;
    uint64_t length = 0;
    uint32_t size = 0;
    if (ber_decode(p + 16, avail - 16, &length, &size) != 0)
        return ZORVMXF_ERR_INVALID;
    const uint64_t head = 16u + size;
    if (length > avail - head)
        return ZORVMXF_ERR_INVALID;
    out->key = p;
    out->length = length;
    out->ber_size = size;
    out->value = p + head;
    out->total = head + length;
    return ZORVMXF_OK;
}

int32_t zorvmxf_batch_check(const uint8_t* value, uint64_t value_length, uint32_t element_size,
                            uint32_t* count_out) {
    if (value == nullptr || value_length < 8)
        return ZORVMXF_ERR_INVALID;
    const uint32_t count = zorvmxf_be32(value);
    const uint32_t size = zorvmxf_be32(value + 4);
    if (element_size != 0 && size != element_size)
        return ZORVMXF_ERR_INVALID;
    if (uint64_t{count} * size > value_length - 8)
        return ZORVMXF_ERR_INVALID;
    if (count_out != nullptr)
        *count_out = count;
    return ZORVMXF_OK;
}

extern "C" {

int32_t zorvmxf_check_key(const uint8_t* key_bytes, const zorvmxf_match_key_t* record) {
    static const char* fn = "zorvmxf_check_key";
    if (key_bytes == nullptr || record == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (!masked_equal(key_bytes, record, 0, 4)) {
        zorvmxf_log(ZORVMXF_LOG_TRACE, "%s: mismatch in SMPTE header", fn);
        return ZORVMXF_ERR_NO_UL;
    }
    if (!masked_equal(key_bytes, record, 4, 16)) {
        zorvmxf_log(ZORVMXF_LOG_TRACE, "%s: key does not match", fn);
        return ZORVMXF_ERR_NOT_FOUND;
    }
    return ZORVMXF_OK;
}

const zorvmxf_match_key_t* zorvmxf_key_from_ul_get(const uint8_t* ul) {
    if (ul == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: NULL pointer as ul", "zorvmxf_key_from_ul_get");
        return nullptr;
    }
    for (const zorvmxf_match_key_t* const* k = zorvmxf_known_key_list; *k != nullptr; ++k) {
        // Inline comparison: the miss path is the common one and must not log.
        if (masked_equal(ul, *k, 0, 16))
            return *k;
    }
    return nullptr;
}

const zorvmxf_match_key_t* zorvmxf_key_from_item_name_get(const char* item_name) {
    if (item_name == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: NULL pointer as item_name", "zorvmxf_key_from_item_name_get");
        return nullptr;
    }
    // Opening a file looks up hundreds of items by name: the list is indexed once, the first record of a
    // name standing for it as in the list's order.
    static const std::unordered_map<std::string_view, const zorvmxf_match_key_t*> by_name = [] {
        std::unordered_map<std::string_view, const zorvmxf_match_key_t*> index;
        for (const zorvmxf_match_key_t* const* k = zorvmxf_known_key_list; *k != nullptr; ++k)
            if ((*k)->item_name != nullptr)
                index.emplace((*k)->item_name, *k);
        return index;
    }();
    const auto found = by_name.find(item_name);
    return found != by_name.end() ? found->second : nullptr;
}

int32_t zorvmxf_ul_from_item_name_get(uint8_t* ul_out, const char* item_name) {
    if (ul_out == nullptr || item_name == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_ul_from_item_name_get");
        return ZORVMXF_ERR_PARAM;
    }
    const zorvmxf_match_key_t* k = zorvmxf_key_from_item_name_get(item_name);
    if (k == nullptr)
        return ZORVMXF_ERR_NOT_FOUND;
    std::memcpy(ul_out, k->ul, 16);
    return ZORVMXF_OK;
}

bool zorvmxf_ul_by_item_name_check(const uint8_t* ul, const char* item_name) {
    if (ul == nullptr || item_name == nullptr) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: ul (%p) or item_name (%p) is a NULL pointer",
                    "zorvmxf_ul_by_item_name_check", static_cast<const void*>(ul),
                    static_cast<const void*>(item_name));
        return false;
    }
    const zorvmxf_match_key_t* k = zorvmxf_key_from_item_name_get(item_name);
    if (k == nullptr)
        return true;
    return masked_equal(ul, k, 0, 16);
}

int32_t zorvmxf_parse_length(const uint8_t* bytes, uint64_t* value_out, uint32_t* length_size) {
    if (bytes == nullptr || value_out == nullptr || length_size == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_parse_length");
        return ZORVMXF_ERR_PARAM;
    }
    if (*length_size > 8)
        return ZORVMXF_ERR_RANGE;
    if (*length_size != 0) {
        *value_out = zorvmxf_be_n(bytes, *length_size);
        return ZORVMXF_OK;
    }
    const uint8_t b = bytes[0];
    if (b < 0x80) {
        *value_out = b;
        *length_size = 1;
        return ZORVMXF_OK;
    }
    if (b == 0x80 || b >= 0x88)
        return ZORVMXF_ERR_INVALID;
    const uint32_t n = b - 0x80u;
    *value_out = zorvmxf_be_n(bytes + 1, n);
    *length_size = n + 1;
    return ZORVMXF_OK;
}

int32_t zorvmxf_write_ber_length(uint8_t* out, uint64_t value, uint32_t* length_size) {
    static const char* fn = "zorvmxf_write_ber_length";
    if (out == nullptr || length_size == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (*length_size == 0) {
        if (value < 0x80) {
            *length_size = 1;
        } else if (value < 0x100) {
            *length_size = 2;
        } else if (value < 0x1000000) {
            *length_size = 4;
        } else if (value < (uint64_t{1} << 56)) {
            *length_size = 8;
        } else {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid length %llu", "zorvmxf_minimum_ber_field_length",
                        static_cast<unsigned long long>(value));
            *length_size = 0;
            return ZORVMXF_ERR_RANGE;
        }
    }
    const uint32_t n = *length_size;
    if (n == 1) {
        if (value > 127) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid length %llu", fn,
                        static_cast<unsigned long long>(value));
            return ZORVMXF_ERR_RANGE;
        }
        out[0] = static_cast<uint8_t>(value);
        return ZORVMXF_OK;
    }
    if (n != 2 && n != 4 && n != 5 && n != 8) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid field length %u", fn, n);
        return ZORVMXF_ERR_RANGE;
    }
    const uint32_t bytes = n - 1;
    if (bytes < 8 && (value >> (8 * bytes)) != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid length %llu", fn, static_cast<unsigned long long>(value));
        return ZORVMXF_ERR_RANGE;
    }
    out[0] = static_cast<uint8_t>(0x80 | bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        out[1 + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
    return ZORVMXF_OK;
}

int32_t zorvmxf_find_section_with_len(zorvmxf_file_t* file, zorvmxf_byte_range_t* value_out,
                                      uint32_t* length_size_out, zorvmxf_byte_range_t* range,
                                      const zorvmxf_match_key_t* record) {
    static const char* fn = "zorvmxf_find_section_with_len";
    (void)file;
    if (value_out == nullptr || length_size_out == nullptr || range == nullptr || record == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    while (range->data != nullptr && range->length > 15) {
        uint64_t length = 0;
        uint32_t size = 0;
        const bool match = zorvmxf_check_key(range->data, record) == 0;
        if (ber_decode(range->data + 16, range->length - 16, &length, &size) != 0)
            return ZORVMXF_ERR_INVALID;
        const uint64_t head = 16u + size;
        if (match) {
            // The value must lie inside the range: callers read it without further checks.
            if (length > range->length - head) {
                zorvmxf_log(ZORVMXF_LOG_INFO, "%s: reached end of search range", fn);
                return ZORVMXF_ERR_INVALID;
            }
            value_out->data = range->data + head;
            value_out->length = length;
            *length_size_out = size;
            return ZORVMXF_OK;
        }
        if (length > range->length - head) {
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: reached end of search range", fn);
            return ZORVMXF_ERR_NOT_FOUND;
        }
        range->data += head + length;
        range->length -= head + length;
    }
    return ZORVMXF_ERR_NOT_FOUND;
}

int32_t zorvmxf_find_section(zorvmxf_file_t* file, uint8_t** key_out, zorvmxf_byte_range_t* range,
                             const zorvmxf_match_key_t* record) {
    static const char* fn = "zorvmxf_find_section";
    (void)file;
    if (key_out == nullptr || range == nullptr || record == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    while (range->data != nullptr && range->length > 15) {
        if (zorvmxf_check_key(range->data, record) == 0) {
            *key_out = range->data;
            return ZORVMXF_OK;
        }
        uint64_t length = 0;
        uint32_t size = 0;
        if (ber_decode(range->data + 16, range->length - 16, &length, &size) != 0)
            return ZORVMXF_ERR_INVALID;
        const uint64_t head = 16u + size;
        if (length > range->length - head) {
            zorvmxf_log(ZORVMXF_LOG_INFO, "%s: reached end of search range", fn);
            return ZORVMXF_ERR_NOT_FOUND;
        }
        range->data += head + length;
        range->length -= head + length;
        if (range->length < 16)
            return ZORVMXF_ERR_NOT_FOUND;
    }
    return ZORVMXF_ERR_NOT_FOUND;
}

int32_t zorvmxf_write_filler_header(uint8_t* out, uint64_t length, uint32_t* length_size) {
    if (out == nullptr || length_size == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_write_filler_header");
        return ZORVMXF_ERR_PARAM;
    }
    std::memcpy(out, zorvmxf_key_fill_item.ul, 16);
    ZORVMXF_TRY_NEG(zorvmxf_write_ber_length(out + 16, length, length_size));
    return static_cast<int32_t>(16 + *length_size);
}

int32_t zorvmxf_local_set_length_length_from_ul(const uint8_t* set_key, uint32_t* size_out) {
    if (set_key == nullptr || size_out == nullptr) {
        ZORVMXF_NULL_ARG("zorvmxf_local_set_length_length_from_ul");
        return ZORVMXF_ERR_PARAM;
    }
    const uint8_t b = set_key[5];
    if ((b & 0x80) != 0)
        return ZORVMXF_ERR_INVALID;
    static const uint32_t sizes[4] = {0, 1, 2, 4};
    *size_out = sizes[(b >> 5) & 3];
    return ZORVMXF_OK;
}

} // extern "C"
