// Frame lines shown on the camera's monitors.
#pragma once

#include "Metadata/OptionalJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Monitoring {

enum class FrameLineRectangleUsageType : std::uint8_t {
    Inactive = 0,
    Master = 1,
    Aux = 2,
};

struct FrameLineRectangle {
    std::optional<std::string> framelineRectName;
    FrameLineRectangleUsageType framelineRectUsage = FrameLineRectangleUsageType::Inactive;
    std::int64_t height = 0;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    bool operator==(const FrameLineRectangle&) const = default;
};

struct FrameLine {
    std::string framelineFilename;
    std::vector<FrameLineRectangle> framelineRect;
    bool operator==(const FrameLine&) const = default;
};

void to_json(nlohmann::json& j, const FrameLineRectangleUsageType& value);
void from_json(const nlohmann::json& j, FrameLineRectangleUsageType& value);
void to_json(nlohmann::json& j, const FrameLineRectangle& value);
void from_json(const nlohmann::json& j, FrameLineRectangle& value);
void to_json(nlohmann::json& j, const FrameLine& value);
void from_json(const nlohmann::json& j, FrameLine& value);

} // namespace QorLib::Monitoring
