// The camera body's descriptive set.
#pragma once

#include "Metadata/OptionalJson.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Camera {

struct CameraDevice {
    std::string cameraModel;
    std::string cameraSerialNumber;
    std::optional<std::string> cameraSoftwarePackageName;
    std::optional<std::string> cameraSoftwarePackageVersion;
    std::optional<std::string> cameraVariant;
    bool operator==(const CameraDevice&) const = default;
};

void to_json(nlohmann::json& j, const CameraDevice& value);
void from_json(const nlohmann::json& j, CameraDevice& value);

} // namespace QorLib::Camera
