// Picks one value per metadata field from competing candidates and records where the
// sources disagree.
#pragma once

#include "Models/ClipTimecode.h"
#include "Models/MetadataCandidate.h"
#include "Models/MetadataConflict.h"
#include "Models/MetadataSemanticType.h"
#include "Models/MetadataSource.h"
#include "Models/ResolvedCameraMetadata.h"
#include "Models/ResolvedColorMetadata.h"
#include "Models/ResolvedTimecodeMetadata.h"

#include <optional>
#include <vector>

namespace kb {

class MetadataResolver {
public:
    // By priority, then confidence, then the longer normalised value; ties keep input order.
    std::optional<MetadataCandidate> bestCandidate(MetadataSemanticType type,
                                                   const std::vector<MetadataCandidate>& candidates) const;
    ResolvedColorMetadata resolveColor(const std::vector<MetadataCandidate>& candidates) const;
    // By confidence first, then the source's priority.
    ResolvedTimecodeMetadata resolveTimecode(const std::vector<ClipTimecode>& timecodes) const;
    ResolvedCameraMetadata resolveCamera(const std::vector<MetadataCandidate>& candidates) const;

    std::optional<MetadataConflict> conflict(MetadataSemanticType type,
                                             const std::optional<MetadataCandidate>& selected,
                                             const std::vector<MetadataCandidate>& candidates) const;
    std::optional<MetadataConflict>
    captureContainerConflict(const std::optional<MetadataCandidate>& selected,
                             const std::optional<MetadataCandidate>& container) const;

    static bool isContainerSource(MetadataSource source);
    static bool isCaptureSource(MetadataSource source);
};

} // namespace kb
