// The unprocessed tool outputs kept with a clip.
#pragma once

#include "Support/JsonCoding.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// The unprocessed tool outputs kept with a clip.
struct RawMetadataBundle {
    std::map<std::string, std::string> avFoundation;
    std::optional<std::string> ffprobeJSON;
    std::optional<std::string> mediaInfoJSON;
    std::optional<std::string> exifToolJSON;
    std::map<std::string, std::string> rawSDK;   // provider id -> that provider's record as JSON text
    std::map<std::string, std::string> sidecars; // sidecar path -> its text

    static std::optional<RawMetadataBundle> fromJson(const nlohmann::json& json);
    friend bool operator==(const RawMetadataBundle&, const RawMetadataBundle&) = default;
};

nlohmann::json toJson(const RawMetadataBundle& bundle);

} // namespace kb
