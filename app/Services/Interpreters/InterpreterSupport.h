// Small helpers the metadata interpreters share: building candidates, joining texts,
// picking candidates by type and reading frame-rate texts.
#pragma once

#include "Models/InterpretedClipMetadata.h"
#include "Models/MetadataCandidate.h"
#include "Models/MetadataConfidence.h"
#include "Models/MetadataSemanticType.h"
#include "Models/MetadataSource.h"
#include "Services/Interpreters/MetadataContext.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kb::interp {

MetadataCandidate candidate(MetadataSemanticType type, std::optional<std::string> rawKey,
                            const std::string& value, MetadataSource source, MetadataConfidence confidence,
                            std::int64_t priority, std::vector<std::string> warnings = {});

// Appends a candidate when `value` is present and not blank after trimming.
void appendIfUsable(std::vector<MetadataCandidate>& list, MetadataSemanticType type,
                    const std::string& rawKey, const std::optional<std::string>& value, MetadataSource source,
                    MetadataConfidence confidence, std::int64_t priority);

std::vector<MetadataCandidate> ofType(const std::vector<MetadataCandidate>& list, MetadataSemanticType type);
bool hasType(const std::vector<MetadataCandidate>& list, MetadataSemanticType type);
void append(std::vector<MetadataCandidate>& to, const std::vector<MetadataCandidate>& from);

// The gamma and gamut candidates among `candidates`, added to the result's own lists.
void appendColorCandidates(InterpretedClipMetadata& result, const std::vector<MetadataCandidate>& candidates);

// An interpreter's usual last step: its colour candidates to their lists, all of them to the
// full list, and itself to the sources.
void addCandidates(InterpretedClipMetadata& result, const std::vector<MetadataCandidate>& candidates,
                   MetadataSource source);

// Names the maker; the brand's own model, when it found one, replaces the generic model and
// both model fields then hold the same text.
void setCamera(InterpretedClipMetadata& result, const char* manufacturer,
               const std::optional<std::string>& brandModel);

// The display name of the first (search text, model) row whose search text occurs in `text`.
std::optional<std::string>
firstCameraIn(const std::string& text, std::span<const std::pair<std::string_view, std::string_view>> table);

// Present items, then every value of the store, joined with one blank and lower-cased.
std::string lowerJoined(const std::vector<std::optional<std::string>>& items,
                        const NormalizedMetadata& store);

// "25p" -> 25: lower-case, drop every "p", then the whole rest must be a number.
std::optional<double> frameRate(const std::optional<std::string>& text);

// "HH:MM:SS:FF" (";" allowed as any separator): four fields of two digits (frames may take
// three), hours below 24, minutes and seconds below 60. "00:00:00:0" is no timecode.
bool isTimecodeText(std::string_view text);

// Trimmed value when it is not empty.
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& value);

// The first present of two values.
inline std::optional<std::string> orElse(std::optional<std::string> a, const std::optional<std::string>& b) {
    return a ? a : b;
}

} // namespace kb::interp
