// Text rules shared by the tool-output readers and the metadata interpreters: key
// normalisation, trimming, lower-casing, whole-word tests and locale-free number reading.
#pragma once

#include "GenericRawKit/KitText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::metatext {

// Lower-case (full Unicode) and keep only user-perceived characters that are letters or
// numbers: "Format_Profile" -> "formatprofile".
std::string normalizeKey(std::string_view text);

// Unicode lower-casing; the format kits' rule.
using kittext::lower;

// Removes Unicode white space and line breaks at both ends.
std::string trim(std::string_view text);
bool isBlank(std::string_view text);

using kittext::contains;
using kittext::containsAny;
// Case-insensitive containment, independent of the user's locale.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool endsWith(std::string_view text, std::string_view suffix);

// Whole-word test for short words ("lut", "raw", "709", "pq"...): the match may not be
// glued to other letters or digits, so "resolution" holds no "lut" and "a709f" no "709".
// A number may follow letters that start the word ("bt709", "rec2020"), since that is how
// tools spell standards; likewise digits may close a lettered word ("avc1", "h264" stays
// its own word). Neither may sit between other characters of a longer token.
bool containsWord(std::string_view haystack, std::string_view word);

// Strict C-locale decimal reading of the whole text; no leading blank, nothing after.
std::optional<double> parseDouble(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);

// Joins texts with `separator`.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Replaces every occurrence of `from` in `text`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

} // namespace kb::metatext
