// Pixel formats of images that travel with the metadata.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace QorLib {

enum class PixelFormat : std::uint8_t {
    None = 0,
    MonochromeUShort = 1,
    MonochromeFloat = 2,
    BayerGrbgUShort = 3,
    BayerGbrgUShort = 4,
    BayerBggrUShort = 5,
    BayerRggbUShort = 6,
    RgbaUShortInterleaved = 7,
    RgbaFloatInterleaved = 8,
    RgbUShortInterleaved = 9,
    RgbFloatInterleaved = 10,
    AycbcrUShortInterleaved = 11,
};

// Values outside the table leave the JSON value as it was.
void to_json(nlohmann::json& j, const PixelFormat& value);
// Unknown text: std::runtime_error "Input JSON PixelFormat does not conform to schema!".
void from_json(const nlohmann::json& j, PixelFormat& value);

} // namespace QorLib
