// Sony NonRealTimeMeta: an element-start collector and the candidate table.
#include "Services/Sidecars/SonyNonRealTimeMetaParser.h"

#include "Services/Sidecars/SidecarCandidate.h"
#include "Services/Sidecars/SidecarXmlReader.h"
#include "Services/Tools/MetadataText.h"

#include <QString>

#include <algorithm>

namespace kb::SonyNonRealTimeMetaParser {

namespace {

namespace mt = metatext;
using T = MetadataSemanticType;
using C = MetadataConfidence;
using Map = std::map<std::string, std::string>;

// The Sony RAW kit has its own collector of this name; this one stays private to the sidecar parser.
struct SonyNonRealTimeMetaCollector {
    bool isSonyNonRealTimeMeta = false;
    Map videoFrame;
    Map ltcChangeTable;
    Map targetMaterial;
    Map items;
    // Holds the value of the first LtcChange that qualifies; once it is set, later ones are
    // ignored.
    std::optional<std::string> firstLtcChangeValue;

    // emplace leaves an existing key alone, so the first value of an attribute wins when an
    // element is repeated. Two VideoFrame elements with captureFps 25 and then 50 leave 25, while
    // an attribute that only the second one has is still added.
    static void keepFirst(Map& into, const QXmlStreamAttributes& attributes) {
        for (const auto& a : attributes)
            into.emplace(a.qualifiedName().toString().toStdString(), a.value().toString().toStdString());
    }

    // Elements are matched at any depth and by their whole written name. The reader does no
    // namespace processing, so a prefixed name such as x:VideoFrame matches none of these
    // branches.
    void onStart(QStringView name, const QXmlStreamAttributes& attributes) {
        if (name == u"NonRealTimeMeta") {
            isSonyNonRealTimeMeta = true;
        } else if (name == u"TargetMaterial") {
            keepFirst(targetMaterial, attributes);
        } else if (name == u"VideoFrame") {
            keepFirst(videoFrame, attributes);
        } else if (name == u"LtcChangeTable") {
            keepFirst(ltcChangeTable, attributes);
        } else if (name == u"LtcChange") {
            // An LtcChange that fails the test below leaves the field unset, so the next one in
            // the document still gets its chance.
            if (firstLtcChangeValue || attributes.isEmpty())
                return;
            if (attributes.value(QStringLiteral("status")) == u"increment" &&
                attributes.hasAttribute(QStringLiteral("value")))
                firstLtcChangeValue = attributes.value(QStringLiteral("value")).toString().toStdString();
        } else if (name == u"Item") {
            // An item with an empty value is stored all the same. It yields no candidate later,
            // but it does take the name, so a second Item of that name is not used.
            if (attributes.hasAttribute(QStringLiteral("name")) &&
                attributes.hasAttribute(QStringLiteral("value")))
                items.emplace(attributes.value(QStringLiteral("name")).toString().toStdString(),
                              attributes.value(QStringLiteral("value")).toString().toStdString());
        }
    }
    // The wanted data sits in attributes, so text and end events are dropped. Both methods must
    // still exist, because the reader template calls them on its handler.
    void onText(QStringView, bool) {}
    void onEnd(QStringView) {}
};

// A missing key gives nothing, while a key with an empty value gives an empty string; the callers
// drop the latter after trimming.
std::optional<std::string> lookup(const Map& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace

// Underscores become spaces so that the grade can be found as a word start: "X-OCN_ST" turns into
// "x-ocn st", contains " st" and gives "Sony X-OCN ST". The grades are looked for only after the
// X-OCN test, so " st" in another codec name means nothing.
std::optional<std::string> rawFormat(const std::optional<std::string>& videoCodec) {
    if (!videoCodec)
        return std::nullopt;
    std::string text = mt::lower(*videoCodec);
    std::replace(text.begin(), text.end(), '_', ' ');
    if (mt::containsAny(text, {"x-ocn", "xocn"})) {
        if (mt::contains(text, " xt"))
            return "Sony X-OCN XT";
        if (mt::contains(text, " st"))
            return "Sony X-OCN ST";
        if (mt::contains(text, " lt"))
            return "Sony X-OCN LT";
        // X-OCN without one of the three grades is still reported, just without a grade.
        return "Sony X-OCN";
    }
    if (mt::contains(text, "avc"))
        return "Sony XAVC";
    // An unrecognised codec is returned as it was written, not in the lower-cased working copy.
    return videoCodec;
}

// Only the digits are kept, so separators make no difference: "12:34:56:07" and "12345607" both
// give "12:34:56:07". The length test comes before the slicing, so each pair really has two
// digits.
std::optional<std::string> sonyTimecode(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    QString digits;
    for (const QChar c : QString::fromStdString(*text))
        if (c.isNumber())
            digits += c;
    if (digits.size() != 8)
        return std::nullopt;
    return (digits.mid(0, 2) + u':' + digits.mid(2, 2) + u':' + digits.mid(4, 2) + u':' + digits.mid(6, 2))
        .toStdString();
}

// Nothing is returned for an unknown curve; appendItem then falls back to the item's own text.
std::optional<std::string> normalizedGamma(const std::string& gamma) {
    const std::string text = mt::lower(gamma);
    if (mt::containsAny(text, {"s-log3", "slog3"}))
        return "Sony S-Log3";
    if (mt::containsAny(text, {"s-log2", "slog2"}))
        return "Sony S-Log2";
    // "scene-linear" may stand anywhere in the text, but plain "linear" has to be the whole of it,
    // so a longer name that merely contains the word is not taken for a linear curve.
    if (mt::contains(text, "scene-linear") || text == "linear")
        return "Linear";
    if (mt::contains(text, "709"))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> normalizedGamut(const std::string& gamut) {
    const std::string text = mt::lower(gamut);
    // The Cine names must be tested before the plain ones. "s-gamut3.cine" also contains
    // "s-gamut3", so with the two tests swapped it would come out as "Sony S-Gamut3".
    if (mt::containsAny(text, {"s-gamut3-cine", "s-gamut3.cine", "sgamut3cine"}))
        return "Sony S-Gamut3.Cine";
    if (mt::containsAny(text, {"s-gamut3", "sgamut3"}))
        return "Sony S-Gamut3";
    if (mt::contains(text, "2020"))
        return "Rec.2020";
    if (mt::contains(text, "709"))
        return "Rec.709";
    return std::nullopt;
}

void appendItem(MetadataSemanticType type, const std::string& name, const Map& items,
                std::vector<MetadataCandidate>& out, const Normalizer& normalized) {
    const auto raw = lookup(items, name.c_str());
    if (!raw)
        return;
    const std::string value = sidecarcandidate::trimmed(*raw);
    if (value.empty())
        return;
    // An empty std::function tests false, so an item without a normalizer carries its trimmed text
    // both as value and as normalized value. The same happens when the normalizer does not know
    // the text.
    std::optional<std::string> norm = normalized ? normalized(*raw) : std::nullopt;
    out.push_back(
        sidecarcandidate::make(type, "SonyXML.Item." + name, value, C::medium, norm ? *norm : value));
}

// The whole document is read before the first candidate is made. XML that breaks off after some
// good elements therefore gives an empty list, not a partial one. The candidates come in the order
// of the calls below, whatever the order of the elements in the file.
std::vector<MetadataCandidate> candidates(const QByteArray& bytes) {
    SonyNonRealTimeMetaCollector collector;
    if (!sidecarxml::read(bytes, collector) || !collector.isSonyNonRealTimeMeta)
        return {};
    std::vector<MetadataCandidate> out;
    // This candidate rests on the NonRealTimeMeta element alone, so a recognised document gives at
    // least one candidate even if all its other values are missing.
    out.push_back(
        sidecarcandidate::make(T::cameraManufacturer, "SonyXML.NonRealTimeMeta", "Sony", C::medium));
    // Missing and blank sources are dropped here, which lets the lines below pass lookup results
    // on without checking them.
    auto add = [&](T type, const char* rawKey, const std::optional<std::string>& source) {
        if (!source)
            return;
        std::string value = sidecarcandidate::trimmed(*source);
        if (!value.empty())
            out.push_back(sidecarcandidate::make(type, rawKey, std::move(value), C::medium));
    };
    // One attribute feeds two candidates under the same key: "X-OCN_XT" gives the raw format "Sony
    // X-OCN XT" and the recording mode "X-OCN_XT".
    const auto codec = lookup(collector.videoFrame, "videoCodec");
    add(T::rawFormat, "SonyXML.VideoFrame.videoCodec", rawFormat(codec));
    add(T::recordingMode, "SonyXML.VideoFrame.videoCodec", codec);
    add(T::captureFPS, "SonyXML.VideoFrame.captureFps", lookup(collector.videoFrame, "captureFps"));
    add(T::formatFPS, "SonyXML.VideoFrame.formatFps", lookup(collector.videoFrame, "formatFps"));
    add(T::timecodeFPS, "SonyXML.LtcChangeTable.tcFps", lookup(collector.ltcChangeTable, "tcFps"));
    add(T::startTimecode, "SonyXML.LtcChange.value", sonyTimecode(collector.firstLtcChangeValue));
    add(T::umid, "SonyXML.TargetMaterial.umidRef", lookup(collector.targetMaterial, "umidRef"));

    const auto& items = collector.items;
    // Gamma and gamut can each appear twice in the result, once from the capture item and once
    // from the look item. Both are kept, with the capture one earlier in the list.
    appendItem(T::gamma, "CaptureGammaEquation", items, out, normalizedGamma);
    appendItem(T::gamut, "CaptureColorPrimaries", items, out, normalizedGamut);
    appendItem(T::gamma, "GammaForLook", items, out, normalizedGamma);
    appendItem(T::gamut, "ColorForLook", items, out, normalizedGamut);
    // These items have no normalizer. Two of them share the look type, so a file with both gives
    // two look candidates, PreCDLTransform first.
    for (const auto& [type, name] :
         std::initializer_list<std::pair<T, const char*>>{{T::iso, "ISOSensitivity"},
                                                          {T::ei, "ExposureIndexOfPhotoMeter"},
                                                          {T::whiteBalance, "WhiteBalance"},
                                                          {T::shutter, "ShutterSpeed_Angle"},
                                                          {T::aperture, "IrisFNumber"},
                                                          {T::nd, "NeutralDensityFilterWheelSetting"},
                                                          {T::lensModel, "LensZoomActualFocalLength"},
                                                          {T::look, "PreCDLTransform"},
                                                          {T::look, "MonitoringDescriptions"},
                                                          {T::cameraModel, "CameraAttributes"}})
        appendItem(type, name, items, out);
    return out;
}

} // namespace kb::SonyNonRealTimeMetaParser
