// How the brand interpreters' result is merged into a clip record: fills, the winning timecode, the
// camera colour description, the recomputed resolved colour, conflicts, warnings and sources.
#pragma once

#include "Models/ClipModels.h"
#include "Models/MetadataPipelineModels.h"

namespace kb::InterpretedMetadataApplier {

void apply(const InterpretedClipMetadata& interpreted, ClipMetadata& clip);
// The colour step of apply: best gamma, gamut and colour space into the clip's colour info.
void applyColorCandidates(const InterpretedClipMetadata& interpreted, ClipMetadata& clip);
ClipMetadata merged(ClipMetadata clip, const InterpretedClipMetadata& interpreted);

// Whether a gamma names an HDR display curve (HLG, PQ / ST 2084) rather than a log encoding.
bool isHdrGamma(const std::string& gamma);

} // namespace kb::InterpretedMetadataApplier
