// Kinefinity's plain-text slate: "Key: value" lines turned into clip candidates.
#pragma once

#include "Models/MetadataPipelineModels.h"

#include <map>
#include <string>
#include <vector>

namespace kb::KinefinitySlateParser {

// A slate names itself and holds a clip name and a camera model (any letter case).
bool canParse(const std::string& text);
// Key before the first colon with dots removed, value after it; "N/A" and empty values dropped,
// "#" lines skipped, a later key replaces an earlier one.
std::map<std::string, std::string> slateFields(const std::string& text);
// The manufacturer first, then one candidate per known key present.
std::vector<MetadataCandidate> candidates(const std::string& text);

} // namespace kb::KinefinitySlateParser
