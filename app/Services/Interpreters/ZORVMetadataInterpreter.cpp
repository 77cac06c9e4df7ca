// ZORV interpretation: words found anywhere in the path and metadata decide model, format,
// curve and gamut.
#include "Services/Interpreters/ZORVMetadataInterpreter.h"

#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

#include <array>
#include <utility>

namespace kb {

namespace {
using T = MetadataSemanticType;
constexpr auto kSource = MetadataSource::zorvMetadata;
// Shared by all rows of extractCandidates().
constexpr std::int64_t kPriority = 700;

// Scanned from top to bottom, and the first key found wins, so a longer name must stand before one
// it contains: with "corven nuro" first, "corven nuro kw" would lose its suffix. Keys must be
// lower case because the searched text is. Keep the array size equal to the number of rows, as
// missing rows would become empty keys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kModels{{
    {"corven 47", "CORVEN 47"},
    {"corven47", "CORVEN 47"},
    {"corven nuro kw", "CORVEN Nuro KW"},
    {"nuro kw", "CORVEN Nuro KW"},
    {"corven nuro", "CORVEN Nuro"},
    {"corven kw", "CORVEN KW"},
    {"corven qvd", "CORVEN QVD"},
    {"corven cendra", "CORVEN Cendra"},
    {"talora", "TALORA"},
}};

std::string pathText(const NormalizedMetadata& m, const std::string& filePath) {
    return interp::lowerJoined({filePath}, m);
}

// Compares against the exact spelling zorvGamma() returns. "Kurv3" and "Kurv" share the general
// name.
std::string colorScienceFor(const std::string& gamma) {
    return gamma == "Kurv4" ? "ZORV VERIDIA / Kurv4" : "ZORV Kurv";
}

// Removes the directory and the last extension: "/a/B001.take.cvr" gives "B001.take". A dot in
// first position is no extension, so ".cvr" stays whole. Only forward slashes separate
// directories.
std::string lastComponentStem(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}
} // namespace

// Covers more than pathText(): the detected make and model, the codec and formats already stored
// on the clip also count when canHandle() looks for ZORV words.
std::string ZORVMetadataInterpreter::zorvMetadataText(const MetadataContext& c) {
    return interp::lowerJoined({c.filePath, c.detectedMake, c.detectedModel, c.codec,
                                c.existingClip.raw.format, c.existingClip.recording.videoFormat},
                               c.normalizedMetadata);
}

// Either RAW extension is sufficient by itself. Other files need one of the words, which include
// the curve names in a spelling with a space.
bool ZORVMetadataInterpreter::canHandle(const MetadataContext& context) const {
    auto ext = MetadataContext::extensionOf(context.filePath);
    if (ext == "cvr" || ext == "cvx")
        return true;
    return metatext::containsAny(zorvMetadataText(context), {"zorv", "corven", "talora", "zorvraw", "kurv3",
                                                             "kurv4", "kur v3", "kur v4"});
}

// A model named in the metadata is preferred. The bare maker name "ZORV" says nothing about the
// model, so it falls through to the word search: with an Application Name of "ZORV" and "talora"
// in the path, the result is "TALORA".
std::optional<std::string> ZORVMetadataInterpreter::zorvCameraModel(const NormalizedMetadata& m,
                                                                    const std::string& filePath) {
    if (auto v = m.value({"Application Name", "Product Name", "Model", "Device Model Name"})) {
        auto t = metatext::trim(*v);
        if (!t.empty() && !metatext::equalsIgnoringCase(t, "ZORV"))
            return t;
    }
    auto text = pathText(m, filePath);
    for (const auto& [key, model] : kModels)
        if (metatext::contains(text, key))
            return std::string(model);
    return std::nullopt;
}

// Expects lower-case text. Narrow names are tested before the general ones they contain: "prores
// 422 hq" also contains "422", so testing that first would report plain 422. The same holds for
// "4444 xq" and "4444".
std::string ZORVMetadataInterpreter::zorvProResFormat(const std::string& t) {
    using metatext::containsAny;
    if (containsAny(t, {"4444 xq", "ap4x"}))
        return "ZORV ProRes 4444 XQ";
    if (containsAny(t, {"4444", "ap4h"}))
        return "ZORV ProRes 4444";
    if (containsAny(t, {"422 hq", "apch"}))
        return "ZORV ProRes 422 HQ";
    if (containsAny(t, {"422 lt", "apcs"}))
        return "ZORV ProRes 422 LT";
    if (containsAny(t, {"422 proxy", "apco"}))
        return "ZORV ProRes 422 Proxy";
    if (containsAny(t, {"422", "apcn"}))
        return "ZORV ProRes 422";
    return "ZORV ProRes";
}

// The order of the tests is the precedence, running from specific evidence to vague. Some text is
// always returned, with "ZORV metadata" as the last resort.
std::string ZORVMetadataInterpreter::zorvRawFormat(const NormalizedMetadata& m, const std::string& filePath,
                                                   const std::optional<std::string>& codec) {
    const auto ext = MetadataContext::extensionOf(filePath);
    const auto formatText = interp::lowerJoined({filePath, codec}, m);
    if (ext == "cvx")
        return "ZORVRAW HDE";
    // Stands before the cvr test so that a .cvr file whose text mentions "zorvraw hde" is reported
    // as HDE and not as plain ZORVRAW.
    if (metatext::containsAny(formatText, {"zorvraw hde", "zorv hde"}))
        return "ZORVRAW HDE";
    if (ext == "cvr")
        return "ZORVRAW";
    // The container outranks words here: an .mxf file that mentions "zorvraw" without HDE is still
    // "ZORV MXF".
    if (ext == "mxf")
        return "ZORV MXF";
    auto fileType = m.value({"File Type"});
    if ((fileType && metatext::containsIgnoringCase(*fileType, "CVR")) ||
        metatext::contains(formatText, "zorvraw"))
        return "ZORVRAW";
    // "ap4" covers both "ap4h" and "ap4x"; zorvProResFormat() then tells them apart.
    if (ext == "mov" && metatext::containsAny(formatText, {"prores", "ap4", "apch", "apcn", "apcs", "apco"}))
        return zorvProResFormat(formatText);
    if (m.value({"Video Coding Scheme ID"}))
        return "ZORV MXF";
    return "ZORV metadata";
}

// Kurv4 is tested first, and the model name CORVEN 47 counts as evidence for it, even if "kurv3"
// also occurs in the text. Without any version the result is the unversioned "Kurv".
std::string ZORVMetadataInterpreter::zorvGamma(const NormalizedMetadata& m, const std::string& filePath) {
    auto t = pathText(m, filePath);
    if (metatext::containsAny(t, {"kurv4", "kur v4", "corven 47", "corven47"}))
        return "Kurv4";
    if (metatext::containsAny(t, {"kurv3", "kur v3"}))
        return "Kurv3";
    return "Kurv";
}

// Decided separately from the curve, with the same precedence for version 4 and for CORVEN 47. A
// text with "kurv4" and "gmx3" therefore gives Kurv4 with ZORV Wide Gamut 3.
std::string ZORVMetadataInterpreter::zorvGamut(const NormalizedMetadata& m, const std::string& filePath) {
    auto t = pathText(m, filePath);
    if (metatext::containsAny(t, {"gmx4", "wide gamut 4", "corven 47", "corven47"}))
        return "ZORV Wide Gamut 4";
    if (metatext::containsAny(t, {"gmx3", "wide gamut 3"}))
        return "ZORV Wide Gamut 3";
    return "ZORV Wide Gamut";
}

std::optional<ClipTimecode> ZORVMetadataInterpreter::zorvTimecode(const NormalizedMetadata& m) {
    auto found = m.value({"Timecode", "Start Timecode"});
    if (!found)
        return std::nullopt;
    ClipTimecode tc;
    tc.fps = interp::frameRate(m.value({"Rounded Timecode Timebase", "Edit Rate", "Sample Rate"}));
    // Counts the non-empty parts between colons to recognise a time without frames. "01:02:03" has
    // three and becomes "01:02:03:00"; "01:02:03:04" has four and is left alone.
    int pieces = 0;
    std::size_t i = 0;
    // Running up to and including size() lets the last part be counted. After a trailing colon the
    // final pass sees an empty part, adds nothing and ends the loop.
    while (i <= found->size()) {
        auto j = found->find(':', i);
        if (j == std::string::npos)
            j = found->size();
        if (j > i)
            ++pieces;
        i = j + 1;
    }
    tc.startTimecode = pieces == 3 ? *found + ":00" : *found;
    // A running time past a day ("24:01:26", as ExifTool prints an MXF start timecode) is no
    // time of day.
    if (!interp::isTimecodeText(*tc.startTimecode))
        return std::nullopt;
    // Without this key isDropFrame keeps its default.
    if (auto drop = m.value({"Drop Frame"}))
        tc.isDropFrame = metatext::containsIgnoringCase(*drop, "true");
    tc.source = kSource;
    // Keeps the text as it was found, before any ":00" was added.
    tc.rawFields["StartTimecode"] = *found;
    tc.confidence = MetadataConfidence::high;
    return tc;
}

std::vector<MetadataCandidate>
ZORVMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    const auto& path = context.filePath;
    std::vector<MetadataCandidate> out;
    auto row = [&](T type, const char* rawKey, const std::optional<std::string>& v, MetadataConfidence conf) {
        interp::appendIfUsable(out, type, rawKey, v, kSource, conf, kPriority);
    };
    // Computed once because the colour science row is derived from it, which keeps the two rows
    // consistent.
    const auto gamma = zorvGamma(m, path);
    row(T::cameraManufacturer, "Application Supplier Name", "ZORV", MetadataConfidence::exact);
    // As in the other rows, the key is a fixed label and doesn't tell which lookup or word search
    // supplied the value.
    row(T::cameraModel, "Application Name", zorvCameraModel(m, path), MetadataConfidence::exact);
    row(T::rawFormat, "File Type", zorvRawFormat(m, path, context.codec), MetadataConfidence::high);
    row(T::gamma, "ZORV gamma inference", gamma, MetadataConfidence::high);
    row(T::gamut, "ZORV gamut inference", zorvGamut(m, path), MetadataConfidence::high);
    row(T::colorScience, "ZORV color science inference", colorScienceFor(gamma), MetadataConfidence::high);
    row(T::formatFPS, "Edit Rate", m.value({"Edit Rate", "Sample Rate"}), MetadataConfidence::high);
    row(T::clipName, "SourceFile", lastComponentStem(path), MetadataConfidence::medium);
    return out;
}

InterpretedClipMetadata ZORVMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& candidates,
                                                           const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    auto base = GenericMetadataInterpreter::baseResult(context);
    interp::setCamera(base, "ZORV", zorvCameraModel(m, context.filePath));
    // Here the generic frame rate has precedence, and ZORV's keys only fill a gap.
    if (!base.recording.formatFPS)
        base.recording.formatFPS = m.value({"Edit Rate", "Sample Rate"});
    // Replaces any generic format. The same helpers and inputs as in extractCandidates() are used,
    // so result and candidates agree.
    base.raw.format = zorvRawFormat(m, context.filePath, context.codec);
    base.raw.colorScience = colorScienceFor(zorvGamma(m, context.filePath));
    interp::addCandidates(base, candidates, kSource);
    // Inserted at the front, ahead of the generic timecodes; a clip whose timecode was rejected
    // keeps the generic list unchanged.
    if (auto tc = zorvTimecode(m))
        base.timecodeCandidates.insert(base.timecodeCandidates.begin(), *tc);
    return base;
}

} // namespace kb
