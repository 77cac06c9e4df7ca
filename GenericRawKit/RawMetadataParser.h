// Flattens the JSON that ExifTool, ffprobe, MediaInfo and r3d-bridge print into one map from
// normalised dotted key to text, and finds values in it under alias names.
#pragma once

#include "GenericRawKit/TextDecoding.h" // nilIfBlank, which the kits use with value()

#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kb {

// Normalised key (lower case, letters and digits only) -> value text.
using RawMetadataFields = std::map<std::string, std::string>;

// The text is not JSON, its top level is a scalar, or it nests deeper than ToolJson::kMaxDepth.
class RawMetadataParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace RawMetadataParser {

// Parses `json` and flattens every record (the objects of a top-level array, or the top-level
// object) into one map; later records overwrite earlier ones. Throws RawMetadataParseError.
RawMetadataFields normalizedJSONFields(std::string_view json);

// Adds the leaves of `object` under `prefix` ("a.b" paths, normalised when stored). Arrays are not
// descended: their elements' texts are joined with ", ". Throws RawMetadataParseError for a tree
// deeper than ToolJson::kMaxDepth.
void flatten(const nlohmann::ordered_json& object, const std::optional<std::string>& prefix,
             RawMetadataFields& into);

// The first non-empty value under any alias: exact keys first (a key behind an ExifTool document
// group such as "Main:" counts as exact), then keys containing an alias (among those with a value,
// the shortest such key, then the first in text order).
std::optional<std::string> value(const RawMetadataFields& fields,
                                 const std::vector<std::string_view>& aliases);
inline std::optional<std::string> value(const RawMetadataFields& fields,
                                        std::initializer_list<std::string_view> aliases) {
    return value(fields, std::vector<std::string_view>(aliases));
}

// Lower-case, then keep only Unicode letters and numbers.
std::string normalize(std::string_view key);

// The text of a JSON leaf as stored in the map: strings unchanged, numbers in decimal, true, false
// and null as those words, objects and arrays as compact JSON. Throws RawMetadataParseError for a
// tree deeper than ToolJson::kMaxDepth.
std::string leafText(const nlohmann::ordered_json& value);

} // namespace RawMetadataParser
} // namespace kb
