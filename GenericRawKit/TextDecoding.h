// Locale-free text helpers shared by the tool runners and the JSON readers of the kit layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kb {

// Bytes as UTF-8 text; every invalid sequence becomes U+FFFD. Valid input comes back unchanged.
std::string decodeUtf8Replacing(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// The text without white space and line breaks at both ends (ASCII and the Unicode space separators).
std::string trimWhitespace(std::string_view text);

// The trimmed text, or nothing when nothing is left.
std::optional<std::string> nilIfBlank(std::string_view text);

} // namespace kb
