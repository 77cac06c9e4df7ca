// Shared reading and writing rules of the metadata records' JSON forms: optional members are
// left out when absent and read as absent when missing or null; required members fail with the
// JSON library's own errors; a number no integer member can hold fails (readValue).
#pragma once

#include "Result.h"
#include "Utils/Base64.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib::JsonFieldIo {

using nlohmann::json;

// A JSON number with a fraction or an exponent as the integer T, cut toward zero. One that T cannot hold
// fails with INVALID_VALUE "JSON number <n> of '<key>' is out of range.": the JSON library converts such a
// number with a plain cast, which is undefined beyond the integer's range (1e300 in a file).
template <typename T> T integerOfFloat(const json& value, std::string_view key) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using Limits = std::numeric_limits<T>;
    // max + 1 is a power of two, exact as a double where max itself may round up to it.
    const double d = std::trunc(value.get<double>());
    if (!(d >= static_cast<double>(Limits::min()) && d < static_cast<double>(Limits::max()) + 1.0))
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "JSON number " << value.dump() << " of '" << key << "' is out of range.");
    return static_cast<T>(d);
}

// The JSON number (or boolean: 1 and 0) as T; a fraction is cut toward zero for an integer T. A number
// that T cannot hold fails with INVALID_VALUE "JSON number <n> of '<key>' is out of range." instead of
// wrapping. Other JSON types fail with the library's own type error.
template <typename T> T jsonNumber(const json& value, std::string_view key) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    const auto outOfRange = [&]() -> T {
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "JSON number " << value.dump() << " of '" << key << "' is out of range.");
    };
    if (value.is_boolean())
        return value.get<bool>() ? T{1} : T{0};
    if constexpr (std::is_floating_point_v<T>) {
        const double d = value.get<double>(); // a non-number fails here with the library's type error
        if (!(std::fabs(d) <= std::numeric_limits<T>::max()))
            return outOfRange();
        return static_cast<T>(d);
    } else {
        using Limits = std::numeric_limits<T>;
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(Limits::max()))
                return outOfRange();
            return static_cast<T>(u);
        }
        if (value.is_number_integer()) {
            const auto i = value.get<std::int64_t>();
            if (i < 0 ? i < static_cast<std::int64_t>(Limits::min())
                      : static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(Limits::max()))
                return outOfRange();
            return static_cast<T>(i);
        }
        return integerOfFloat<T>(value, key);
    }
}

namespace detail {

template <typename T> struct IsIntegerList : std::false_type {};
template <typename E>
struct IsIntegerList<std::vector<E>> : std::bool_constant<std::is_integral_v<E> && !std::is_same_v<E, bool>> {
};

} // namespace detail

// A member's value as T, the JSON library's way (integers wrap, booleans and fractions follow its rules),
// except that a number with a fraction or an exponent that an integer T, or an element of a list of
// integers, cannot hold fails (integerOfFloat) instead of being converted unchecked.
template <typename T> T readValue(const json& value, std::string_view key) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (value.is_number_float())
            return integerOfFloat<T>(value, key);
    } else if constexpr (detail::IsIntegerList<T>::value) {
        if (value.is_array())
            for (const auto& element : value)
                if (element.is_number_float())
                    (void)integerOfFloat<typename T::value_type>(element, key);
    }
    return value.template get<T>();
}

// Absent when the parent is no object, the key is missing or its value is null.
template <typename T> std::optional<T> get_stack_optional(const json& j, const char* key) {
    if (!j.is_object())
        return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    return readValue<T>(*it, key);
}

template <typename T> void readRequired(const json& j, const char* key, T& out) {
    out = readValue<T>(j.at(key), key);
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
