// Camera mapping database: resource reading, the built-in table and containment matching.
#include "Services/Interpreters/MetadataMappingDatabase.h"

#include "GenericRawKit/RawCLIProvider.h"
#include "Services/Tools/MetadataText.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kb {

namespace {

using E = MetadataMappingDatabase::Entry;

// Brand names here must equal the text rawValue() gives for a CameraBrand, since candidates()
// looks the brand up exactly. Match keys are looser: both key and text are normalized first and
// the key only has to occur somewhere in the text. Keys may therefore overlap, as "s-log3" does
// with "s-log3-cine", and each key that matches adds its own candidates.
MetadataMappingDatabase::Table buildFallback() {
    // Takes both values first and then both confidences, in the order gamma, gamut. Confidences
    // stay as words here and are translated by confidence() at lookup. The members colorScience
    // and look are left unset in the built-in table.
    auto e = [](std::optional<std::string> gamma, std::optional<std::string> gamut,
                std::optional<std::string> gammaConf, std::optional<std::string> gamutConf) {
        E entry;
        entry.gamma = std::move(gamma);
        entry.gamut = std::move(gamut);
        entry.gammaConfidence = std::move(gammaConf);
        entry.gamutConfidence = std::move(gamutConf);
        return entry;
    };
    const std::nullopt_t _ = std::nullopt;
    MetadataMappingDatabase::Table t;
    // "mediumHigh" has no level of its own: confidence() lowers it to "mediumhigh" and returns
    // high.
    t["Sony"]["s-log3-cine"] = e("Sony S-Log3", "Sony S-Gamut3.Cine", "high", "mediumHigh");
    t["Sony"]["s-log3"] = e("Sony S-Log3", _, "high", _);
    t["Blackmagic Design"]["blackmagic film gen 5"] =
        e("Blackmagic Film Gen 5", "Blackmagic Design Wide Gamut Gen 5", "high", "high");
    t["Blackmagic Design"]["blackmagic film"] = e("Blackmagic Film", _, "high", _);
    t["ZORV"]["kurv"] = e("Kurv", _, "medium", _);
    t["ZORV"]["kurv3"] = e("Kurv3", "ZORV Wide Gamut 3", "high", "high");
    t["ZORV"]["kurv4"] = e("Kurv4", "ZORV Wide Gamut 4", "high", "high");
    // A key that names only a gamut leaves gamma unset, so it yields one candidate. The curve has
    // to come from another key found in the same text.
    t["ZORV"]["gmx3"] = e(_, "ZORV Wide Gamut 3", _, "high");
    t["ZORV"]["gmx4"] = e(_, "ZORV Wide Gamut 4", _, "high");
    t["RED"]["log3g10"] = e("Log3G10", _, "high", _);
    t["RED"]["redwidegamutrgb"] = e(_, "REDWideGamutRGB", _, "high");
    t["Canon"]["canon log 2"] = e("Canon Log 2", _, "high", _);
    t["Canon"]["cinema gamut"] = e(_, "Canon Cinema Gamut", _, "high");
    t["Panasonic"]["v-log"] = e("V-Log", "V-Gamut", "high", "high");
    t["Nikon"]["n-log"] = e("N-Log", _, "high", _);
    t["Nikon"]["n-gamut"] = e(_, "N-Gamut", _, "high");
    t["Fujifilm"]["f-log"] = e("F-Log", "F-Gamut", "high", "medium");
    t["Fujifilm"]["f-log2"] = e("F-Log2", "F-Gamut", "high", "medium");
    t["Fujifilm"]["f-gamut"] = e(_, "F-Gamut", _, "high");
    t["DJI"]["d-log"] = e("D-Log", "D-Gamut", "high", "medium");
    t["DJI"]["d-log m"] = e("D-Log M", "D-Gamut", "high", "medium");
    t["DJI"]["d-gamut"] = e(_, "D-Gamut", _, "high");
    t["GoPro"]["gp-log"] = e("GP-Log", _, "high", _);
    t["Apple"]["apple log"] = e("Apple Log", _, "high", _);
    return t;
}

// Reads one optional member of an entry that decode() has already checked to be an object. A
// missing member and an explicit null both mean unset, while any other non-string type throws,
// which rejects the whole resource and not just this entry.
std::optional<std::string> entryText(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error(std::string("mapping member ") + key + " is not a string");
    return it->get<std::string>();
}

// Opens in binary mode so that the parser gets the bytes unchanged. A file that can't be opened
// gives nullopt, but an empty file gives an empty string, which decode() then rejects as invalid
// JSON.
std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return ss.str();
}

} // namespace

// Unset members are left out instead of being written as null. decode() reads an absent member as
// unset, so an entry written this way comes back equal.
nlohmann::json MetadataMappingDatabase::Entry::toJson() const {
    // Starting from an explicit object makes an entry with nothing set come out as {} and not as
    // null, which decode() would refuse.
    nlohmann::json j = nlohmann::json::object();
    if (gamma)
        j["gamma"] = *gamma;
    if (gamut)
        j["gamut"] = *gamut;
    if (colorScience)
        j["colorScience"] = *colorScience;
    if (look)
        j["look"] = *look;
    if (gammaConfidence)
        j["gammaConfidence"] = *gammaConfidence;
    if (gamutConfidence)
        j["gamutConfidence"] = *gamutConfidence;
    return j;
}

// Only an absent table triggers loading. A table that is passed in but empty is kept as it is, and
// candidates() then finds nothing for any brand.
MetadataMappingDatabase::MetadataMappingDatabase(std::optional<Table> mappings)
    : mappings_(mappings ? std::move(*mappings) : loadMappings()) {}

// The table is built on the first call and shared afterwards. Callers get a reference to it, while
// loadMappings() returns a copy that its owner can hold independently.
const MetadataMappingDatabase::Table& MetadataMappingDatabase::fallbackMappings() {
    static const Table table = buildFallback();
    return table;
}

// An empty path stands for "no resources folder"; loadMappings() takes it as the signal to skip
// the file search.
std::filesystem::path MetadataMappingDatabase::defaultResourcesDirectory() {
    return RawCLIProvider::mainResourcesFolder().value_or(std::filesystem::path());
}

// Decoding is all or nothing: malformed JSON or one member of the wrong type throws, and no partly
// filled table escapes.
MetadataMappingDatabase::Table MetadataMappingDatabase::decode(const std::string& jsonText) {
    auto root = nlohmann::json::parse(jsonText);
    if (!root.is_object())
        throw std::runtime_error("mapping resource is not an object");
    Table table;
    for (auto b = root.begin(); b != root.end(); ++b) {
        if (!b.value().is_object())
            throw std::runtime_error("brand table is not an object");
        // Indexing creates the brand even when its object is empty, so such a brand is present in
        // the table but never matches.
        auto& brand = table[b.key()];
        for (auto k = b.value().begin(); k != b.value().end(); ++k) {
            const auto& j = k.value();
            if (!j.is_object())
                throw std::runtime_error("mapping entry is not an object");
            Entry entry;
            entry.gamma = entryText(j, "gamma");
            entry.gamut = entryText(j, "gamut");
            entry.colorScience = entryText(j, "colorScience");
            entry.look = entryText(j, "look");
            entry.gammaConfidence = entryText(j, "gammaConfidence");
            entry.gamutConfidence = entryText(j, "gamutConfidence");
            brand[k.key()] = entry;
        }
    }
    return table;
}

MetadataMappingDatabase::Table
MetadataMappingDatabase::loadMappings(const std::optional<std::filesystem::path>& resourcesDir) {
    // An explicitly given empty path is not replaced by the default directory. It skips the search
    // and leads straight to the built-in table.
    const auto root = resourcesDir ? *resourcesDir : defaultResourcesDirectory();
    if (!root.empty()) {
        for (const auto& candidate :
             {root / "Resources" / "CameraMetadataMappings.json", root / "CameraMetadataMappings.json"}) {
            // The error_code overload makes a missing or unreachable path count as "not a regular
            // file" instead of throwing out of the constructor.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(candidate, ec))
                continue;
            auto text = readWholeFile(candidate);
            if (!text)
                continue;
            try {
                // The first file that decodes is used alone and is not merged with the built-in
                // table. A resource holding only "Sony" therefore leaves the other brands without
                // entries. If decoding fails, the next location is tried.
                return decode(*text);
            } catch (const std::exception&) {
                continue;
            }
        }
    }
    return fallbackMappings();
}

// Keys and searched text both pass through here, so that the containment test compares them in the
// same form.
std::string MetadataMappingDatabase::normalize(std::string_view text) {
    return metatext::normalizeKey(text);
}

// Case is ignored. A missing word and an unrecognised one both give unknown, so a misspelt
// confidence in the resource lowers the ranking information but doesn't reject the entry.
MetadataConfidence MetadataMappingDatabase::confidence(const std::optional<std::string>& word) {
    if (!word)
        return MetadataConfidence::unknown;
    auto w = metatext::lower(*word);
    if (w == "exact")
        return MetadataConfidence::exact;
    if (w == "high" || w == "mediumhigh")
        return MetadataConfidence::high;
    if (w == "medium")
        return MetadataConfidence::medium;
    if (w == "low")
        return MetadataConfidence::low;
    return MetadataConfidence::unknown;
}

// Collects candidates from every matching key and doesn't stop at the longest one. Results follow
// the sorted order of the keys, and equal values from two keys are both kept. A brand without a
// table gives an empty list.
std::vector<MetadataCandidate>
MetadataMappingDatabase::candidates(CameraBrand brand, const std::string& text, MetadataSource source,
                                    const std::optional<std::string>& rawKey) const {
    std::vector<MetadataCandidate> out;
    const auto normalizedText = normalize(text);
    auto table = mappings_.find(std::string(rawValue(brand)));
    if (table == mappings_.end())
        return out;
    // The table's value serves as both value and normalizedValue, while rawValue keeps the entire
    // searched text and not just the part that matched.
    auto add = [&](MetadataSemanticType type, const std::string& value, MetadataConfidence conf) {
        out.push_back(MetadataCandidate::make({.semanticType = type,
                                               .rawKey = rawKey,
                                               .value = value,
                                               .normalizedValue = value,
                                               .rawValue = text,
                                               .source = source,
                                               .confidence = conf}));
    };
    for (const auto& [key, entry] : table->second) {
        // An empty string is found in any text, so a key that normalizes to nothing would match
        // every clip; it is skipped for that reason.
        auto k = normalize(key);
        if (k.empty() || normalizedText.find(k) == std::string::npos)
            continue;
        if (entry.gamma)
            add(MetadataSemanticType::gamma, *entry.gamma, confidence(entry.gammaConfidence));
        if (entry.gamut)
            add(MetadataSemanticType::gamut, *entry.gamut, confidence(entry.gamutConfidence));
        // The table has no confidence word for colour science or look, so both get a fixed medium.
        if (entry.colorScience)
            add(MetadataSemanticType::colorScience, *entry.colorScience, MetadataConfidence::medium);
        if (entry.look)
            add(MetadataSemanticType::look, *entry.look, MetadataConfidence::medium);
    }
    return out;
}

} // namespace kb
