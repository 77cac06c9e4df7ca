// IMF and DCP package XML (composition playlist, packing list): title, reel, rate and first asset.
#pragma once

#include "Models/MetadataPipelineModels.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace kb::IMFAndDCPXMLParser {

// Empty unless the bytes are well-formed package XML.
std::vector<MetadataCandidate> candidates(const QByteArray& bytes);
// "24000 1001" and "30000/1001" become clean frame rates ("23.98", "29.97"); anything else stays.
std::string normalizedEditRate(const std::string& editRate);

} // namespace kb::IMFAndDCPXMLParser
