// The camera facts of a clip: maker, model, serial number and recorder.
#pragma once

#include "Support/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

struct CameraMetadata {
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
    std::optional<std::string> deviceModelName;
    std::optional<std::string> serialNumber;
    std::optional<std::string> recorderModel;

    // Maker and model (the device model name when present, even empty) joined by one space;
    // absent or empty parts are dropped, nothing is trimmed.
    std::string displayName() const;

    static std::optional<CameraMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const CameraMetadata&, const CameraMetadata&) = default;
};

nlohmann::json toJson(const CameraMetadata& camera);

} // namespace kb
