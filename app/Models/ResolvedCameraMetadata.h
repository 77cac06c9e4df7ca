// The camera maker and model chosen for a clip and the candidates set aside.
#pragma once

#include "Models/MetadataCandidate.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

struct ResolvedCameraMetadata {
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
    std::vector<MetadataCandidate> rejectedCandidates;
    std::vector<std::string> warnings;

    static std::optional<ResolvedCameraMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const ResolvedCameraMetadata&, const ResolvedCameraMetadata&) = default;
};

nlohmann::json toJson(const ResolvedCameraMetadata& camera);

} // namespace kb
