// A clip's metadata as CSV text for spreadsheet users: a header line of column names and one line
// per frame, each holding the frame's values followed by the clip's static values. The text is
// built from the simple JSON form: every object is flattened into JSON Pointer paths (the column
// names) and leaf values (the cells, each written as its compact JSON text).
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Span.h"

#include <string>

#include <nlohmann/json.hpp>

namespace QorLib {

class CsvMetadataConverter {
public:
    // Frame columns first, then the static columns repeated on every line.
    static std::string toCsv(const StaticMetadata& metadata, span<const DynamicMetadata> frames);
    // One data line.
    static std::string toCsv(const StaticMetadata& metadata);
    // One line per frame, no static columns.
    static std::string toCsv(span<const DynamicMetadata> frames);
};

// The CSV text of the static metadata (null for none) and the frames (possibly none). With neither,
// the text is an empty header line and one empty data line.
std::string createCsvString(const StaticMetadata* metadata, span<const DynamicMetadata> frames);

// Drops from the simple JSON of the static metadata what has no place in a spreadsheet: the
// document header, the MXF generic data and the sets' base64 binary members.
void removeUnwantedStaticMetadata(nlohmann::json& metadata);

} // namespace QorLib
