// The outcome of resolving one clip's colour candidates.
#pragma once

#include "Models/MetadataCandidate.h"
#include "Models/MetadataConfidence.h"
#include "Models/MetadataConflict.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// The outcome of resolving one clip's colour candidates; filled by the resolver and the RAW step.
struct ResolvedColorMetadata {
    std::optional<std::string> selectedGamma;
    std::optional<std::string> selectedGamut;
    std::optional<std::string> selectedColorSpace;
    std::optional<std::string> selectedTransferFunction;
    std::optional<std::string> selectedPrimaries;
    std::optional<std::string> selectedMatrix;
    std::optional<std::string> containerGamma;
    std::optional<std::string> containerGamut;
    std::optional<std::string> containerPrimaries;
    std::optional<std::string> containerTransferFunction;
    std::optional<std::string> captureGamma;
    std::optional<std::string> captureGamut;
    std::optional<std::string> decodeGamma;
    std::optional<std::string> decodeGamut;
    std::optional<std::string> monitoringLook;
    std::vector<MetadataCandidate> candidates;
    std::vector<MetadataConflict> conflicts;
    MetadataConfidence confidence{MetadataConfidence::unknown};

    static std::optional<ResolvedColorMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const ResolvedColorMetadata&, const ResolvedColorMetadata&) = default;
};

nlohmann::json toJson(const ResolvedColorMetadata& color);

} // namespace kb
