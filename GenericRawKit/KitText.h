// Text and number rules that several format kits and the application share: file-name pieces, Unicode
// lower-casing and composition, strict number reading and a byte-level case-insensitive search for
// signature scans.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kb::kittext {

// The last path component, extension included.
std::string fileName(const std::filesystem::path& file);
// The last path component without its extension.
std::string fileStem(const std::filesystem::path& file);
// The extension without its dot, lower-cased; empty when there is none.
std::string lowerExtension(const std::filesystem::path& file);

// Unicode-aware lower-casing of UTF-8 text (invalid bytes are replaced).
std::string lower(std::string_view text);
// Lower-casing of the ASCII letters A-Z only; every other byte is kept as it is (no decoding).
std::string asciiLower(std::string_view text);
// The canonical composition (NFC) of UTF-8 text, so that texts that differ only in how an accented
// letter is encoded compare equal (invalid bytes are replaced).
std::string nfc(std::string_view text);

bool contains(std::string_view text, std::string_view needle);
bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles);
bool containsAll(std::string_view text, std::initializer_list<std::string_view> needles);

// The whole text as one C-locale floating-point literal: no leading white space, nothing after
// the number, an empty text fails. Like strtod it takes "+5", "inf", "nan" and hex floats.
std::optional<double> strictDouble(std::string_view text);
// The same for a text that may be absent (absent gives nothing).
std::optional<double> strictDoubleOf(const std::optional<std::string>& text);

// "a/b": split at every "/", empty pieces dropped, pieces that are no strict number dropped; a / b
// when exactly two numbers remain and b is not 0, otherwise nothing.
std::optional<double> slashFraction(std::string_view text);

// True when `haystack` holds `lowerNeedle` (ASCII, already lower-case) in any ASCII letter case.
// Bytes are compared as bytes, so no text decoding of large buffers is needed.
bool containsAsciiNoCase(std::string_view haystack, std::string_view lowerNeedle);

} // namespace kb::kittext
