// Reads MediaInfo's JSON report into camera, format, timecode, colour and exposure facts
// of Sony and ZORV MXF clips.
#pragma once

#include "GenericRawKit/KeyIndex.h"
#include "GenericRawKit/ToolJson.h"
#include "Services/Tools/SonyXOCNMediaInfoMetadata.h"

#include <cstdint>
#include <functional>
#include <map>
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

// Finds the first key, in a table's order, that ends with a suffix, without a scan of the table:
// the first place of each ending of 1 to 3 characters, and (last four characters, place) pairs
// ordered by those characters, then by place. Made on the first lookup after the table grew.
class TailIndex {
public:
    using KeyAt = std::function<std::string_view(std::size_t)>;
    static constexpr std::size_t npos = std::size_t(-1);
    // The first place below `count` whose key (`keyAt(place)`) ends with `suffix`, or npos.
    std::size_t first(std::string_view suffix, std::size_t count, const KeyAt& keyAt);

private:
    std::size_t indexed_ = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> shortTails_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> longTails_;
};

// What the lookups read: a flattened table, normalised key -> text, in the order the report gave
// the keys. Not for use from several threads at once: the first suffix lookup builds its index.
class FieldLookup {
public:
    virtual ~FieldLookup() = default;
    virtual const std::string* find(std::string_view key) const = 0;
    // The text of the first key ending with `suffix`, or nothing.
    virtual const std::string* firstTextEndingWith(std::string_view suffix) const = 0;
};

// A table of its own: a later write of the same key replaces the value in place.
class FieldTable : public FieldLookup {
public:
    void set(std::string key, std::string value) {
        const std::uint32_t hash = KeyIndex::hashOf(key);
        set(std::move(key), hash, std::move(value));
    }
    // `hash` is hashAhead(key): the caller hashes first and does other work while the key's slot loads.
    void set(std::string key, std::uint32_t hash, std::string value);
    std::uint32_t hashAhead(std::string_view key) const {
        const std::uint32_t hash = KeyIndex::hashOf(key);
        index_.prefetch(hash);
        return hash;
    }
    const std::string* find(std::string_view key) const override;
    // The first entry whose key ends with `suffix`, or nothing.
    const std::pair<std::string, std::string>* firstEndingWith(std::string_view suffix) const;
    const std::string* firstTextEndingWith(std::string_view suffix) const override {
        const auto* entry = firstEndingWith(suffix);
        return entry ? &entry->second : nullptr;
    }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    // Room for `count` keys without growing.
    void reserve(std::size_t count);

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    KeyIndex index_; // the places of the keys
    mutable TailIndex tails_;
};

// A table kept in a map the caller owns (the reader's raw fields), with the order of its keys beside
// it: a later write of the same key replaces the value and keeps the first place.
class MapFieldTable : public FieldLookup {
public:
    using Map = std::map<std::string, std::string>;
    explicit MapFieldTable(Map& fields) : fields_(fields) {}
    void set(std::string key, std::string value);
    const std::string* find(std::string_view key) const override;
    const std::string* firstTextEndingWith(std::string_view suffix) const override;
    // The entries in the order their keys came.
    const std::vector<const Map::value_type*>& entries() const { return order_; }
    void reserve(std::size_t count) { order_.reserve(count); }

private:
    Map& fields_;
    std::vector<const Map::value_type*> order_;
    mutable TailIndex tails_;
};

// Throws MediaInfoParseError.
SonyXOCNMediaInfoMetadata sonyXOCNMetadata(std::string_view json);

// Helpers, public for tests.
std::optional<std::string> value(const std::vector<const FieldLookup*>& tables,
                                 const std::vector<std::string_view>& aliases);
std::optional<std::int64_t> intValue(const std::optional<std::string>& text);
std::optional<double> doubleValue(const std::optional<std::string>& text);
std::optional<double> durationValue(const std::optional<std::string>& text);
std::optional<std::string> readableCodec(const std::optional<std::string>& format);

} // namespace MediaInfoMetadataParser
} // namespace kb
