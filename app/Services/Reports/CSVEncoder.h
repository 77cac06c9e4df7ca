// The CSV report: one column per field visible for data reports, one row per clip.
#pragma once

#include "Models/ClipModels.h"
#include "Models/MetadataDisplaySettings.h"

#include <string>
#include <vector>

namespace kb::CSVEncoder {

// Header of CSV titles, then one row per clip; rows end with "\n". A cell with a comma, double quote,
// line feed or carriage return is quoted with its quotes doubled. A text cell that a spreadsheet
// would run as a formula (one beginning with = + - @, also behind blanks a spreadsheet may trim, or
// with a tab or a carriage return) is written as text: a ' in front, inside quotes. Numbers the
// report formats itself stay as they are.
std::string encode(const std::vector<ClipMetadata>& clips, const MetadataVisibilitySettings& visibility);

// The fields a data report exports, in catalogue order.
std::vector<MetadataDisplayField> dataReportFields(const MetadataVisibilitySettings& visibility);

} // namespace kb::CSVEncoder
