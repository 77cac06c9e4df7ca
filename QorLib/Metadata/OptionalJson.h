// JSON form of an optional member serialised on its own: the value's form when present, null
// when absent; reading null gives back an absent value, so what is written reads back unchanged.
#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace nlohmann {

template <typename T> struct adl_serializer<std::optional<T>> {
    template <typename BasicJsonType> static void to_json(BasicJsonType& j, const std::optional<T>& value) {
        if (value)
            j = *value;
        else
            j = nullptr;
    }

    template <typename BasicJsonType> static void from_json(const BasicJsonType& j, std::optional<T>& value) {
        if (j.is_null())
            value.reset();
        else
            value = j.template get<T>();
    }
};

} // namespace nlohmann
