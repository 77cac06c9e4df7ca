// The shared write rules of the enrichment sources.
#include "Services/Pipeline/MetadataPipelineRules.h"

#include <algorithm>

namespace kb::MetadataPipelineRules {

namespace {

// Settles whether a newly read timecode may replace the one a clip has, and notes which sources
// fed its color info. shouldReplaceTimecode weighs completeness first, as counted by
// timecodeParts, and only then the standing of the two sources from timecodeSourceRank.
// appendSource is independent of both and changes the caller's object.
std::size_t timecodeParts(const std::string& text) {
    std::size_t parts = 0;
    std::size_t start = 0;
    // Splitting drops empty pieces, as "01::00" has three parts.
    while (start <= text.size()) {
        // "01:02:03;04" yields four parts; what a part contains is not checked.
        const auto end = text.find_first_of(":;", start);
        const auto stop = end == std::string::npos ? text.size() : end;
        if (stop > start)
            ++parts;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

} // namespace

// Only the order of the ranks matters. Sources not listed share the lowest one with heuristic.
int timecodeSourceRank(MetadataSource source) {
    // The makers' RAW decoders rank above every tool, below only the user's own value.
    if (isRawSdkSource(source))
        return 5;
    switch (source) {
    case MetadataSource::heuristic:
        return -1;
    case MetadataSource::sidecar:
    case MetadataSource::cameraHeuristic:
        return 0;
    case MetadataSource::avFoundation:
        return 1;
    case MetadataSource::ffprobe:
        return 2;
    case MetadataSource::exifTool:
    case MetadataSource::sonyRTMD:
    case MetadataSource::canonMetadata:
    case MetadataSource::panasonicMetadata:
    case MetadataSource::nikonMetadata:
    case MetadataSource::fujifilmMetadata:
    case MetadataSource::djiMetadata:
    case MetadataSource::goproMetadata:
        return 3;
    case MetadataSource::mediaInfo:
        return 4;
    case MetadataSource::userOverride:
        return 6;
    default:
        return -1;
    }
}

bool shouldReplaceTimecode(const std::optional<ClipTimecode>& current,
                           const std::optional<std::string>& currentText, const std::string& newText,
                           MetadataSource newSource) {
    const std::optional<std::string> existing =
        current && current->startTimecode ? current->startTimecode : currentText;
    if (!existing || existing->empty())
        return true;
    const std::size_t newParts = timecodeParts(newText);
    const std::size_t currentParts = timecodeParts(*existing);
    // Completeness beats rank: a heuristic "01:00:00:00" replaces even a user's "01:00:00".
    if (newParts >= 4 && currentParts <= 3)
        return true;
    if (currentParts >= 4 && newParts <= 3)
        return false;
    // Text without a record names no source to compare, so the existing value stays.
    if (!current)
        return false;
    // Strictly lower, so between equal ranks the value that came first is kept.
    return timecodeSourceRank(current->source) < timecodeSourceRank(newSource);
}

void appendSource(MetadataSource source, ClipColorInfo& colorInfo) {
    const std::string name(displayName(source));
    // Compared by display name, so adding a source again changes nothing and the list keeps the
    // order of first use.
    if (std::find(colorInfo.detectionSources.begin(), colorInfo.detectionSources.end(), name) ==
        colorInfo.detectionSources.end())
        colorInfo.detectionSources.push_back(name);
}

} // namespace kb::MetadataPipelineRules
