// The timecode reading chosen for a clip and the ones set aside.
#pragma once

#include "Models/ClipTimecode.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

struct ResolvedTimecodeMetadata {
    std::optional<ClipTimecode> selected;
    std::vector<ClipTimecode> rejected;
    std::vector<std::string> warnings;

    static std::optional<ResolvedTimecodeMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const ResolvedTimecodeMetadata&, const ResolvedTimecodeMetadata&) = default;
};

nlohmann::json toJson(const ResolvedTimecodeMetadata& timecode);

} // namespace kb
