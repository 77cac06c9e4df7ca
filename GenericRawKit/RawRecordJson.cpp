// Strict JSON field readers shared by the kit records.
#include "GenericRawKit/RawRecordJson.h"

#include <cmath>
#include <limits>

namespace kb::recordjson {

namespace {
[[noreturn]] void wrongType(const char* key, const char* wanted) {
    throw RawRecordDecodeError(std::string("value of \"") + key + "\" is not " + wanted);
}
} // namespace

const nlohmann::json& requireObject(const nlohmann::json& j, const char* record) {
    if (!j.is_object())
        throw RawRecordDecodeError(std::string(record) + " JSON is not an object");
    return j;
}

const nlohmann::json* member(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return nullptr;
    return &*it;
}

const nlohmann::json& required(const nlohmann::json& j, const char* key) {
    const auto* v = member(j, key);
    if (!v)
        throw RawRecordDecodeError(std::string("required key \"") + key + "\" is missing");
    return *v;
}

std::string asText(const nlohmann::json& v, const char* key) {
    if (!v.is_string())
        wrongType(key, "a string");
    return v.get<std::string>();
}

double asDouble(const nlohmann::json& v, const char* key) {
    if (!v.is_number())
        wrongType(key, "a number");
    return v.get<double>();
}

std::int64_t asInt64(const nlohmann::json& v, const char* key) {
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            wrongType(key, "a 64-bit integer");
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        // An integral number written with a fraction part (2.0) still reads as an integer.
        double d = v.get<double>();
        if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    wrongType(key, "an integer");
}

bool asBool(const nlohmann::json& v, const char* key) {
    if (!v.is_boolean())
        wrongType(key, "a boolean");
    return v.get<bool>();
}

std::optional<std::string> optionalText(const nlohmann::json& j, const char* key) {
    if (const auto* v = member(j, key))
        return asText(*v, key);
    return std::nullopt;
}

std::optional<double> optionalDouble(const nlohmann::json& j, const char* key) {
    if (const auto* v = member(j, key))
        return asDouble(*v, key);
    return std::nullopt;
}

std::optional<std::int64_t> optionalInt64(const nlohmann::json& j, const char* key) {
    if (const auto* v = member(j, key))
        return asInt64(*v, key);
    return std::nullopt;
}

std::vector<std::string> textList(const nlohmann::json& j, const char* key) {
    const auto& v = required(j, key);
    if (!v.is_array())
        wrongType(key, "an array");
    std::vector<std::string> out;
    for (const auto& e : v)
        out.push_back(asText(e, key));
    return out;
}

std::map<std::string, std::string> textMap(const nlohmann::json& j, const char* key) {
    const auto& v = required(j, key);
    if (!v.is_object())
        wrongType(key, "an object");
    std::map<std::string, std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it)
        out[it.key()] = asText(it.value(), key);
    return out;
}

} // namespace kb::recordjson
