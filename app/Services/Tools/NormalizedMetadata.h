// One clip's gathered tool output as a flat store of normalised key -> text, with
// lookups that tolerate how a tool spells a key.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kb {

class NormalizedMetadata {
public:
    using Entry = std::pair<std::string, std::string>;

    NormalizedMetadata() = default;
    // Keys are stored as given (callers normalise them); the store keeps insertion order,
    // and a repeated key replaces the earlier value in place.
    explicit NormalizedMetadata(std::vector<Entry> fields);
    NormalizedMetadata(std::initializer_list<Entry> fields)
        : NormalizedMetadata(std::vector<Entry>(fields)) {}
    explicit NormalizedMetadata(const std::map<std::string, std::string>& fields);

    const std::vector<Entry>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

    // First non-empty value: an exact key match of any key first (a key behind an ExifTool
    // document group such as "Main:" counts as exact, the main document before embedded ones),
    // then the first stored key with a non-empty value that ends with one of the keys (so "EI"
    // never finds "imageheight"). The device and maker fields of an ICC colour profile are never
    // returned: they name a profile, not the camera.
    std::optional<std::string> value(std::initializer_list<std::string_view> keys) const;
    std::optional<std::string> value(std::string_view key) const { return value({key}); }
    // Values of every entry whose key contains the normalised fragment, in store order.
    std::vector<std::string> values(std::string_view fragment) const;
    // Every value joined with one blank, in store order.
    std::string joinedValues() const;

    static std::string normalizeKey(std::string_view key);

    bool operator==(const NormalizedMetadata& o) const { return fields_ == o.fields_; }

private:
    void indexDocumentGroups();
    const std::string* exactValue(const std::string& key) const;

    std::vector<Entry> fields_;
    std::unordered_map<std::string, std::size_t> index_;
    // Tag without its document group -> entries, the main document's first.
    std::unordered_map<std::string, std::vector<std::size_t>> byTag_;
    std::vector<bool> profileField_; // per entry: a colour profile's device or maker field
};

} // namespace kb
