// The JSON documents clips are compared by: the static document (keys are the sets' JSON names),
// the dynamic document (keys are the per-frame sets' display names), and the descriptive part.
// Their keys are the JSON Pointer paths of every difference message, so keep them stable.
#pragma once

#include "Metadata/CameraMetadata.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace QorLib {

// Each replaces the target with a fresh object.
void to_json(nlohmann::json& j, const StaticMetadata& value);
void to_json(nlohmann::json& j, const DescriptiveMetadata& value);
void to_json(nlohmann::json& j, const DynamicMetadata& value);
// Set name to unparsed text; the first text of a name wins.
void to_json(nlohmann::json& j, const std::vector<std::pair<std::string, std::string>>& failedJsonStrings);

} // namespace QorLib
