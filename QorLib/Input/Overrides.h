// A user's corrections of a clip's static metadata, read from the overrides file.
#pragma once

#include "Metadata/ClipSets.h"
#include "Metadata/SensorSets.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Static {

// An empty member leaves its target unchanged.
struct Overrides {
    std::optional<std::string> cinematographer;
    std::optional<bool> circleTake;
    std::optional<std::int64_t> clipStartFrameNumber;
    std::optional<std::string> director;
    std::optional<std::string> episode;
    std::optional<Sensor::ImageReversal> imageReversal;
    std::optional<std::string> lensSqueezeFactor; // a ratio such as "2/1"
    std::optional<std::string> location;
    std::optional<std::string> production;
    std::optional<std::string> productionCompany;
    std::optional<std::string> scene;
    std::optional<std::string> season;
    std::optional<std::int64_t> shootingDay;
    std::optional<std::string> take;
    std::optional<std::vector<Clip::UserInfo>> userInfo;
    bool operator==(const Overrides&) const = default;
};

// Absent or null keys give empty members; a value of the wrong JSON type raises the JSON library's
// type error.
void from_json(const nlohmann::json& j, Overrides& value);

} // namespace QorLib::Static

namespace QorLib::Input {

// Validates the file's text against the "Overrides" schema (INVALID_FORMAT with the findings, each
// followed by a line feed) and reads it.
std::unique_ptr<Static::Overrides> overridesFromJson(std::string_view text);

} // namespace QorLib::Input
