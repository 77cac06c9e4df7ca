// Lookups in the flat metadata store. The second pass matches key endings only: a plain
// containment test let short keys such as "EI" hit unrelated fields ("mainimageheight").
#include "Services/NormalizedMetadata.h"

#include "Services/MetadataText.h"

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
    for (const auto& k : normalized) {
        auto it = index_.find(k);
        if (it != index_.end() && !fields_[it->second].second.empty())
            return fields_[it->second].second;
    }
    for (const auto& k : normalized) {
        if (k.empty())
            continue;
        for (const auto& [key, v] : fields_) {
            if (metatext::endsWith(key, k)) {
                if (!v.empty())
                    return v;
                break;
            }
        }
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
