// JSON flattening and alias lookup for tool output.
#include "GenericRawKit/RawMetadataParser.h"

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

std::string leafText(const nlohmann::ordered_json& value) {
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
        return value.get_ref<const std::string&>();
    case nlohmann::ordered_json::value_t::null:
        return "null";
    default:
        return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
}

void flatten(const nlohmann::ordered_json& object, const std::optional<std::string>& prefix,
             RawMetadataFields& into) {
    if (!object.is_object())
        return;
    for (const auto& [name, value] : object.items()) {
        const std::string path = prefix ? *prefix + "." + name : name;
        if (value.is_object()) {
            flatten(value, path, into);
        } else if (value.is_array()) {
            std::string joined;
            bool first = true;
            for (const auto& element : value) {
                if (!first)
                    joined += ", ";
                joined += leafText(element);
                first = false;
            }
            into[normalize(path)] = std::move(joined);
        } else {
            into[normalize(path)] = leafText(value);
        }
    }
}

RawMetadataFields normalizedJSONFields(std::string_view json) {
    nlohmann::ordered_json root;
    try {
        root = nlohmann::ordered_json::parse(json.begin(), json.end());
    } catch (const nlohmann::ordered_json::parse_error& e) {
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
    }
    for (const auto& key : keys) {
        // Among the keys that contain the alias, the shortest (then the first by text) is taken:
        // it carries the least beside the wanted name.
        const std::pair<const std::string, std::string>* best = nullptr;
        for (const auto& entry : fields)
            if (entry.first.find(key) != std::string::npos &&
                (!best || entry.first.size() < best->first.size()))
                best = &entry;
        if (best && !best->second.empty())
            return best->second;
    }
    return std::nullopt;
}

} // namespace kb::RawMetadataParser
