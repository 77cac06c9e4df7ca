// The JSON data report: identity, credits, totals, exported fields and per clip the text of each.
#pragma once

#include "Models/CameraReport.h"

#include <string>

namespace kb::JSONDataReportEncoder {

// Pretty-printed (two-space levels, " : "), keys ascending, dates ISO 8601 to the second with "Z",
// "/" escaped as "\/". Throws std::invalid_argument when a real is not finite.
std::string encode(const CameraReport& report);

} // namespace kb::JSONDataReportEncoder
