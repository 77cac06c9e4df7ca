// NonRealTimeMeta sidecars read with QXmlStreamReader, which fetches no outside entities.
#include "SonyRawKit/SonyNonRealTimeMetaCollector.h"

#include "GenericRawKit/TextDecoding.h"

#include <QFile>
#include <QXmlStreamReader>

#include <array>

namespace kb {

namespace {

void mergeAttributes(const QXmlStreamAttributes& attributes, std::map<std::string, std::string>& into) {
    for (const auto& a : attributes)
        into.emplace(a.qualifiedName().toString().toStdString(), a.value().toString().toStdString());
}

std::optional<std::string> attribute(const QXmlStreamAttributes& attributes, QStringView name) {
    for (const auto& a : attributes)
        if (a.qualifiedName() == name)
            return a.value().toString().toStdString();
    return std::nullopt;
}

std::optional<std::string> startTimecode(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    QString digits;
    for (QChar c : QString::fromStdString(*value))
        if (c.isNumber())
            digits += c;
    if (digits.size() != 8)
        return std::nullopt;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(digits.mid(0, 2), digits.mid(2, 2), digits.mid(4, 2), digits.mid(6, 2))
        .toStdString();
}

std::optional<std::string> find(const std::map<std::string, std::string>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace

bool SonyNonRealTimeMetaCollector::parse(const std::filesystem::path& file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&input);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.qualifiedName();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == u"NonRealTimeMeta") {
            isSonyNonRealTimeMeta = true;
        } else if (name == u"TargetMaterial") {
            mergeAttributes(attributes, targetMaterial);
        } else if (name == u"VideoFrame") {
            mergeAttributes(attributes, videoFrame);
        } else if (name == u"LtcChangeTable") {
            mergeAttributes(attributes, ltcChangeTable);
        } else if (name == u"LtcChange") {
            if (!firstLtcChangeValue && attribute(attributes, u"status") == "increment")
                firstLtcChangeValue = attribute(attributes, u"value");
        } else if (name == u"Item") {
            const auto itemName = attribute(attributes, u"name");
            const auto itemValue = attribute(attributes, u"value");
            if (itemName && itemValue)
                items.emplace(*itemName, *itemValue);
        }
    }
    return !xml.hasError();
}

std::optional<std::filesystem::path> sonyNonRealTimeMetaSidecar(const std::filesystem::path& clip) {
    const std::string stem = clip.stem().string();
    for (const std::string& name : {stem + "M01.xml", stem + ".xml"}) {
        const auto candidate = clip.parent_path() / name;
        std::error_code error;
        if (std::filesystem::exists(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

std::optional<RawMetadataFields> sonyNonRealTimeMetaPayload(const std::filesystem::path& clip) {
    const auto sidecar = sonyNonRealTimeMetaSidecar(clip);
    if (!sidecar)
        return std::nullopt;
    SonyNonRealTimeMetaCollector collector;
    if (!collector.parse(*sidecar) || !collector.isSonyNonRealTimeMeta)
        return std::nullopt;

    RawMetadataFields payload;
    auto add = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value && nilIfBlank(*value))
            payload.emplace(RawMetadataParser::normalize(key), *value);
    };
    static constexpr std::array<std::string_view, 14> itemNames{"CaptureGammaEquation",
                                                                "CaptureColorPrimaries",
                                                                "GammaForLook",
                                                                "ColorForLook",
                                                                "ISOSensitivity",
                                                                "ExposureIndexOfPhotoMeter",
                                                                "WhiteBalance",
                                                                "ShutterSpeed_Angle",
                                                                "IrisFNumber",
                                                                "NeutralDensityFilterWheelSetting",
                                                                "LensZoomActualFocalLength",
                                                                "PreCDLTransform",
                                                                "MonitoringDescriptions",
                                                                "CameraAttributes"};
    add("SonyXML.Sidecar", sidecar->filename().string());
    add("SonyXML.VideoCodec", find(collector.videoFrame, "videoCodec"));
    add("SonyXML.CaptureFPS", find(collector.videoFrame, "captureFps"));
    add("SonyXML.FormatFPS", find(collector.videoFrame, "formatFps"));
    add("SonyXML.TimecodeFPS", find(collector.ltcChangeTable, "tcFps"));
    add("SonyXML.StartTimecode", startTimecode(collector.firstLtcChangeValue));
    add("SonyXML.UMID", find(collector.targetMaterial, "umidRef"));
    for (std::string_view item : itemNames)
        add("SonyXML." + std::string(item), find(collector.items, std::string(item)));
    return payload;
}

} // namespace kb
