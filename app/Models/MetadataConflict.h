// A recorded disagreement between metadata candidates.
#pragma once

#include "Models/MetadataCandidate.h"
#include "Models/MetadataSemanticType.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// A recorded disagreement: the winner (if any), the candidates that disagreed with it and why.
struct MetadataConflict {
    MetadataSemanticType semanticType{};
    std::optional<MetadataCandidate> selected;
    std::vector<MetadataCandidate> rejected;
    std::string warning;
    std::string reason;

    static std::optional<MetadataConflict> fromJson(const nlohmann::json& json);
    friend bool operator==(const MetadataConflict&, const MetadataConflict&) = default;
};

nlohmann::json toJson(const MetadataConflict& conflict);

} // namespace kb
