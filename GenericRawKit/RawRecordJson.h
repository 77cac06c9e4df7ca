// Strict JSON field readers shared by the kit records: a missing or null key is an
// absent optional value, a value of the wrong JSON type is an error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb {

// Reading a kit record from JSON failed; the message names the key.
class RawRecordDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace recordjson {

const nlohmann::json& requireObject(const nlohmann::json& j, const char* record);
// Present and not null, else nullptr.
const nlohmann::json* member(const nlohmann::json& j, const char* key);
const nlohmann::json& required(const nlohmann::json& j, const char* key);

std::string asText(const nlohmann::json& v, const char* key);
double asDouble(const nlohmann::json& v, const char* key);
std::int64_t asInt64(const nlohmann::json& v, const char* key);
bool asBool(const nlohmann::json& v, const char* key);

std::optional<std::string> optionalText(const nlohmann::json& j, const char* key);
std::optional<double> optionalDouble(const nlohmann::json& j, const char* key);
std::optional<std::int64_t> optionalInt64(const nlohmann::json& j, const char* key);
std::vector<std::string> textList(const nlohmann::json& j, const char* key);
std::map<std::string, std::string> textMap(const nlohmann::json& j, const char* key);

template <typename T> void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& v) {
    if (v)
        j[key] = *v;
}

} // namespace recordjson
} // namespace kb
