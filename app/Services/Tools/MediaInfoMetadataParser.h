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
// write of the same key replaces the value in place). Not for use from several threads at once:
// the first suffix lookup builds its index.
class FieldTable {
public:
    void set(std::string key, std::string value);
    const std::string* find(std::string_view key) const;
    // The first entry whose key ends with `suffix`, or nothing; without a scan of the table.
    const std::pair<std::string, std::string>* firstEndingWith(std::string_view suffix) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    // Room for `count` keys without growing.
    void reserve(std::size_t count);
    // The entries, moved out; the table is left empty.
    std::vector<std::pair<std::string, std::string>> takeEntries();

private:
    std::size_t placeOf(std::string_view key, std::size_t hash) const; // kNone when absent
    void rehash(std::size_t size); // a power of two above twice the entries
    void indexTails() const;

    static constexpr std::size_t kNone = std::size_t(-1);
    std::vector<std::pair<std::string, std::string>> entries_;
    // Open addressing over the entries: place + 1 per slot (0 free), and each entry's key hash.
    std::vector<std::uint32_t> slots_;
    std::vector<std::size_t> hashes_;
    // Suffix index, made on the first suffix lookup after a key was added: the first place of each
    // ending of 1 to 3 characters, and (last four characters, place) pairs in order.
    mutable std::size_t tailsIndexed_ = 0;
    mutable std::unordered_map<std::uint32_t, std::uint32_t> shortTails_;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> longTails_;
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
