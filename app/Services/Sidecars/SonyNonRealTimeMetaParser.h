// Sony's NonRealTimeMeta XML beside a clip, turned into "SonyXML." candidates.
#pragma once

#include "Models/MetadataPipelineModels.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kb::SonyNonRealTimeMetaParser {

// Empty unless the bytes are a well-formed document with a NonRealTimeMeta element.
std::vector<MetadataCandidate> candidates(const QByteArray& bytes);

std::optional<std::string> rawFormat(const std::optional<std::string>& videoCodec);
// Exactly eight digits as four ":"-joined pairs; anything else gives nothing.
std::optional<std::string> sonyTimecode(const std::optional<std::string>& text);
std::optional<std::string> normalizedGamma(const std::string& gamma);
std::optional<std::string> normalizedGamut(const std::string& gamut);

using Normalizer = std::function<std::optional<std::string>(const std::string&)>;
// One candidate for the named item when its trimmed text is not empty.
void appendItem(MetadataSemanticType type, const std::string& name,
                const std::map<std::string, std::string>& items, std::vector<MetadataCandidate>& out,
                const Normalizer& normalized = {});

} // namespace kb::SonyNonRealTimeMetaParser
