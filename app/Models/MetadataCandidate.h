// One proposed value for one kind of metadata field, and its construction arguments.
#pragma once

#include "Models/MetadataConfidence.h"
#include "Models/MetadataSemanticType.h"
#include "Models/MetadataSource.h"
#include "Support/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

struct MetadataCandidateArgs;

// One proposed value for one kind of field. Build new candidates with make(), which applies the
// defaults; a plain aggregate initialisation stores exactly what it is given (as reading does).
struct MetadataCandidate {
    MetadataSemanticType semanticType{};
    std::optional<std::string> rawKey;
    std::string value;
    std::string normalizedValue;
    std::string rawValue;
    MetadataSource source{};
    MetadataConfidence confidence{MetadataConfidence::unknown};
    std::int64_t priority = 0;
    std::vector<std::string> warnings;
    std::optional<std::string> rawPayloadReference;

    // Absent normalised and raw values become `value`; an absent priority becomes the source's.
    static MetadataCandidate make(MetadataCandidateArgs args);

    static std::optional<MetadataCandidate> fromJson(const nlohmann::json& json);
    friend bool operator==(const MetadataCandidate&, const MetadataCandidate&) = default;
};

// Construction arguments of a candidate, for designated initialisers:
//     MetadataCandidate::make({.semanticType = ..., .value = "S-Log3", .source = ..., .confidence = ...})
// Every member has its default written out, so an initialiser may leave out any of them.
struct MetadataCandidateArgs {
    MetadataSemanticType semanticType{};
    std::optional<std::string> rawKey{};
    std::string value{};
    std::optional<std::string> normalizedValue{};
    std::optional<std::string> rawValue{};
    MetadataSource source{};
    MetadataConfidence confidence{MetadataConfidence::unknown};
    std::optional<std::int64_t> priority{};
    std::vector<std::string> warnings{};
    std::optional<std::string> rawPayloadReference{};
};

nlohmann::json toJson(const MetadataCandidate& candidate);

} // namespace kb
