// What one metadata interpreter makes of a clip, and the merge of several.
#pragma once

#include "Models/CameraMetadata.h"
#include "Models/ClipTimecode.h"
#include "Models/LensMetadata.h"
#include "Models/MetadataCandidate.h"
#include "Models/MetadataConflict.h"
#include "Models/MetadataSource.h"
#include "Models/RawClipMetadata.h"
#include "Models/RecordingMetadata.h"
#include "Models/ResolvedColorMetadata.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// What one interpreter makes of a clip, and the sum of all of them after merge().
struct InterpretedClipMetadata {
    CameraMetadata camera;
    LensMetadata lens;
    RecordingMetadata recording;
    RawClipMetadata raw;
    std::vector<ClipTimecode> timecodeCandidates;
    std::vector<MetadataCandidate> gammaCandidates;
    std::vector<MetadataCandidate> gamutCandidates;
    std::vector<MetadataCandidate> colorSpaceCandidates;
    std::vector<MetadataCandidate> candidates;
    ResolvedColorMetadata resolvedColor;
    std::vector<MetadataConflict> conflicts;
    std::vector<std::string> warnings;
    std::vector<MetadataSource> sources;

    // The receiver keeps every text it has; `other` fills only absent ones. Candidate, timecode and
    // conflict lists are appended; new warnings and sources are appended without duplicates.
    // Of resolvedColor only the three selected texts take part.
    void merge(const InterpretedClipMetadata& other);

    static std::optional<InterpretedClipMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const InterpretedClipMetadata&, const InterpretedClipMetadata&) = default;
};

nlohmann::json toJson(const InterpretedClipMetadata& metadata);

} // namespace kb
