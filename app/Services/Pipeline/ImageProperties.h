// Pixel sizes of still-image frames (DPX, OpenEXR, DNG) from their headers, without decoding pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kb::ImageProperties {

struct Size {
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    bool operator==(const Size&) const = default;
};

// Both absent when the file is unreadable, truncated or not of the kind its extension says.
Size imageProperties(const std::filesystem::path& file);

} // namespace kb::ImageProperties
