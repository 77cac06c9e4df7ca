// Reads MediaInfo's JSON report into camera, format, timecode, colour and exposure facts
// of Sony and ZORV MXF clips.
#pragma once

#include "Services/Tools/SonyXOCNMediaInfoMetadata.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kb {

// The text is not a JSON document whose top level is an object or an array, or it nests deeper
// than ToolJson::kMaxDepth.
class MediaInfoParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace MediaInfoMetadataParser {

// A flattened table: normalised key -> text, in the order the report gave them (a later
// write of the same key replaces the value in place).
class FieldTable {
public:
    void set(const std::string& key, const std::string& value);
    const std::string* find(const std::string& key) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> index_; // key -> place in entries_
};

// Throws MediaInfoParseError.
SonyXOCNMediaInfoMetadata sonyXOCNMetadata(std::string_view json);

// Helpers, public for tests.
std::optional<std::string> value(const std::vector<const FieldTable*>& tables,
                                 const std::vector<std::string_view>& aliases);
std::optional<std::int64_t> intValue(const std::optional<std::string>& text);
std::optional<double> doubleValue(const std::optional<std::string>& text);
std::optional<double> durationValue(const std::optional<std::string>& text);
std::optional<std::string> readableCodec(const std::optional<std::string>& format);

} // namespace MediaInfoMetadataParser
} // namespace kb
