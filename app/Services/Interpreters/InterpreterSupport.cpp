// Helpers shared by the metadata interpreters.
#include "Services/Interpreters/InterpreterSupport.h"

#include "Services/Tools/MetadataText.h"

namespace kb::interp {

// Builds, filters and collects metadata candidates and reads the short texts they are made from. A
// candidate built here starts with the same text as value, normalized value and raw value, and
// appendIfUsable keeps absent or blank texts from becoming candidates at all. addCandidates puts
// gamma and gamut entries into their own lists as well as the full one, so a result holds those
// twice. The text readers answer with an empty optional or false when the input does not fit.
MetadataCandidate candidate(MetadataSemanticType type, std::optional<std::string> rawKey,
                            const std::string& value, MetadataSource source, MetadataConfidence confidence,
                            std::int64_t priority, std::vector<std::string> warnings) {
    return MetadataCandidate::make({.semanticType = type,
                                    .rawKey = std::move(rawKey),
                                    .value = value,
                                    .normalizedValue = value,
                                    .rawValue = value,
                                    .source = source,
                                    .confidence = confidence,
                                    .priority = priority,
                                    .warnings = std::move(warnings)});
}

void appendIfUsable(std::vector<MetadataCandidate>& list, MetadataSemanticType type,
                    const std::string& rawKey, const std::optional<std::string>& value, MetadataSource source,
                    MetadataConfidence confidence, std::int64_t priority) {
    // The blank test only decides whether to append; the text itself is passed on untrimmed.
    if (value && !metatext::isBlank(*value))
        list.push_back(candidate(type, rawKey, *value, source, confidence, priority));
}

std::vector<MetadataCandidate> ofType(const std::vector<MetadataCandidate>& list, MetadataSemanticType type) {
    std::vector<MetadataCandidate> out;
    for (const auto& c : list)
        if (c.semanticType == type)
            out.push_back(c);
    return out;
}

bool hasType(const std::vector<MetadataCandidate>& list, MetadataSemanticType type) {
    for (const auto& c : list)
        if (c.semanticType == type)
            return true;
    return false;
}

void append(std::vector<MetadataCandidate>& to, const std::vector<MetadataCandidate>& from) {
    // The two must be different vectors, since inserting a vector's own range into itself is
    // undefined.
    to.insert(to.end(), from.begin(), from.end());
}

void appendColorCandidates(InterpretedClipMetadata& result,
                           const std::vector<MetadataCandidate>& candidates) {
    append(result.gammaCandidates, ofType(candidates, MetadataSemanticType::gamma));
    append(result.gamutCandidates, ofType(candidates, MetadataSemanticType::gamut));
}

void addCandidates(InterpretedClipMetadata& result, const std::vector<MetadataCandidate>& candidates,
                   MetadataSource source) {
    appendColorCandidates(result, candidates);
    append(result.candidates, candidates);
    result.sources.push_back(source);
}

void setCamera(InterpretedClipMetadata& result, const char* manufacturer,
               const std::optional<std::string>& brandModel) {
    // The maker is replaced even if the generic pass had found one, whereas its model survives
    // when the brand found none. With no model from either side, both model fields end up empty.
    result.camera.manufacturer = manufacturer;
    auto model = orElse(brandModel, result.camera.model);
    result.camera.model = model;
    result.camera.deviceModelName = model;
}

std::optional<std::string>
firstCameraIn(const std::string& text, std::span<const std::pair<std::string_view, std::string_view>> table) {
    // Row order decides, so a longer search text must stand before a shorter one it contains: with
    // "x1" ahead of "x10", a text holding "x10" would return the model for "x1".
    for (const auto& [key, model] : table)
        if (metatext::contains(text, key))
            return std::string(model);
    return std::nullopt;
}

std::string lowerJoined(const std::vector<std::optional<std::string>>& items,
                        const NormalizedMetadata& store) {
    std::string out;
    // A flag rather than a test for empty output, so that an empty first item still gets its
    // separator: "" and "a" give " a". The blanks matter to callers that search for words such as
    // " log ".
    bool first = true;
    auto add = [&](const std::string& s) {
        if (!first)
            out += ' ';
        out += s;
        first = false;
    };
    for (const auto& item : items)
        if (item)
            add(*item);
    for (const auto& [k, v] : store.fields())
        add(v);
    return metatext::lower(out);
}

std::optional<double> frameRate(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    auto l = metatext::lower(*text);
    // Every "p" goes, not just a trailing one: "23.976p" leaves "23.976", while "50 fps" leaves
    // "50 fs", which is no number.
    std::string rest;
    for (char c : l)
        if (c != 'p')
            rest += c;
    return metatext::parseDouble(rest);
}

bool isTimecodeText(std::string_view text) {
    // Hours, minutes, seconds and frames; ExifTool prints an MXF start timecode converted to
    // hours:minutes:seconds of running time ("24:01:26" for 23:59:59:23), which is no timecode.
    static constexpr int kLimits[4] = {24, 60, 60, 1000};
    std::size_t field = 0, start = 0;
    // Runs one step past the end so that the last field is closed as if a separator followed. The
    // size test comes first, because a string_view must not be read at its end.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ':' && text[i] != ';')
            continue;
        // Two digits a field; frames may take three (rates above 99).
        const std::string_view digits = text.substr(start, i - start);
        // The field count is tested first, which rejects a fifth field before kLimits would be
        // read out of range. The length limit also keeps the number at 999 or less, so it cannot
        // overflow. Empty text fails here, as its first field has no digits.
        if (field == 4 || digits.size() < 2 || digits.size() > (field == 3 ? 3u : 2u))
            return false;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        // The limits are exclusive: "23:59:59:23" passes and "24:00:00:00" fails on its first
        // field.
        if (value >= kLimits[field++])
            return false;
        start = i + 1;
    }
    // Too few fields end here: "10:20:30" closes only three.
    return field == 4;
}

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    auto t = metatext::trim(*value);
    if (t.empty())
        return std::nullopt;
    return t;
}

} // namespace kb::interp
