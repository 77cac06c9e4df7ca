// Lookups in the flat metadata store. The second pass matches key endings only: a plain
// containment test let short keys such as "EI" hit unrelated fields ("mainimageheight"). ExifTool's
// -G3 output puts a document group before every tag, so the exact pass also compares the tag
// behind that group; otherwise "Model" fell to the ending pass and found "mainlensmodel".
#include "Services/Tools/NormalizedMetadata.h"

#include "GenericRawKit/ExifToolGroups.h"
#include "Services/Tools/MetadataText.h"

#include <set>

namespace kb {

NormalizedMetadata::NormalizedMetadata(std::vector<Entry> fields) {
    for (auto& [k, v] : fields) {
        auto it = index_.find(k);
        if (it != index_.end()) {
            fields_[it->second].second = std::move(v);
            continue;
        }
        index_.emplace(k, fields_.size());
        fields_.emplace_back(std::move(k), std::move(v));
    }
    indexDocumentGroups();
}

void NormalizedMetadata::indexDocumentGroups() {
    namespace G = ExifToolGroups;
    std::set<std::string_view> documentsWithProfile;
    for (const auto& [k, v] : fields_) {
        auto parts = G::split(k);
        if (parts.tag == G::kProfileSignatureTag)
            documentsWithProfile.insert(parts.document);
    }
    profileField_.assign(fields_.size(), false);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        auto parts = G::split(fields_[i].first);
        if (G::isProfileDeviceTag(parts.tag) && documentsWithProfile.count(parts.document)) {
            profileField_[i] = true;
            continue;
        }
        if (parts.document.empty())
            continue;
        auto& entries = byTag_[std::string(parts.tag)];
        if (parts.document == "main")
            entries.insert(entries.begin(), i);
        else
            entries.push_back(i);
    }
}

const std::string* NormalizedMetadata::exactValue(const std::string& key) const {
    auto it = index_.find(key);
    if (it != index_.end() && !profileField_[it->second] && !fields_[it->second].second.empty())
        return &fields_[it->second].second;
    auto tagged = byTag_.find(key);
    if (tagged != byTag_.end())
        for (std::size_t i : tagged->second)
            if (!fields_[i].second.empty())
                return &fields_[i].second;
    return nullptr;
}

NormalizedMetadata::NormalizedMetadata(const std::map<std::string, std::string>& fields)
    : NormalizedMetadata(std::vector<Entry>(fields.begin(), fields.end())) {}

std::string NormalizedMetadata::normalizeKey(std::string_view key) {
    return metatext::normalizeKey(key);
}

std::optional<std::string> NormalizedMetadata::value(std::initializer_list<std::string_view> keys) const {
    std::vector<std::string> normalized;
    normalized.reserve(keys.size());
    for (auto k : keys)
        normalized.push_back(normalizeKey(k));
    for (const auto& k : normalized)
        if (const std::string* v = exactValue(k))
            return *v;
    for (const auto& k : normalized) {
        if (k.empty())
            continue;
        // An empty field (an unset DeviceModel, say) is passed over, not the end of the search.
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (!profileField_[i] && !fields_[i].second.empty() && metatext::endsWith(fields_[i].first, k))
                return fields_[i].second;
    }
    return std::nullopt;
}

std::vector<std::string> NormalizedMetadata::values(std::string_view fragment) const {
    auto f = normalizeKey(fragment);
    std::vector<std::string> out;
    for (const auto& [k, v] : fields_)
        if (k.find(f) != std::string::npos)
            out.push_back(v);
    return out;
}

std::string NormalizedMetadata::joinedValues() const {
    std::string out;
    bool first = true;
    for (const auto& [k, v] : fields_) {
        if (!first)
            out += ' ';
        out += v;
        first = false;
    }
    return out;
}

} // namespace kb
