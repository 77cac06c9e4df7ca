// Sensor sets of the camera metadata model: device, static and per-frame state.
#pragma once

#include "Metadata/OptionalJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Sensor {

enum class ColorFilterArrayLayout : std::uint8_t {
    None = 0,
    Grbg = 1,
    Gbrg = 2,
    Bggr = 3,
    Rggb = 4,
};

struct SensorDimensions {
    double height = 0.0;
    double width = 0.0;
    bool operator==(const SensorDimensions&) const = default;
};

struct Device {
    ColorFilterArrayLayout colorFilterArrayLayout = ColorFilterArrayLayout::None;
    SensorDimensions sensorDimensions;
    std::string sensorName;
    double sensorPixelPitch = 0.0;
    bool operator==(const Device&) const = default;
};

struct SensorAcquisitionRectangle {
    std::int64_t height = 0;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    bool operator==(const SensorAcquisitionRectangle&) const = default;
};

struct ImageReversal {
    std::optional<std::int64_t> horizontal;
    std::optional<std::int64_t> vertical;
    bool operator==(const ImageReversal&) const = default;
};

// userPixelMaskData holds the characters of the base64 text as stored, not decoded bytes.
struct UserPixelMasking {
    bool userPixelMaskActive = false;
    std::vector<std::uint8_t> userPixelMaskData;
    bool operator==(const UserPixelMasking&) const = default;
};

struct SensorStateStatic {
    SensorAcquisitionRectangle acquisitionRect;
    bool burstDenoise = false;
    ImageReversal imageReversal;
    std::optional<UserPixelMasking> userPixelMasking;
    std::optional<std::int64_t> exposureIndex;
    bool operator==(const SensorStateStatic&) const = default;
};

struct SensorStateDynamic {
    std::int64_t averagedFrames = 0;
    std::optional<double> exposureCompensation;
    std::int64_t exposureIndex = 0;
    std::string exposureTime;
    std::string sensorSampleRate;
    bool operator==(const SensorStateDynamic&) const = default;
};

void to_json(nlohmann::json& j, const ColorFilterArrayLayout& value);
void from_json(const nlohmann::json& j, ColorFilterArrayLayout& value);

void to_json(nlohmann::json& j, const SensorDimensions& value);
void from_json(const nlohmann::json& j, SensorDimensions& value);
void to_json(nlohmann::json& j, const Device& value);
void from_json(const nlohmann::json& j, Device& value);
void to_json(nlohmann::json& j, const SensorAcquisitionRectangle& value);
void from_json(const nlohmann::json& j, SensorAcquisitionRectangle& value);
void to_json(nlohmann::json& j, const ImageReversal& value);
void from_json(const nlohmann::json& j, ImageReversal& value);
void to_json(nlohmann::json& j, const UserPixelMasking& value);
void from_json(const nlohmann::json& j, UserPixelMasking& value);
void to_json(nlohmann::json& j, const SensorStateStatic& value);
void from_json(const nlohmann::json& j, SensorStateStatic& value);
void to_json(nlohmann::json& j, const SensorStateDynamic& value);
void from_json(const nlohmann::json& j, SensorStateDynamic& value);

} // namespace QorLib::Sensor
