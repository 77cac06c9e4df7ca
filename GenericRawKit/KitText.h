// Text rules the format kits share: Unicode lower-casing, substring tests and file-name parts.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kb::KitText {

// Unicode-aware lower case.
std::string lowercased(std::string_view text);
bool contains(std::string_view text, std::string_view needle);
bool containsAll(std::string_view text, std::initializer_list<std::string_view> needles);
// The last path component, with and without its extension.
std::string fileName(const std::filesystem::path& file);
std::string fileStem(const std::filesystem::path& file);
// Lower-cased extension without the dot; empty without one.
std::string extension(const std::filesystem::path& file);

} // namespace kb::KitText
