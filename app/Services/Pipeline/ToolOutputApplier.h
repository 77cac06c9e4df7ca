// How a parsed sidecar, ffprobe's JSON and MediaInfo's JSON are written into a clip record: which
// fields they fill, which candidates they add for the colour resolver and which sources they record.
#pragma once

#include "Models/ClipModels.h"
#include "Models/MetadataPipelineModels.h"
#include "Services/Sidecars/SidecarMetadata.h"

#include <optional>
#include <string>
#include <vector>

namespace kb::ToolOutputApplier {

// A present field always wins over a sidecar value; a complete timecode replaces an incomplete one.
void apply(const SidecarMetadata& sidecar, ClipMetadata& clip);
// Text that does not decode leaves the clip as it was, but ffprobe is still recorded as a source.
void applyFFprobe(const std::string& json, ClipMetadata& clip);
// Unparsable text adds the warning "MediaInfo JSON could not be parsed." and changes nothing else.
void applyMediaInfo(const std::string& json, RawMetadataBundle& bundle, std::vector<std::string>& warnings,
                    ClipMetadata& clip);

// The codec text trimmed, or nothing when it says nothing ("unknown", "0x0000", "[0][0][0][0]").
std::optional<std::string> readableExistingCodec(const std::optional<std::string>& codec);
// "23.976p", "25 fps" and "25" read as numbers; anything else gives nothing.
std::optional<double> doubleFromSidecarFPS(const std::string& text);
// "180deg" becomes "180.0"; every other text is only trimmed.
std::string normalizedSidecarShutter(const std::string& text);
void appendMediaInfoCandidate(MetadataSemanticType type, const std::optional<std::string>& value,
                              const std::string& rawKey, std::vector<MetadataCandidate>& candidates);
// ["key": "value", ...] with quotes and backslashes escaped; "[:]" when empty.
std::string mapText(const std::map<std::string, std::string>& map);

} // namespace kb::ToolOutputApplier
