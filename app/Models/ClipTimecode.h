// One timecode reading of a clip with its origin and confidence.
#pragma once

#include "Models/MetadataConfidence.h"
#include "Models/MetadataSource.h"
#include "Support/JsonCoding.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// Holds one timecode reading of a clip: start, rate and drop-frame flag may each be absent, while
// source, raw fields and confidence have a value in every record. Equality is memberwise, so equal
// timecodes with different raw fields are unequal.
struct ClipTimecode {
    std::optional<std::string> startTimecode;
    std::optional<double> fps;
    std::optional<bool> isDropFrame;
    MetadataSource source{};
    std::map<std::string, std::string> rawFields;
    MetadataConfidence confidence{MetadataConfidence::unknown};

    static std::optional<ClipTimecode> fromJson(const nlohmann::json& json);
    friend bool operator==(const ClipTimecode&, const ClipTimecode&) = default;
};

nlohmann::json toJson(const ClipTimecode& timecode);

} // namespace kb
