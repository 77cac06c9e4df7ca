// JSON payloads of the 3D-LUT design data set and the frame-line set: writers in the layout of the other
// descriptive payloads, readers over jsmn tokens.
#include "LibraryFrame.h"

#define JSMN_STATIC
#include <jsmn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxTokens = 128;

// Appends text to buffer at *at; ZORVMXF_ERR_NO_SPACE when it does not fit (the terminating NUL included).
struct Out {
    char* buffer;
    size_t size;
    size_t at = 0;
    const char* fn;
    int32_t put(const char* text, size_t n) {
        if (at + n >= size) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space", fn);
            return ZORVMXF_ERR_NO_SPACE;
        }
        std::memcpy(buffer + at, text, n);
        at += n;
        buffer[at] = '\0';
        return 0;
    }
    int32_t put(const std::string& text) { return put(text.data(), text.size()); }
    // A text member; texts starting with 0xFF count as empty.
    int32_t text(const char* key, const char* value, size_t capacity) {
        std::string plain;
        if (static_cast<unsigned char>(value[0]) != 0xFF)
            plain.assign(value, strnlen(value, capacity));
        std::string escaped(plain.size() * 6 + 1, '\0');
        const int32_t n = zorvmxf_str_to_json(escaped.data(), plain.c_str(), escaped.size());
        if (n < 0)
            return n;
        escaped.resize(static_cast<size_t>(n));
        return put(std::string("\n\t\"") + key + "\" : \"" + escaped + "\"");
    }
    int32_t boolean(const char* key, bool value) {
        return put(std::string("\n\t\"") + key + "\" : " + (value ? "true" : "false"));
    }
};

int tokenise(const char* json, size_t length, jsmntok_t* tokens) {
    jsmn_parser parser;
    jsmn_init(&parser);
    return jsmn_parse(&parser, json, length, tokens, kMaxTokens);
}

// Index of the token after the subtree starting at i.
int skip(const jsmntok_t* tokens, int count, int i) {
    int pending = 1;
    while (pending > 0 && i < count) {
        const jsmntok_t& t = tokens[i];
        pending -= 1;
        if (t.type == JSMN_OBJECT)
            pending += 2 * t.size;
        else if (t.type == JSMN_ARRAY)
            pending += t.size;
        ++i;
    }
    return i;
}

bool key_is(const char* json, const jsmntok_t& t, const char* key) {
    const size_t n = std::strlen(key);
    return t.type == JSMN_STRING && static_cast<size_t>(t.end - t.start) == n &&
           std::memcmp(json + t.start, key, n) == 0;
}

std::string raw(const char* json, const jsmntok_t& t) {
    return std::string(json + t.start, static_cast<size_t>(t.end - t.start));
}

// Unescaped text of a string token into out (capacity bytes, NUL included); ZORVMXF_ERR_INVALID when it does
// not fit.
int32_t unescape_into(const char* json, const jsmntok_t& t, char* out, size_t capacity, uint32_t* length,
                      const char* fn) {
    const std::string r = raw(json, t);
    if (t.type != JSMN_STRING || r.size() >= capacity) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
        return ZORVMXF_ERR_INVALID;
    }
    const int32_t n = zorvmxf_json_to_str(out, r.c_str(), capacity);
    if (n < 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
        return ZORVMXF_ERR_INVALID;
    }
    if (length)
        *length = static_cast<uint32_t>(n);
    return 0;
}

bool integer_text(const std::string& text, long long* out) {
    if (text.empty() || text.size() > 31)
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10); // decimal: a leading zero is no octal marker
    if (!end || *end != '\0')
        return false;
    *out = v;
    return true;
}

} // namespace

int32_t zorvmxf_metadata_convert_lut_design_data_to_json(const zorvmxf_lut_design_data_t* record,
                                                         char* buffer, size_t size) {
    static const char* const fn = "zorvmxf_metadata_convert_lut_design_data_to_json";
    if (!record || !buffer || size == 0) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    Out out{buffer, size, 0, fn};
    buffer[0] = '\0';
    ZORVMXF_TRY_NEG(out.put("{", 1));
    ZORVMXF_TRY_NEG(out.text("lut3DDesignKey", record->design_key, sizeof record->design_key));
    ZORVMXF_TRY_NEG(out.put(",", 1));
    ZORVMXF_TRY_NEG(out.put("\n\t\"lut3DDesignValue\" : \""));
    if (record->design_value_length != 0 && record->design_value) {
        const uint64_t encoded = (uint64_t{record->design_value_length} + 2) / 3 * 4;
        if (out.at + encoded >= size) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: data length %lu does not fit in buffer %zd", fn,
                        static_cast<unsigned long>(record->design_value_length), size);
            return ZORVMXF_ERR_NO_SPACE;
        }
        int written = 0;
        const int32_t r = zorvmxf_encode_base64(
            record->design_value, static_cast<int>(record->design_value_length), buffer + out.at, &written);
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: failed to base64 encode LUT 3D design value.", fn);
            return r;
        }
        out.at += static_cast<size_t>(written);
        buffer[out.at] = '\0';
    }
    ZORVMXF_TRY_NEG(out.put("\",", 2));
    if (record->file_name_length != 0) {
        ZORVMXF_TRY_NEG(out.text("lut3DFilename", record->file_name, sizeof record->file_name));
        ZORVMXF_TRY_NEG(out.put(",", 1));
    }
    if (record->drt_type == 1 || record->drt_type == 2) {
        ZORVMXF_TRY_NEG(out.text("lut3DDrtType", record->drt_type == 1 ? "ZORV" : "Custom", 8));
        ZORVMXF_TRY_NEG(out.put(",", 1));
    } else if (record->drt_type != 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid value %d for 'drt_type'", fn,
                    static_cast<int>(record->drt_type));
    }
    if (record->cdl_applied_present == 1) {
        ZORVMXF_TRY_NEG(out.boolean("lut3DCDLApplied", record->cdl_applied == 1));
        ZORVMXF_TRY_NEG(out.put(",", 1));
    }
    ZORVMXF_TRY_NEG(out.text("lut3DID", record->lut_identifier, sizeof record->lut_identifier));
    ZORVMXF_TRY_NEG(out.put("\n}\n", 3));
    return static_cast<int32_t>(out.at);
}

int32_t zorvmxf_metadata_convert_lut_design_data_from_json(zorvmxf_lut_design_data_t* record,
                                                           const char* json, size_t length) {
    static const char* const fn = "zorvmxf_metadata_convert_lut_design_data_from_json";
    if (!record || !json)
        return ZORVMXF_ERR_PARAM;
    record->design_key_length = 0;
    record->design_value_length = 0;
    record->file_name_length = 0;
    record->lut_identifier_length = 0;
    record->drt_type = 0;
    record->cdl_applied = 0;
    record->cdl_applied_present = 0;
    jsmntok_t tokens[kMaxTokens];
    const int count = tokenise(json, length, tokens);
    if (count < 1 || tokens[0].type != JSMN_OBJECT)
        return ZORVMXF_ERR_INVALID;
    // Only the keys of the root object are names; values are never taken for keys.
    for (int i = 1; i + 1 < count;) {
        const jsmntok_t& key = tokens[i];
        const jsmntok_t& value = tokens[i + 1];
        const int next = skip(tokens, count, i + 1);
        if (key_is(json, key, "lut3DID") || key_is(json, key, "lut3DFilename") ||
            key_is(json, key, "lut3DDesignKey")) {
            char* out = key_is(json, key, "lut3DID")         ? record->lut_identifier
                        : key_is(json, key, "lut3DFilename") ? record->file_name
                                                             : record->design_key;
            uint32_t* len = key_is(json, key, "lut3DID")         ? &record->lut_identifier_length
                            : key_is(json, key, "lut3DFilename") ? &record->file_name_length
                                                                 : &record->design_key_length;
            ZORVMXF_TRY(unescape_into(json, value, out, 128, len, fn));
        } else if (key_is(json, key, "lut3DDrtType")) {
            const std::string v = raw(json, value);
            record->drt_type = v == "ZORV" ? 1 : v == "Custom" ? 2 : 0;
            if (record->drt_type == 0)
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unknown drt type", fn);
        } else if (key_is(json, key, "lut3DCDLApplied")) {
            record->cdl_applied_present = 1;
            const std::string v = raw(json, value);
            if (v.size() > 9) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
                return ZORVMXF_ERR_INVALID;
            }
            if (v == "true" && value.type == JSMN_PRIMITIVE)
                record->cdl_applied = 1;
            else if (v == "false" && value.type == JSMN_PRIMITIVE)
                record->cdl_applied = 0;
            else
                return ZORVMXF_ERR_INVALID;
        } else if (key_is(json, key, "lut3DDesignValue")) {
            const std::string v = raw(json, value);
            if (!v.empty()) {
                auto* decoded = static_cast<uint8_t*>(std::malloc(v.size()));
                if (!decoded)
                    return ZORVMXF_ERR_ALLOC;
                int n = 0;
                const int32_t r = zorvmxf_decode_base64(reinterpret_cast<const unsigned char*>(v.data()),
                                                        static_cast<int>(v.size()), decoded, &n);
                if (r < 0) {
                    std::free(decoded);
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: failed to base64 decode LUT 3D design value.", fn);
                    return r;
                }
                zorvmxf_metadata_convert_lut_design_data_from_json_free(record);
                record->design_value = decoded;
                record->design_value_length = static_cast<uint32_t>(n);
            }
        }
        i = next;
    }
    return 0;
}

void zorvmxf_metadata_convert_lut_design_data_from_json_free(zorvmxf_lut_design_data_t* record) {
    if (!record)
        return;
    if (record->design_value && record->design_value_length != 0)
        std::free(record->design_value);
    record->design_value = nullptr;
}

int32_t zorvmxf_metadata_convert_frameline_to_json(const char* file_name,
                                                   const zorvmxf_frameline_rect_t* const* rects,
                                                   uint32_t count, char* buffer, size_t size) {
    static const char* const fn = "zorvmxf_metadata_convert_frameline_to_json";
    if (!file_name || !buffer || size == 0 || (count != 0 && !rects)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    Out out{buffer, size, 0, fn};
    buffer[0] = '\0';
    ZORVMXF_TRY_NEG(out.put("{", 1));
    ZORVMXF_TRY_NEG(out.text("framelineFilename", file_name, 128));
    ZORVMXF_TRY_NEG(out.put(",", 1));
    ZORVMXF_TRY_NEG(out.put("\n\t\"framelineRect\" : ["));
    for (uint32_t i = 0; i < count; ++i) {
        const zorvmxf_frameline_rect_t* r = rects[i];
        if (!r) {
            ZORVMXF_NULL_ARG(fn);
            return ZORVMXF_ERR_PARAM;
        }
        if (i != 0)
            ZORVMXF_TRY_NEG(out.put(",", 1));
        char name[128 * 6 + 1];
        std::string plain(r->name, strnlen(r->name, sizeof r->name));
        ZORVMXF_TRY_NEG(zorvmxf_str_to_json(name, plain.c_str(), sizeof name));
        const char* usage = r->usage == 1 ? "master" : r->usage == 2 ? "aux" : "inactive";
        char numbers[256];
        std::snprintf(numbers, sizeof numbers,
                      "\",\n\t\t\t\"framelineRectUsage\" : \"%s\",\n\t\t\t\"height\" : %d,\n\t\t\t\"left\" : "
                      "%d,\n\t\t\t\"top\" : "
                      "%d,\n\t\t\t\"width\" : %d\n\t\t}",
                      usage, r->height, r->left, r->top, r->width);
        ZORVMXF_TRY_NEG(out.put(std::string("\n\t\t{ \n\t\t\t\"framelineRectName\" : \"") + name + numbers));
    }
    ZORVMXF_TRY_NEG(out.put("\n\t]\n", 4));
    ZORVMXF_TRY_NEG(out.put("\n}\n", 3));
    return static_cast<int32_t>(out.at);
}

int32_t zorvmxf_metadata_convert_frameline_from_json(char* file_name, size_t file_name_capacity,
                                                     zorvmxf_frameline_rect_t* const* rects,
                                                     uint32_t capacity, uint32_t* count_out, const char* json,
                                                     size_t length) {
    static const char* const fn = "zorvmxf_metadata_convert_frameline_from_json";
    static const char* const rectFn = "zorvmxf_json_parse_frameline_rect";
    if (!file_name || !count_out || !json || (capacity != 0 && !rects)) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    jsmntok_t tokens[kMaxTokens];
    const int count = tokenise(json, length, tokens);
    if (count < 1 || tokens[0].type != JSMN_OBJECT)
        return ZORVMXF_ERR_INVALID;
    if (count == 1)
        return ZORVMXF_ERR_NOT_FOUND;
    for (int i = 1; i + 1 < count;) {
        const jsmntok_t& key = tokens[i];
        const jsmntok_t& value = tokens[i + 1];
        const int next = skip(tokens, count, i + 1);
        if (key_is(json, key, "framelineFilename")) {
            if (value.type != JSMN_STRING ||
                static_cast<size_t>(value.end - value.start) >= file_name_capacity) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
                return ZORVMXF_ERR_INVALID;
            }
            if (zorvmxf_json_to_str(file_name, raw(json, value).c_str(), file_name_capacity) < 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
                return ZORVMXF_ERR_INVALID;
            }
        } else if (key_is(json, key, "framelineRect")) {
            if (value.type != JSMN_ARRAY) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
                return ZORVMXF_ERR_INVALID;
            }
            *count_out = static_cast<uint32_t>(value.size);
            if (static_cast<uint32_t>(value.size) > capacity) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space for all framelines", fn);
                return ZORVMXF_ERR_NO_SPACE;
            }
            int e = i + 2;
            for (int n = 0; n < value.size; ++n) {
                if (e >= count || tokens[e].type != JSMN_OBJECT) {
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
                    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing frameline failed.", fn);
                    return ZORVMXF_ERR_INVALID;
                }
                zorvmxf_frameline_rect_t* r = rects[n];
                if (!r) {
                    ZORVMXF_NULL_ARG(fn);
                    return ZORVMXF_ERR_INVALID;
                }
                *r = zorvmxf_frameline_rect_t{};
                const int end = skip(tokens, count, e);
                for (int m = e + 1; m + 1 < end;) {
                    const jsmntok_t& k = tokens[m];
                    const jsmntok_t& v = tokens[m + 1];
                    const int after = skip(tokens, count, m + 1);
                    long long number = 0;
                    uint16_t* field = key_is(json, k, "top")      ? &r->top
                                      : key_is(json, k, "left")   ? &r->left
                                      : key_is(json, k, "width")  ? &r->width
                                      : key_is(json, k, "height") ? &r->height
                                                                  : nullptr;
                    if (field) {
                        if (!integer_text(raw(json, v), &number)) {
                            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing %s failed", rectFn,
                                        raw(json, k).c_str());
                            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing frameline failed.", fn);
                            return ZORVMXF_ERR_INVALID;
                        }
                        *field = static_cast<uint16_t>(number);
                    } else if (key_is(json, k, "framelineRectName")) {
                        if (unescape_into(json, v, r->name, sizeof r->name, nullptr, rectFn) != 0) {
                            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing frameline failed.", fn);
                            return ZORVMXF_ERR_INVALID;
                        }
                    } else if (key_is(json, k, "framelineRectUsage")) {
                        const std::string u = raw(json, v);
                        if (u == "inactive")
                            r->usage = 0;
                        else if (u == "master")
                            r->usage = 1;
                        else if (u == "aux")
                            r->usage = 2;
                        else {
                            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", rectFn);
                            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: parsing frameline failed.", fn);
                            return ZORVMXF_ERR_INVALID;
                        }
                    }
                    m = after;
                }
                e = end;
            }
            return 0;
        }
        i = next;
    }
    return ZORVMXF_ERR_NOT_FOUND;
}
