// JSON flattening and alias lookup for tool output.
#include "GenericRawKit/RawMetadataParser.h"

#include "GenericRawKit/ExifToolGroups.h"
#include "GenericRawKit/ToolJson.h"

#include <QChar>
#include <QList>
#include <QString>

namespace kb::RawMetadataParser {

std::string normalize(std::string_view key) {
    bool ascii = true;
    for (char c : key)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    std::string out;
    out.reserve(key.size());
    if (ascii) {
        for (char c : key) {
            if (c >= 'A' && c <= 'Z')
                out.push_back(static_cast<char>(c - 'A' + 'a'));
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                out.push_back(c);
        }
        return out;
    }
    const QString lowered = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toLower();
    QString kept;
    const QList<uint> codePoints = lowered.toUcs4();
    for (uint cp : codePoints)
        if (QChar::isLetterOrNumber(static_cast<char32_t>(cp))) {
            const char32_t c = cp;
            kept.append(QString::fromUcs4(&c, 1));
        }
    return kept.toStdString();
}

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void refuseDepth() {
    throw RawMetadataParseError("JSON nests deeper than " + std::to_string(ToolJson::kMaxDepth) + " levels");
}

// Callers may hand in trees they parsed themselves; dump() recurses, so their depth is checked
// here without recursion.
void checkDepth(const Json& value) {
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured())
            continue;
        if (depth > ToolJson::kMaxDepth)
            refuseDepth();
        for (const auto& child : *v)
            pending.emplace_back(&child, depth + 1);
    }
}

void flattenAt(const Json& object, const std::optional<std::string>& prefix, RawMetadataFields& into,
               std::size_t depth) {
    if (!object.is_object())
        return;
    if (depth > ToolJson::kMaxDepth)
        refuseDepth();
    for (const auto& [name, value] : object.items()) {
        if (value.is_object()) {
            flattenAt(value, prefix ? *prefix + "." + name : name, into, depth + 1);
            continue;
        }
        // A top-level key is normalised as it stands, without a copy.
        std::string key = prefix ? normalize(*prefix + "." + name) : normalize(name);
        if (value.is_array()) {
            std::string joined;
            bool first = true;
            for (const auto& element : value) {
                if (!first)
                    joined += ", ";
                joined += leafText(element);
                first = false;
            }
            into[std::move(key)] = std::move(joined);
        } else {
            into[std::move(key)] = leafText(value);
        }
    }
}

} // namespace

std::string leafText(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
    case Json::value_t::array:
        checkDepth(value);
        [[fallthrough]];
    default:
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

void flatten(const Json& object, const std::optional<std::string>& prefix, RawMetadataFields& into) {
    flattenAt(object, prefix, into, 1);
}

RawMetadataFields normalizedJSONFields(std::string_view json) {
    nlohmann::ordered_json root;
    try {
        root = ToolJson::parse(json, ToolJson::Overflow::text);
    } catch (const ToolJsonError& e) {
        throw RawMetadataParseError(e.what());
    }
    if (!root.is_object() && !root.is_array())
        throw RawMetadataParseError("JSON text does not hold an object or an array at its top level");
    RawMetadataFields fields;
    if (root.is_object()) {
        flatten(root, std::nullopt, fields);
    } else if (!root.empty()) {
        for (const auto& element : root)
            if (!element.is_object())
                return fields;
        for (const auto& record : root)
            flatten(record, std::nullopt, fields);
    }
    return fields;
}

std::optional<std::string> value(const RawMetadataFields& fields,
                                 const std::vector<std::string_view>& aliases) {
    std::vector<std::string> keys;
    keys.reserve(aliases.size());
    for (auto alias : aliases)
        keys.push_back(normalize(alias));
    for (const auto& key : keys) {
        auto it = fields.find(key);
        if (it != fields.end() && !it->second.empty())
            return it->second;
        // ExifTool's -G3 output puts a document group before every tag ("Main:Model"); the tag
        // behind it is an exact match too, the main document's before an embedded one's.
        const std::string* embedded = nullptr;
        for (const auto& [k, v] : fields) {
            const auto parts = ExifToolGroups::split(k);
            if (parts.document.empty() || parts.tag != key || v.empty())
                continue;
            if (parts.document == "main")
                return v;
            if (!embedded)
                embedded = &v;
        }
        if (embedded)
            return *embedded;
    }
    for (const auto& key : keys) {
        // Among the keys that end with the alias and hold a value, the shortest (then the first by
        // text) is taken: it carries the least beside the wanted name. Empty fields are passed over.
        // Ending, not containing: "EI" must not find "mainimageheight".
        const std::pair<const std::string, std::string>* best = nullptr;
        for (const auto& entry : fields)
            if (!entry.second.empty() && entry.first.ends_with(key) &&
                (!best || entry.first.size() < best->first.size()))
                best = &entry;
        if (best)
            return best->second;
    }
    return std::nullopt;
}

} // namespace kb::RawMetadataParser
