// The kits' strict number reading: the whole text as one C-locale floating-point literal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kb {

// No leading white space, no trailing characters; an empty text fails. Like strtod it accepts
// "+5", "inf", "nan" and hexadecimal forms, whatever the process locale says.
std::optional<double> strictDouble(std::string_view text);
// The same for a text that may be absent (absent gives nothing).
inline std::optional<double> strictDoubleOf(const std::optional<std::string>& text) {
    return text ? strictDouble(*text) : std::nullopt;
}

} // namespace kb
