// Shared reading and writing rules of the metadata records' JSON forms: optional members are
// left out when absent and read as absent when missing or null; required members fail with the
// JSON library's own errors.
#pragma once

#include "Utils/Base64.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib::JsonFieldIo {

using nlohmann::json;

// Absent when the parent is no object, the key is missing or its value is null.
template <typename T> std::optional<T> get_stack_optional(const json& j, const char* key) {
    if (!j.is_object())
        return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    return it->template get<T>();
}

template <typename T> void readRequired(const json& j, const char* key, T& out) {
    out = j.at(key).template get<T>();
}

template <typename T> void readOptional(const json& j, const char* key, std::optional<T>& out) {
    out = get_stack_optional<T>(j, key);
}

template <typename T> void writeOptional(json& j, const char* key, const std::optional<T>& value) {
    if (value)
        j[key] = *value;
}

inline void writeBlob(json& j, const char* key, const std::vector<std::uint8_t>& bytes) {
    j[key] = encodeBase64(bytes);
}

inline void readBlob(const json& j, const char* key, std::vector<std::uint8_t>& out) {
    out = decodeBase64(j.at(key).get<std::string>());
}

} // namespace QorLib::JsonFieldIo
