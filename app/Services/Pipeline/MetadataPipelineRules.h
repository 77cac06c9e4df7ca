// Small rules every enrichment source follows when it writes into a clip record: when a new start
// timecode replaces the clip's, and how a source joins the colour description's sources.
#pragma once

#include "Models/ClipModels.h"
#include "Models/MetadataPipelineModels.h"

#include <optional>
#include <string>

namespace kb::MetadataPipelineRules {

// The timecode rank of a source, -1 (heuristic) to 6 (user override). MediaInfo ranks above ffprobe
// and ExifTool, and a sidecar below every tool; this is not the candidate priority.
int timecodeSourceRank(MetadataSource source);

// A complete timecode (four parts) replaces an incomplete or missing one and is never replaced by
// an incomplete one; otherwise only a record of a lower-ranked source is replaced.
bool shouldReplaceTimecode(const std::optional<ClipTimecode>& current,
                           const std::optional<std::string>& currentText, const std::string& newText,
                           MetadataSource newSource);

// Adds the source's display name to the colour description's detection sources once.
void appendSource(MetadataSource source, ClipColorInfo& colorInfo);

} // namespace kb::MetadataPipelineRules
