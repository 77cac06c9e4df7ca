// The clip record's three-field RAW summary.
#pragma once

#include "Support/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// The clip record's three-field RAW summary (the kit layer's full record is kb::kit::RawClipMetadata).
struct RawClipMetadata {
    std::optional<std::string> format;
    std::optional<std::string> colorScience;
    std::optional<std::string> embeddedLUT;

    static std::optional<RawClipMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const RawClipMetadata&, const RawClipMetadata&) = default;
};

nlohmann::json toJson(const RawClipMetadata& raw);

} // namespace kb
