// Sony acquisition metadata (RTMD) interpretation.
#include "Services/Interpreters/SonyMetadataInterpreter.h"

#include "Services/Interpreters/GenericMetadataInterpreter.h"
#include "Services/Interpreters/InterpreterSupport.h"
#include "Services/Tools/MetadataText.h"

#include <QList>
#include <QString>

namespace kb {

namespace {
using T = MetadataSemanticType;
constexpr auto kSource = MetadataSource::sonyRTMD;
} // namespace

// Searches metadata values only, not the file path. If no Sony word occurs, an acquisition item
// named exactly "CaptureGammaEquation" is enough; an absent item compares unequal and gives false.
bool SonyMetadataInterpreter::canHandle(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    auto text = metatext::lower(m.joinedValues());
    if (metatext::containsAny(text, {"sony", "ilme-", "s-log"}))
        return true;
    return m.value({"Acquisition Record Group Item Name"}) ==
           std::optional<std::string>("CaptureGammaEquation");
}

// The loop only establishes that an item of this name is present; the value then comes from a
// separate lookup. The key test is by containment, so field keys with a prefix or suffix around
// the item name count too. The names are compared in normalized form, so spelling differences that
// normalizeKey() removes don't matter.
std::optional<std::string> SonyMetadataInterpreter::acquisitionValue(const std::string& name,
                                                                     const NormalizedMetadata& metadata) {
    const auto wanted = NormalizedMetadata::normalizeKey(name);
    for (const auto& [k, v] : metadata.fields())
        if (k.find("acquisitionrecordgroupitemname") != std::string::npos &&
            NormalizedMetadata::normalizeKey(v) == wanted)
            return metadata.value({"Acquisition Record Group Item Value"});
    return std::nullopt;
}

// The acquisition record takes precedence over the plain gamma keys. Both extractCandidates() and
// interpret() use this, so they agree on the text.
std::optional<std::string> SonyMetadataInterpreter::gammaText(const NormalizedMetadata& metadata) const {
    if (auto v = acquisitionValue("CaptureGammaEquation", metadata))
        return v;
    return metadata.value({"Capture Gamma Equation", "Gamma"});
}

// Separators are ignored and only digits count. "1:02:03:04" gives "1020304", is padded to
// "01020304" and becomes "01:02:03:04". With more than eight digits the leading ones are dropped.
std::optional<std::string> SonyMetadataInterpreter::ltcTimecode(const std::string& text) {
    std::string digits;
    // Walks whole code points, so a digit outside the basic plane isn't split in two. Digits of
    // other scripts are turned into ASCII, which makes the byte-based slicing below valid.
    for (char32_t c : QString::fromStdString(text).toUcs4())
        if (QChar::isDigit(c) && QChar::digitValue(c) >= 0)
            digits += char('0' + QChar::digitValue(c));
    // Must come before the padding, which would otherwise turn a text without digits into
    // "00:00:00:00".
    if (digits.empty())
        return std::nullopt;
    if (digits.size() < 8)
        digits.insert(0, 8 - digits.size(), '0');
    auto last = digits.substr(digits.size() - 8);
    return last.substr(0, 2) + ":" + last.substr(2, 2) + ":" + last.substr(4, 2) + ":" + last.substr(6, 2);
}

// Only the change value is required, and it must contain a digit. Frame rate, status and half step
// are optional and are kept as found in rawFields, beside the reformatted start timecode.
std::optional<ClipTimecode> SonyMetadataInterpreter::sonyLTCTimecode(const NormalizedMetadata& metadata) {
    auto v = metadata.value({"Ltc Change Table Ltc Change Value"});
    if (!v)
        return std::nullopt;
    auto start = ltcTimecode(*v);
    if (!start)
        return std::nullopt;
    ClipTimecode tc;
    auto fpsText = metadata.value({"Ltc Change Table Tc Fps"});
    if (fpsText)
        tc.rawFields["Ltc Change Table Tc Fps"] = *fpsText;
    tc.rawFields["Ltc Change Table Ltc Change Value"] = *v;
    if (auto s = metadata.value({"Ltc Change Table Ltc Change Status"}))
        tc.rawFields["Ltc Change Table Ltc Change Status"] = *s;
    if (auto h = metadata.value({"Ltc Change Table Half Step"}))
        tc.rawFields["Ltc Change Table Half Step"] = *h;
    tc.startTimecode = start;
    tc.fps = interp::frameRate(fpsText);
    tc.source = kSource;
    tc.confidence = MetadataConfidence::high;
    return tc;
}

std::vector<MetadataCandidate>
SonyMetadataInterpreter::extractCandidates(const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    // The joined metadata is searched first, then the gamma text alone under its own key. The same
    // table entry can thus appear twice, once without a raw key and once with
    // "CaptureGammaEquation".
    auto out = mappings_.candidates(CameraBrand::sony, m.joinedValues(), kSource);
    if (auto gamma = gammaText(m))
        interp::append(out, mappings_.candidates(CameraBrand::sony, *gamma, kSource, "CaptureGammaEquation"));
    auto row = [&](T type, const char* rawKey, const std::optional<std::string>& v) {
        interp::appendIfUsable(out, type, rawKey, v, kSource, MetadataConfidence::high, 600);
    };
    row(T::recordingMode, "Recording Mode Type", m.value({"Recording Mode Type", "Recording Mode"}));
    row(T::captureFPS, "Capture FPS", m.value({"Video Format Video Frame Capture Fps", "Capture FPS"}));
    row(T::formatFPS, "Format FPS", m.value({"Video Format Video Frame Format Fps", "Format FPS"}));
    return out;
}

InterpretedClipMetadata SonyMetadataInterpreter::interpret(const std::vector<MetadataCandidate>& candidates,
                                                           const MetadataContext& context) const {
    const auto& m = context.normalizedMetadata;
    auto base = GenericMetadataInterpreter::baseResult(context);
    base.sources.push_back(kSource);
    if (auto gamma = gammaText(m)) {
        // Looked up again from the gamma text alone, so that colours matched elsewhere in the
        // metadata reach the result only through the candidate list appended at the end.
        auto c = mappings_.candidates(CameraBrand::sony, *gamma, kSource, "CaptureGammaEquation");
        interp::appendColorCandidates(base, c);
    }
    // Put in front so that the LTC timecode precedes those the generic result already holds.
    if (auto tc = sonyLTCTimecode(m))
        base.timecodeCandidates.insert(base.timecodeCandidates.begin(), *tc);
    interp::append(base.candidates, candidates);
    return base;
}

} // namespace kb
