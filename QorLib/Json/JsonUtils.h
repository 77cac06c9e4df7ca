// Utilities over parsed JSON documents: a walker over every string value, the shortening of
// long string values, and the JSON value of a record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace QorLib::JsonUtils {

// Called with a string value and an empty replacement text; returning true makes the value the
// replacement, returning false leaves it as it was, whatever was written into the replacement.
using StringCallback = std::function<bool(const std::string& value, std::string& replacement)>;

// Offers every string value of the document to the callback, depth first: array elements in
// order, object members in key order. Keys are never offered. An exception of the callback
// leaves the strings visited before it replaced.
void jsonStringWalker(nlohmann::json& value, const StringCallback& callback);

// Every string value longer than maxSize bytes becomes its first four bytes, "[...]" and its
// last four bytes. The cuts never split a UTF-8 character: a character that would be cut is
// left out, so the result is valid UTF-8 whenever the input is, and at most 13 bytes long.
// Callers keep maxSize at 4 or more; below that a string of 1 to 3 bytes over the limit
// raises std::out_of_range.
void shortenStringValues(nlohmann::json& value, std::uint32_t maxSize);

// Text made valid UTF-8 for a JSON document: every byte that does not belong to a well-formed
// UTF-8 character (a file name is any bytes) is written as the four characters "\xHH", so the name
// stays recognisable; valid text, backslashes included, is returned unchanged.
std::string validUtf8Text(std::string_view text);

// A record's JSON value. Built into a finished value, so a writer that throws half-way does not
// leak what it had already put into it (as constructing a json from the record would).
template <typename T> nlohmann::json toJsonValue(const T& record) {
    nlohmann::json value;
    nlohmann::adl_serializer<T>::to_json(value, record);
    return value;
}

} // namespace QorLib::JsonUtils
