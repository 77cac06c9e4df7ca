// The Sony kit: MediaInfo's fields, then the sidecar's, read through alias lists with the
// camera's usual S-Log3 / S-Gamut3.Cine when neither names a curve or gamut.
#include "SonyRawKit/SonyRawLibrary.h"

#include "SonyRawKit/SonyNonRealTimeMetaCollector.h"

#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/SystemColors.h"

#include <QString>

#include <charconv>

namespace kb {

using namespace kittext;

namespace {

QString withoutAll(QString text, std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces)
        text.remove(QString::fromLatin1(piece), Qt::CaseInsensitive);
    return text;
}

} // namespace

SonyRawLibrary::SonyRawLibrary(KitToolFinder findTool) : findTool_(std::move(findTool)) {}

RawLibraryAvailability SonyRawLibrary::availability() const {
    return findTool_("ffprobe") || findTool_("mediainfo") ? RawLibraryAvailability::available
                                                          : RawLibraryAvailability::notInstalled;
}

bool SonyRawLibrary::canHandle(const std::filesystem::path& file) const {
    return lowerExtension(file) == "mxf" && containsAny(lower(fileName(file)), {"xocn", "x-ocn", "sony"});
}

std::optional<std::string> SonyRawLibrary::xocnVariant(const std::string& text) {
    if (containsAny(text, {"x-ocn xt", "xocn xt"}))
        return "XT";
    if (containsAny(text, {"x-ocn st", "xocn st"}))
        return "ST";
    if (containsAny(text, {"x-ocn lt", "xocn lt", "x-ocn_g_lt", "xocnglt"}))
        return "LT";
    return std::nullopt;
}

std::optional<double> SonyRawLibrary::doubleValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const QString rest = withoutAll(QString::fromStdString(*text), {" FPS", "fps", "p"});
    return strictDouble(trimWhitespace(rest.toStdString()));
}

std::optional<std::string> SonyRawLibrary::normalizedGamma(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string t = lower(*text);
    if (containsAny(t, {"s-log3", "slog3"}))
        return "Sony S-Log3";
    if (containsAny(t, {"s-log2", "slog2"}))
        return "Sony S-Log2";
    if (contains(t, "hlg"))
        return "HLG";
    if (contains(t, "709"))
        return "Rec.709";
    return text;
}

std::optional<std::string> SonyRawLibrary::normalizedGamut(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::string t = lower(*text);
    if (containsAny(t, {"s-gamut3.cine", "sgamut3cine"}))
        return "Sony S-Gamut3.Cine";
    if (containsAny(t, {"s-gamut3", "sgamut3"}))
        return "Sony S-Gamut3";
    if (contains(t, "2020"))
        return "Rec.2020";
    if (contains(t, "709"))
        return "Rec.709";
    return text;
}

std::optional<std::string> SonyRawLibrary::normalizedShutter(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const QString original = QString::fromStdString(*text);
    if (!original.contains(QStringLiteral("deg"), Qt::CaseInsensitive))
        return text;
    const auto angle = strictDouble(withoutAll(original, {"deg"}).toStdString());
    if (!angle)
        return text;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *angle, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

kit::RawClipMetadata SonyRawLibrary::extractMetadata(const std::filesystem::path& file) const {
    kit::RawClipMetadata record;
    record.warnings = {"Sony RAW SDK or Media Extension unavailable; using bundled CLI fallback metadata"};
    RawMetadataFields payload =
        KitToolRuns::mediaInfoFields(findTool_, file, record.warnings).value_or(RawMetadataFields{});
    if (auto sidecar = sonyNonRealTimeMetaPayload(file))
        KitToolRuns::mergeMissing(payload, *sidecar);
    const auto variant = xocnVariant(lower(KitToolRuns::searchText(file, payload)));
    if (payload.empty())
        record.warnings.emplace_back("MediaInfo unavailable or returned no Sony MXF metadata");
    auto first = [&](std::initializer_list<std::string_view> aliases) {
        return RawMetadataParser::value(payload, aliases);
    };

    record.cameraManufacturer = "Sony";
    record.cameraModel = first({"Camera Model", "CameraModel", "com.sony.direct.CameraModel", "Model"});
    record.rawFormat = variant ? "Sony X-OCN " + *variant : "Sony RAW / X-OCN";
    record.codecVariant = variant;
    record.clipName = first({"FileName", "Title"}).value_or(fileStem(file));
    record.reel = first({"Reel", "TapeName"});
    record.startTimecode =
        first({"TimeCode FirstFrame", "TimeCode", "StartTimecode", "SonyXML.StartTimecode"});
    record.timecodeFPS = doubleValue(first({"SonyXML.TimecodeFPS"}));
    record.recordingFPS =
        doubleValue(first({"SonyXML.CaptureFPS", "CaptureFrameRate FirstFrame", "FrameRate"}));
    record.playbackFPS = doubleValue(first({"SonyXML.FormatFPS", "FrameRate"}));
    // The recorded curve and primaries come before the monitoring look's: a clip shot in S-Log3
    // with a Rec.709 look was still recorded in S-Log3.
    record.captureGamma =
        normalizedGamma(first({"SonyXML.CaptureGammaEquation", "SonyXML.GammaForLook", "Gamma",
                               "TransferCharacteristics", "com.sony.direct.Gamma"}))
            .value_or("Sony S-Log3");
    record.captureGamut =
        normalizedGamut(first({"SonyXML.CaptureColorPrimaries", "SonyXML.ColorForLook", "ColorSpace",
                               "ColorPrimaries", "com.sony.direct.ColorSpace"}))
            .value_or("Sony S-Gamut3.Cine");
    record.colorScience = "Sony";
    record.iso = first({"SonyXML.ISOSensitivity", "ISO", "Sensitivity"});
    record.ei = first({"SonyXML.ExposureIndexOfPhotoMeter", "ExposureIndex", "EI"});
    record.whiteBalance = first({"SonyXML.WhiteBalance", "WhiteBalance", "ColorTemperature"});
    record.shutter =
        normalizedShutter(first({"SonyXML.ShutterSpeed_Angle", "Shutter", "ShutterAngle", "ExposureTime"}));
    record.aperture = first({"SonyXML.IrisFNumber"});
    record.nd = first({"SonyXML.NeutralDensityFilterWheelSetting"});
    record.lensModel = first({"SonyXML.LensZoomActualFocalLength", "Lens", "LensModel"});
    record.lut = first({"SonyXML.PreCDLTransform"});
    record.look = first({"SonyXML.MonitoringDescriptions"});
    record.rawPayload = payload;
    return record;
}

RawPreviewImage SonyRawLibrary::generatePreview(const std::filesystem::path& file,
                                                const RawPreviewOptions& options) const {
    return KitPreview::poster("Sony RAW", "SonyRawKit", fileName(file), SystemColors::indigo, options, id(),
                              {"Sony RAW decoder unavailable"});
}

} // namespace kb
