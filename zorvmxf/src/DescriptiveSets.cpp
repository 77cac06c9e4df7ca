// JSON payloads of the maker's descriptive metadata sets: one field table per record, a generic writer and
// a generic reader (jsmn tokens) over any table, and the per-set entry points.
#include "Klv.h"

#define JSMN_STATIC
#include <jsmn.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxTokens = 256;
const char* const kAncTypes[] = {"nd-internal", "nd-slot-in-single", "slot-in-single", "lens-rear-element",
                                 "lens-front-element"};
const char* const kUnits[] = {"none", "bit", "hertz", "kelvin", "meter", "radian", "second", "volt"};

#define F(rec, key, member, type, flags)                                                                     \
    zorvmxf_json_field_t {                                                                                   \
        key, offsetof(rec, member), sizeof(rec::member), type, flags                                         \
    }
// Members with a validity byte right behind them.
#define FV(rec, key, member, type, flags)                                                                    \
    zorvmxf_json_field_t {                                                                                   \
        key, offsetof(rec, member), offsetof(rec, member##_valid) - offsetof(rec, member), type, flags       \
    }

using Cam = zorvmxf_camera_device_info_t;
using Lens = zorvmxf_lens_data_t;
using Conv = zorvmxf_lens_converter_t;
using Slate = zorvmxf_rec_slate_t;
using Medium = zorvmxf_rec_medium_t;
using Look = zorvmxf_look_video_param_t;
using Anc = zorvmxf_ancillary_device_t;

const zorvmxf_json_field_t camera_device_info_entries[] = {
    F(Cam, "cameraModel", camera_model, 0, 0),
    F(Cam, "cameraSerialNumber", camera_serial_number, 2, 0),
    F(Cam, "cameraSoftwarePackageName", camera_software_package_name, 0, 0),
};

const zorvmxf_json_field_t lens_data_entries[] = {
    FV(Lens, "lensModel", lens_model, 0, 0x13),
    FV(Lens, "lensSerialNumber", lens_serial_number, 0, 0x1C),
    FV(Lens, "lensSqueezeFactor", lens_squeeze_factor, 12, 0x10),
    FV(Lens, "lensLimitsFocusMetric", focus_limits_metric, 3, 0x10),
    FV(Lens, "lensLimitsFocusImperial", focus_limits_imperial, 3, 0x10),
    FV(Lens, "lensLimitsIris", iris_limits, 3, 0x10),
    FV(Lens, "lensLimitsZoom", zoom_limits, 4, 0x10),
    FV(Lens, "lensScaleRawEncoderSource", scale_raw_encoder_source, 0, 0x10),
    FV(Lens, "lensMotorRawEncoderLimitsFocus", motor_raw_encoder_limits_focus, 3, 0x10),
    FV(Lens, "lensMotorRawEncoderLimitsIris", motor_raw_encoder_limits_iris, 3, 0x10),
    FV(Lens, "lensMotorRawEncoderLimitsFL", motor_raw_encoder_limits_focal_length, 3, 0x10),
    FV(Lens, "lensScaleRawEncoderLimitsFocus", scale_raw_encoder_limits_focus, 3, 0x10),
    FV(Lens, "lensScaleRawEncoderLimitsIris", scale_raw_encoder_limits_iris, 3, 0x10),
    FV(Lens, "lensScaleRawEncoderLimitsFL", scale_raw_encoder_limits_focal_length, 3, 0x10),
    FV(Lens, "circleOfConfusion", circle_of_confusion, 6, 0x10),
    FV(Lens, "shimThickness", shim_thickness, 6, 0x10),
};

const zorvmxf_json_field_t lens_converter_entries[] = {
    F(Conv, "converterFocalLenMultiplier", focal_length_multiplier, 8, 0),
    F(Conv, "converterLightLossFactor", light_loss_factor, 8, 0),
    F(Conv, "converterModel", model, 0, 0),
    F(Conv, "converterPhysicalLength", physical_length, 1, 0),
    F(Conv, "converterSerialNumber", serial_number, 0, 0),
};

const zorvmxf_json_field_t rec_slate_entries[] = {
    F(Slate, "cameraIndex", camera_index, 0, 0),
    F(Slate, "cinematographer", cinematographer, 0, 0x01),
    F(Slate, "circleTake", circle_take, 5, 0),
    F(Slate, "clipName", clip_name, 0, 0),
    F(Slate, "clipNumber", clip_number, 1, 0),
    F(Slate, "director", director, 0, 0x01),
    F(Slate, "episode", episode, 0, 0x01),
    F(Slate, "location", location, 0, 0x01),
    F(Slate, "production", production, 0, 0x01),
    F(Slate, "productionCompany", production_company, 0, 0x01),
    F(Slate, "reelName", reel_name, 0, 0x01),
    F(Slate, "reelNumber", reel_number, 1, 0x04),
    F(Slate, "scene", scene, 0, 0x01),
    F(Slate, "season", season, 0, 0x01),
    F(Slate, "shootingDay", shooting_day, 1, 0x04),
    F(Slate, "take", take, 0, 0x01),
    F(Slate, "userInfo", user_info, 13, 0x01),
};

const zorvmxf_json_field_t rec_medium_entries[] = {
    F(Medium, "mediumCapacity", capacity, 1, 0),
    F(Medium, "mediumFirmwareVersion", firmware_version, 0, 0),
    F(Medium, "mediumModelName", model_name, 0, 0),
    F(Medium, "mediumManufacturer", manufacturer, 0, 0),
    F(Medium, "mediumSerialNumber", serial_number, 0, 0),
    F(Medium, "mediumType", medium_type, 0, 0),
};

const zorvmxf_json_field_t look_video_param_entries[] = {
    F(Look, "blackGamma", black_gamma, 7, 0),
    F(Look, "gamma", gamma, 7, 0),
    F(Look, "knee", knee, 7, 0),
    F(Look, "saturation", saturation, 7, 0),
    F(Look, "saturationByHue", saturation_by_hue, 9, 0),
    F(Look, "videoGamma", video_gamma, 10, 0),
    F(Look, "videoPedestal", video_pedestal, 10, 0),
    F(Look, "videoSlope", video_slope, 10, 0),
};

const zorvmxf_json_field_t ancillary_device_entries[] = {
    FV(Anc, "ancDeviceFilterDensity", filter_density, 6, 0x10),
    FV(Anc, "ancDeviceDescription", description, 0, 0x10),
    FV(Anc, "ancDeviceDisplayName", display_name, 0, 0x10),
    F(Anc, "ancDeviceID", device_id, 0, 0),
    FV(Anc, "ancDeviceManufacturer", manufacturer, 0, 0x10),
    FV(Anc, "ancDeviceName", name, 0, 0x10),
    FV(Anc, "ancDeviceSerialNumber", serial_number, 0, 0x10),
    FV(Anc, "ancDeviceDiopterValue", diopter_value, 6, 0x10),
    F(Anc, "ancDeviceType", ancillary_type, 14, 0),
    F(Anc, "ancDeviceValueType", value_types, 15, 0x20),
};

// ---------------------------------------------------------------------------------------------------------
// Writing

// Numbers are written without the process locale: "%f" gives six decimals.
std::string fixed6(double v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 6);
    return std::string(b, r.ptr);
}

void put_be_float(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    zorvmxf_put_be32(p, bits);
}

bool escaped(const char* text, size_t capacity, std::string* out) {
    std::string plain;
    if (static_cast<unsigned char>(text[0]) != 0xFF)
        plain.assign(text, strnlen(text, capacity));
    std::string buffer(plain.size() * 6 + 1, '\0');
    const int32_t n = zorvmxf_str_to_json(buffer.data(), plain.c_str(), buffer.size());
    if (n < 0)
        return false;
    out->assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

std::string quote(const std::string& key) {
    return "\n\t\"" + key + "\" : ";
}

// The text of one member, or a negative code.
int32_t member_text(const zorvmxf_json_field_t& f, const uint8_t* m, std::string* out) {
    std::string v;
    switch (f.type) {
    case 0:
        if (!escaped(reinterpret_cast<const char*>(m), f.size, &v))
            return ZORVMXF_ERR_NO_SPACE;
        *out = quote(f.name) + "\"" + v + "\"";
        return 0;
    case 1: {
        int32_t i;
        std::memcpy(&i, m, 4);
        *out = quote(f.name) + std::to_string(i);
        return 0;
    }
    case 2: {
        uint32_t u; // unsigned: a serial number above 2^31 must not turn negative
        std::memcpy(&u, m, 4);
        *out = quote(f.name) + "\"" + std::to_string(u) + "\"";
        return 0;
    }
    case 3: {
        zorvmxf_i32_range_t r;
        std::memcpy(&r, m, sizeof r);
        *out = quote(f.name) + "{ \n\t\t\"min\" : " + std::to_string(r.min) +
               ",\n\t\t\"max\" : " + std::to_string(r.max) + "\n\t}";
        return 0;
    }
    case 4: {
        zorvmxf_u32_range_t r;
        std::memcpy(&r, m, sizeof r);
        *out = quote(f.name) + "{ \n\t\t\"min\" : " + std::to_string(r.min) +
               ",\n\t\t\"max\" : " + std::to_string(r.max) + "\n\t}";
        return 0;
    }
    case 5:
        *out = quote(f.name) + (m[0] == 1 ? "true" : "false");
        return 0;
    case 6: {
        float x;
        std::memcpy(&x, m, 4);
        *out = quote(f.name) + fixed6(x);
        return 0;
    }
    case 7:
        *out = quote(f.name) + fixed6(zorvmxf_be_float(m));
        return 0;
    case 8: {
        uint32_t u;
        std::memcpy(&u, m, 4);
        *out = quote(f.name) + fixed6(static_cast<float>(u) / 1000.0f);
        return 0;
    }
    case 9: {
        static const char* const hues[] = {"red", "yellow", "green", "cyan", "blue", "magenta"};
        v = quote(f.name) + "{ ";
        for (int i = 0; i < 6; ++i)
            v += std::string("\n\t\t\"") + hues[i] + "\" : " + fixed6(zorvmxf_be_float(m + 4 * i)) +
                 (i < 5 ? "," : "");
        *out = v + "\n\t}";
        return 0;
    }
    case 10: {
        static const char* const rgb[] = {"r", "g", "b"};
        v = quote(f.name) + "{ ";
        for (int i = 0; i < 3; ++i)
            v += std::string("\n\t\t\"") + rgb[i] + "\" : " + fixed6(zorvmxf_be_float(m + 4 * i)) +
                 (i < 2 ? "," : "");
        *out = v + "\n\t}";
        return 0;
    }
    case 11: {
        float x;
        std::memcpy(&x, m, 4);
        const int32_t t = static_cast<int32_t>(std::trunc(std::round(x * 10000.0f) / 10.0f));
        *out = quote(f.name) + "\"" + std::to_string(t) + "/1000\"";
        return 0;
    }
    case 12: {
        zorvmxf_u32_pair_t p;
        std::memcpy(&p, m, sizeof p);
        *out = quote(f.name) + "\"" + std::to_string(p.num) + "/" + std::to_string(p.den) + "\"";
        return 0;
    }
    case 13: {
        std::string a, b;
        // Escaped like every other text, so a user's quote cannot end the string or add members.
        if (!escaped(reinterpret_cast<const char*>(m), 256, &a) ||
            !escaped(reinterpret_cast<const char*>(m + 256), 256, &b))
            return ZORVMXF_ERR_NO_SPACE;
        *out = "\n\t\"userInfo\" : [\n\t\t{\n\t\t\t\"key\" : "
               "\"com.zorv.metadata.UserInfo1\",\n\t\t\t\"value\" : \"" +
               a +
               "\"\n\t\t},\n\t\t{\n\t\t\t\"key\" : \"com.zorv.metadata.UserInfo2\",\n\t\t\t\"value\" : \"" +
               b + "\"\n\t\t}\n\t]";
        return 0;
    }
    case 14: {
        uint32_t code;
        std::memcpy(&code, m, 4);
        if (code > 4) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid value %d for 'zorvmxf_ancillary_type'",
                        "zorvmxf_json_token_write", static_cast<int>(code));
            return ZORVMXF_ERR_NO_SPACE;
        }
        *out = quote(f.name) + "\"" + kAncTypes[code] + "\"";
        return 0;
    }
    case 15: {
        zorvmxf_anc_value_types_t types;
        std::memcpy(&types, m, sizeof types);
        v = "\n\t\"ancDeviceValueType\" : [\n\t\t{";
        const char* unit = "none";
        for (uint16_t i = 0; i < types.count && i < 4; ++i) {
            const zorvmxf_anc_value_type_t& t = types.types[i];
            if (t.distinguished_count != 0) {
                v += "\n\t\t\t\"distinguishedValue\" : [\n\t\t\t\t{";
                for (uint16_t d = 0; d < t.distinguished_count && d < 4; ++d) {
                    std::string signal;
                    if (!escaped(t.distinguished[d].signal, sizeof t.distinguished[d].signal, &signal))
                        return ZORVMXF_ERR_NO_SPACE;
                    if (d != 0)
                        v += "\n\t\t\t\t},\n\t\t\t\t{";
                    v += "\n\t\t\t\t\t\"signal\" : \"" + signal +
                         "\",\n\t\t\t\t\t\"value\" : " + fixed6(t.distinguished[d].value);
                }
                v += "\n\t\t\t\t}\n\t\t\t],";
            }
            std::string name;
            if (!escaped(t.name, sizeof t.name, &name))
                return ZORVMXF_ERR_NO_SPACE;
            v += "\n\t\t\t\"index\" : " + std::to_string(static_cast<int32_t>(t.index)) + ",";
            v += "\n\t\t\t\"name\" : \"" + name + "\",";
            if (t.min_value_present)
                v += "\n\t\t\t\"minValue\" : " + fixed6(t.min_value) + ",";
            if (t.max_value_present)
                v += "\n\t\t\t\"maxValue\" : " + fixed6(t.max_value) + ",";
            if (t.ratio_present)
                v += "\n\t\t\t\"ratio\" : \"" + std::to_string(t.ratio.num) + "/" +
                     std::to_string(t.ratio.den) + "\",";
            if (t.unit <= 7)
                unit = kUnits[t.unit];
            else
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid value %d for 'zorvmxf_unit'",
                            "zorvmxf_json_token_write", static_cast<int>(t.unit));
            v += std::string("\n\t\t\t\"unit\" : \"") + unit + "\"";
            if (i + 1 < types.count && i + 1 < 4)
                v += "\n\t\t},\n\t\t{";
        }
        *out = v + "\n\t\t}\n\t]";
        return 0;
    }
    default:
        return ZORVMXF_ERR_INTERNAL;
    }
}

bool written(const zorvmxf_json_field_t& f, const uint8_t* record) {
    const uint8_t* m = record + f.member;
    if ((f.flags & 0x10) && m[f.size] != 1)
        return false;
    if (f.flags & 0x20) {
        uint16_t count;
        std::memcpy(&count, m, 2);
        if (count == 0)
            return false;
    }
    if (f.type == 0 && (f.flags & 0x01) && (m[0] == 0 || m[0] == 0xFF))
        return false;
    if ((f.type == 1 || f.type == 2) && (f.flags & 0x04)) {
        int32_t i;
        std::memcpy(&i, m, 4);
        if (i == 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

struct Tokens {
    const char* json;
    jsmntok_t* t;
    int count;
    std::string text(int i) const {
        return std::string(json + t[i].start, static_cast<size_t>(t[i].end - t[i].start));
    }
    bool is(int i, const char* key) const {
        const size_t n = std::strlen(key);
        return i < count && t[i].type == JSMN_STRING && static_cast<size_t>(t[i].end - t[i].start) == n &&
               std::memcmp(json + t[i].start, key, n) == 0;
    }
    int skip(int i) const {
        int pending = 1;
        while (pending > 0 && i < count) {
            pending -= 1;
            if (t[i].type == JSMN_OBJECT)
                pending += 2 * t[i].size;
            else if (t[i].type == JSMN_ARRAY)
                pending += t[i].size;
            ++i;
        }
        return i;
    }
    static constexpr int kNoToken = -1;
    // Value token of `key` among the members of the object at `object`, or kNoToken.
    int member(int object, const char* key) const {
        if (object >= count || t[object].type != JSMN_OBJECT)
            return kNoToken;
        int i = object + 1;
        for (int n = 0; n < t[object].size && i + 1 < count; ++n) {
            if (is(i, key))
                return i + 1;
            i = skip(i + 1);
        }
        return kNoToken;
    }
};

int32_t invalid(const char* fn) {
    zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid input", fn);
    return ZORVMXF_ERR_INVALID;
}

// Integer text: decimal (a leading zero is no octal marker), or hexadecimal after "0x".
int32_t integer_at(const Tokens& k, int i, int64_t* out, const char* fn) {
    if (i < 0 || i >= k.count)
        return ZORVMXF_ERR_INVALID;
    const std::string s = k.text(i);
    if (s.empty() || s.size() > 31)
        return invalid(fn);
    const char* p = s.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    uint64_t v = 0;
    const auto r = std::from_chars(p, s.c_str() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.c_str() + s.size())
        return ZORVMXF_ERR_INVALID;
    *out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return 0;
}

int32_t float_at(const Tokens& k, int i, float* out, const char* fn) {
    if (i < 0 || i >= k.count)
        return ZORVMXF_ERR_INVALID;
    const std::string s = k.text(i);
    if (s.empty() || s.size() > 31)
        return invalid(fn);
    float v = 0;
    const auto r = std::from_chars(s.c_str(), s.c_str() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.c_str() + s.size())
        return ZORVMXF_ERR_INVALID;
    *out = v;
    return 0;
}

int32_t string_at(const Tokens& k, int i, char* out, size_t capacity) {
    if (i < 0 || i >= k.count || k.t[i].type != JSMN_STRING)
        return invalid("zorvmxf_deserialize_json_string");
    const std::string raw = k.text(i);
    if (raw.size() >= capacity)
        return invalid("zorvmxf_deserialize_json_string");
    if (zorvmxf_json_to_str(out, raw.c_str(), capacity) < 0)
        return invalid("zorvmxf_deserialize_json_string");
    return 0;
}

int32_t rational_text(const std::string& s, zorvmxf_u32_pair_t* out) {
    if (s.size() >= 64)
        return invalid("zorvmxf_deserialize_json_rational");
    const char* p = s.c_str();
    const char* end = p + s.size();
    int64_t num = 0;
    uint64_t den = 0;
    auto r = std::from_chars(p, end, num);
    if (r.ec == std::errc() && r.ptr < end && *r.ptr == '/') {
        auto r2 = std::from_chars(r.ptr + 1, end, den);
        if (r2.ec == std::errc() && den != 0 && den <= UINT32_MAX) {
            out->num = static_cast<uint32_t>(num);
            out->den = static_cast<uint32_t>(den);
            return 0;
        }
    }
    return ZORVMXF_ERR_INVALID;
}

int32_t rational_at(const Tokens& k, int i, zorvmxf_u32_pair_t* out) {
    if (i < 0 || i >= k.count)
        return ZORVMXF_ERR_INVALID;
    if (k.t[i].type == JSMN_OBJECT) {
        int64_t num = 0, den = 0;
        if (integer_at(k, k.member(i, "numerator"), &num, "zorvmxf_deserialize_json_rational") != 0 ||
            integer_at(k, k.member(i, "denominator"), &den, "zorvmxf_deserialize_json_rational") != 0 ||
            den == 0)
            return ZORVMXF_ERR_INVALID;
        out->num = static_cast<uint32_t>(num);
        out->den = static_cast<uint32_t>(den);
        return 0;
    }
    return rational_text(k.text(i), out);
}

int32_t value_types(const Tokens& k, int v, zorvmxf_anc_value_types_t* out) {
    static const char* const fn = "zorvmxf_json_deserialize";
    out->count = 0;
    if (k.t[v].type != JSMN_ARRAY) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid json input", fn);
        return ZORVMXF_ERR_INVALID;
    }
    int e = v + 1;
    for (int n = 0; n < k.t[v].size && e < k.count; ++n) {
        const int next = k.skip(e);
        if (k.t[e].type == JSMN_OBJECT) {
            if (out->count >= 4) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid json input", fn);
                return ZORVMXF_ERR_INVALID;
            }
            zorvmxf_anc_value_type_t& t = out->types[out->count++];
            t.distinguished_count = 0;
            int m = e + 1;
            for (int j = 0; j < k.t[e].size && m + 1 < k.count; ++j) {
                const int val = m + 1;
                int32_t r = 0;
                int64_t i64 = 0;
                if (k.is(m, "name")) {
                    r = string_at(k, val, t.name, sizeof t.name);
                } else if (k.is(m, "unit")) {
                    const std::string u = k.text(val);
                    bool known = false;
                    for (uint32_t c = 0; c < 8 && u.size() < 64; ++c)
                        if (u == kUnits[c]) {
                            t.unit = c;
                            known = true;
                        }
                    if (!known)
                        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unknown unit type",
                                    "zorvmxf_deserialize_json_value_type");
                } else if (k.is(m, "index")) {
                    r = integer_at(k, val, &i64, "zorvmxf_deserialize_json_uint32");
                    t.index = static_cast<uint32_t>(i64);
                } else if (k.is(m, "ratio")) {
                    r = rational_at(k, val, &t.ratio);
                    t.ratio_present = 1;
                } else if (k.is(m, "minValue")) {
                    r = float_at(k, val, &t.min_value, "zorvmxf_deserialize_json_float");
                    t.min_value_present = 1;
                } else if (k.is(m, "maxValue")) {
                    r = float_at(k, val, &t.max_value, "zorvmxf_deserialize_json_float");
                    t.max_value_present = 1;
                } else if (k.is(m, "distinguishedValue")) {
                    if (k.t[val].type != JSMN_ARRAY) {
                        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid json input",
                                    "zorvmxf_deserialize_json_distinguished_values");
                        return ZORVMXF_ERR_INVALID;
                    }
                    int d = val + 1;
                    for (int q = 0; q < k.t[val].size && d < k.count; ++q) {
                        if (k.t[d].type != JSMN_OBJECT || t.distinguished_count >= 4) {
                            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid json input",
                                        "zorvmxf_deserialize_json_distinguished_values");
                            return ZORVMXF_ERR_INVALID;
                        }
                        zorvmxf_anc_distinguished_value_t& dv = t.distinguished[t.distinguished_count++];
                        const int sv = k.member(d, "signal");
                        if (sv >= 0 && (r = string_at(k, sv, dv.signal, sizeof dv.signal)) != 0)
                            return r;
                        const int vv = k.member(d, "value");
                        if (vv >= 0 &&
                            (r = float_at(k, vv, &dv.value, "zorvmxf_deserialize_json_float")) != 0)
                            return r;
                        d = k.skip(d);
                    }
                } else {
                    zorvmxf_log(ZORVMXF_LOG_WARNING,
                                "%s: unknown json input in ancillary device - value type",
                                "zorvmxf_deserialize_json_value_type");
                }
                if (r != 0)
                    return r;
                m = k.skip(val);
            }
        }
        e = next;
    }
    return 0;
}

int32_t read_member(const Tokens& k, int v, const zorvmxf_json_field_t& f, uint8_t* m) {
    static const char* const fn = "zorvmxf_json_deserialize";
    int64_t i64 = 0;
    int32_t r = 0;
    float x = 0;
    switch (f.type) {
    case 0:
        return string_at(k, v, reinterpret_cast<char*>(m), f.size);
    case 1:
    case 2: {
        ZORVMXF_TRY(integer_at(k, v, &i64, "zorvmxf_deserialize_json_uint32"));
        const uint32_t u = static_cast<uint32_t>(i64);
        std::memcpy(m, &u, 4);
        return 0;
    }
    case 3:
    case 4: {
        const int mi = k.member(v, "min"), ma = k.member(v, "max");
        if (mi < 0 || ma < 0) {
            return ZORVMXF_ERR_INVALID;
        }
        int64_t lo = 0, hi = 0;
        if ((r = integer_at(k, mi, &lo, "zorvmxf_json_parse_long")) != 0 ||
            (r = integer_at(k, ma, &hi, "zorvmxf_json_parse_long")) != 0)
            return r;
        const uint32_t pair[2] = {static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)};
        std::memcpy(m, pair, 8);
        return 0;
    }
    case 5: {
        const std::string s = k.text(v);
        if (s.size() > 31)
            return invalid(fn);
        if (k.t[v].type == JSMN_PRIMITIVE && s == "true")
            m[0] = 1;
        else if (k.t[v].type == JSMN_PRIMITIVE && s == "false")
            m[0] = 0;
        else
            return ZORVMXF_ERR_INVALID;
        return 0;
    }
    case 6:
        ZORVMXF_TRY(float_at(k, v, &x, "zorvmxf_deserialize_json_float"));
        std::memcpy(m, &x, 4);
        return 0;
    case 7:
        ZORVMXF_TRY(float_at(k, v, &x, "zorvmxf_deserialize_json_float"));
        put_be_float(m, x);
        return 0;
    case 8: {
        ZORVMXF_TRY(float_at(k, v, &x, fn));
        const float scaled = std::round(x * 10000.0f) / 10.0f;
        // Thousandths in 32 bits: a factor they cannot hold (negative, huge) is refused, and the caller reads
        // the text its own way; converted to an integer it would be undefined.
        if (!(scaled >= 0.0f && scaled < 4294967296.0f))
            return ZORVMXF_ERR_INVALID;
        const uint32_t u = static_cast<uint32_t>(std::trunc(scaled));
        std::memcpy(m, &u, 4);
        return 0;
    }
    case 9:
    case 10: {
        static const char* const hues[] = {"red", "yellow", "green", "cyan", "blue", "magenta"};
        static const char* const rgb[] = {"r", "g", "b"};
        const int n = f.type == 9 ? 6 : 3;
        for (int i = 0; i < n; ++i) {
            const int at = k.member(v, f.type == 9 ? hues[i] : rgb[i]);
            if (at < 0)
                return ZORVMXF_ERR_INVALID;
            ZORVMXF_TRY(float_at(k, at, &x, "zorvmxf_json_parse_float_be"));
            put_be_float(m + 4 * i, x);
        }
        return 0;
    }
    case 11: {
        zorvmxf_u32_pair_t p{};
        if (rational_text(k.text(v), &p) != 0)
            return ZORVMXF_ERR_INVALID;
        x = static_cast<float>(static_cast<int32_t>(p.num)) / static_cast<float>(p.den);
        std::memcpy(m, &x, 4);
        return 0;
    }
    case 12: {
        zorvmxf_u32_pair_t p{};
        ZORVMXF_TRY(rational_at(k, v, &p));
        std::memcpy(m, &p, sizeof p);
        return 0;
    }
    case 13: {
        if (k.t[v].type != JSMN_ARRAY) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid json input", fn);
            return ZORVMXF_ERR_INVALID;
        }
        int e = v + 1;
        for (int n = 0; n < k.t[v].size && n < 2 && e < k.count; ++n) {
            const int key = k.member(e, "key"), value = k.member(e, "value");
            if (key < 0 || value < 0) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid json input", fn);
                return ZORVMXF_ERR_INVALID;
            }
            const std::string which = k.text(key);
            char* target = which == "com.zorv.metadata.UserInfo1"   ? reinterpret_cast<char*>(m)
                           : which == "com.zorv.metadata.UserInfo2" ? reinterpret_cast<char*>(m + 256)
                                                                    : nullptr;
            if (!target || k.text(value).size() > 127) {
                zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid json input", fn);
                return ZORVMXF_ERR_INVALID;
            }
            ZORVMXF_TRY(string_at(k, value, target, 256));
            e = k.skip(e);
        }
        return 0;
    }
    case 14: {
        char name[64] = {};
        if (k.text(v).size() < 64 && string_at(k, v, name, sizeof name) == 0) {
            for (uint32_t c = 0; c < 5; ++c)
                if (std::strcmp(name, kAncTypes[c]) == 0) {
                    std::memcpy(m, &c, 4);
                    return 0;
                }
        }
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: unknown ancillary type", fn);
        return 0;
    }
    case 15:
        return value_types(k, v, reinterpret_cast<zorvmxf_anc_value_types_t*>(m));
    default:
        return ZORVMXF_ERR_INTERNAL;
    }
}

} // namespace

int32_t zorvmxf_json_serialize(const void* record, char* buffer, size_t size,
                               const zorvmxf_json_field_t* table, uint32_t entries) {
    static const char* const fn = "zorvmxf_json_serialize";
    if (!record || !buffer || !table) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (size == 0) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: invalid buf size", fn);
        return ZORVMXF_ERR_PARAM;
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    std::string text = "{";
    bool any = false;
    for (uint32_t i = 0; i < entries; ++i) {
        if (!written(table[i], bytes))
            continue;
        std::string member;
        const int32_t r = member_text(table[i], bytes + table[i].member, &member);
        if (r < 0) {
            zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space", "zorvmxf_json_token_write");
            return r;
        }
        text += (any ? "," : "") + member;
        any = true;
    }
    text += "\n}\n";
    if (text.size() >= size) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: not enough space", fn);
        std::memcpy(buffer, text.data(), size - 1);
        buffer[size - 1] = '\0';
        return ZORVMXF_ERR_NO_SPACE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return any ? static_cast<int32_t>(text.size()) : 0;
}

int32_t zorvmxf_json_deserialize(const char* json, size_t length, void* record,
                                 const zorvmxf_json_field_t* table, uint32_t entries) {
    static const char* const fn = "zorvmxf_json_deserialize";
    if (!json || !record || !table) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    jsmntok_t tokens[kMaxTokens];
    jsmn_parser parser;
    jsmn_init(&parser);
    const int count = jsmn_parse(&parser, json, length, tokens, kMaxTokens);
    if (count < 1 || tokens[0].type != JSMN_OBJECT)
        return ZORVMXF_ERR_INVALID;
    Tokens k{json, tokens, count};
    auto* bytes = static_cast<uint8_t*>(record);
    // Only keys of the root object name fields; a value that spells a field name stays a value.
    int i = 1;
    for (int n = 0; n < tokens[0].size && i + 1 < count; ++n) {
        const int value = i + 1;
        for (uint32_t e = 0; e < entries; ++e) {
            if (!k.is(i, table[e].name))
                continue;
            ZORVMXF_TRY(read_member(k, value, table[e], bytes + table[e].member));
            if (table[e].flags & 0x10)
                bytes[table[e].member + table[e].size] = 1;
            break;
        }
        i = k.skip(value);
    }
    return 0;
}

#define ZR_SET_CONVERTERS(to, from, type, table)                                                             \
    int32_t to(const type* record, char* buffer, size_t size) {                                              \
        return zorvmxf_json_serialize(record, buffer, size, table, sizeof table / sizeof table[0]);          \
    }                                                                                                        \
    int32_t from(type* record, const char* json, size_t length) {                                            \
        return zorvmxf_json_deserialize(json, length, record, table, sizeof table / sizeof table[0]);        \
    }

ZR_SET_CONVERTERS(zorvmxf_metadata_convert_dev_info_to_json, zorvmxf_metadata_convert_dev_info_from_json,
                  zorvmxf_camera_device_info_t, camera_device_info_entries)
ZR_SET_CONVERTERS(zorvmxf_metadata_convert_lensdata_to_json, zorvmxf_metadata_convert_lensdata_from_json,
                  zorvmxf_lens_data_t, lens_data_entries)
ZR_SET_CONVERTERS(zorvmxf_metadata_convert_rec_slate_to_json, zorvmxf_metadata_convert_rec_slate_from_json,
                  zorvmxf_rec_slate_t, rec_slate_entries)
ZR_SET_CONVERTERS(zorvmxf_metadata_convert_rec_medium_to_json, zorvmxf_metadata_convert_rec_medium_from_json,
                  zorvmxf_rec_medium_t, rec_medium_entries)
ZR_SET_CONVERTERS(zorvmxf_metadata_convert_look_video_param_to_json,
                  zorvmxf_metadata_convert_look_video_param_from_json, zorvmxf_look_video_param_t,
                  look_video_param_entries)
ZR_SET_CONVERTERS(zorvmxf_metadata_convert_ancillary_device_to_json,
                  zorvmxf_metadata_convert_ancillary_device_from_json, zorvmxf_ancillary_device_t,
                  ancillary_device_entries)

int32_t zorvmxf_metadata_convert_lensconverter_to_json(const zorvmxf_lens_converter_t* record, char* buffer,
                                                       size_t size) {
    if (record && record->model[0] == 0)
        return 0;
    return zorvmxf_json_serialize(record, buffer, size, lens_converter_entries,
                                  sizeof lens_converter_entries / sizeof lens_converter_entries[0]);
}

int32_t zorvmxf_metadata_convert_lensconverter_from_json(zorvmxf_lens_converter_t* record, const char* json,
                                                         size_t length) {
    return zorvmxf_json_deserialize(json, length, record, lens_converter_entries,
                                    sizeof lens_converter_entries / sizeof lens_converter_entries[0]);
}

int32_t zorvmxf_metadata_convert_cstr_to_utf16(const char* text, zorvmxf_utf16_string_t* string_out) {
    return zorvmxf_cstr_ascii_to_utf16(text, string_out);
}

int32_t zorvmxf_metadata_convert_utf16_to_cstr(const zorvmxf_utf16_string_t* string, char* buffer,
                                               size_t capacity) {
    return zorvmxf_utf16_to_cstr_ascii(string, buffer, capacity);
}
