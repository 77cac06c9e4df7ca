// Clip colour description texts and presets, audio track summary, clip derived values and JSON forms.
#include "Models/ClipModels.h"

#include "Support/Formatters.h"

#include <cmath>

namespace kb {

// ---- Colour description -----------------------------------------------------------------------

std::string ClipColorInfo::displayName() const {
    if (cameraGamut && cameraGamma)
        return *cameraGamut + " / " + *cameraGamma;
    if (logFormat && !logFormat->empty())
        return std::string(rawValue(signalType)) + " - " + *logFormat;
    if (signalType == VideoSignalType::unknown)
        return colorSpace;
    return std::string(rawValue(signalType));
}

nlohmann::json toJson(const ClipColorInfo& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "signalType", c.signalType);
    putJsonField(j, "colorSpace", c.colorSpace);
    putJsonField(j, "colorPrimaries", c.colorPrimaries);
    putJsonField(j, "transferFunction", c.transferFunction);
    putJsonField(j, "ycbcrMatrix", c.ycbcrMatrix);
    putJsonField(j, "colorRange", c.colorRange);
    putJsonField(j, "detectedCamera", c.detectedCamera);
    putJsonField(j, "detectedCodec", c.detectedCodec);
    putJsonField(j, "cameraGamut", c.cameraGamut);
    putJsonField(j, "cameraGamma", c.cameraGamma);
    putJsonField(j, "colorScience", c.colorScience);
    putJsonField(j, "logFormat", c.logFormat);
    putJsonField(j, "embeddedLUT", c.embeddedLUT);
    putJsonField(j, "appliedConversion", c.appliedConversion);
    putJsonField(j, "confidence", c.confidence);
    putJsonField(j, "detectionSources", c.detectionSources);
    putJsonField(j, "colorWarnings", c.colorWarnings);
    return j;
}

std::optional<ClipColorInfo> ClipColorInfo::fromJson(const nlohmann::json& json) {
    ClipColorInfo c;
    JsonRecordReader r(json);
    r.required("signalType", c.signalType)
        .required("colorSpace", c.colorSpace)
        .optional("colorPrimaries", c.colorPrimaries)
        .optional("transferFunction", c.transferFunction)
        .optional("ycbcrMatrix", c.ycbcrMatrix)
        .optional("colorRange", c.colorRange)
        .optional("detectedCamera", c.detectedCamera)
        .optional("detectedCodec", c.detectedCodec)
        .optional("cameraGamut", c.cameraGamut)
        .optional("cameraGamma", c.cameraGamma)
        .optional("colorScience", c.colorScience)
        .optional("logFormat", c.logFormat)
        .optional("embeddedLUT", c.embeddedLUT)
        .optional("appliedConversion", c.appliedConversion)
        .required("confidence", c.confidence)
        .required("detectionSources", c.detectionSources)
        .required("colorWarnings", c.colorWarnings);
    if (!r.ok())
        return std::nullopt;
    return c;
}

namespace {

ClipColorInfo manualLog(VideoSignalType signal, std::string gamut, std::string gamma) {
    ClipColorInfo info;
    info.signalType = signal;
    info.colorSpace = gamut + " / " + gamma;
    info.cameraGamut = std::move(gamut);
    info.cameraGamma = gamma;
    info.logFormat = std::move(gamma);
    info.confidence = DetectionConfidence::high;
    info.detectionSources = {"Manual"};
    return info;
}

} // namespace

ClipColorInfo colorInfo(ColorProfilePreset preset) {
    switch (preset) {
    case ColorProfilePreset::sonySLog3SGamut3Cine:
        return manualLog(VideoSignalType::log, "Sony S-Gamut3.Cine", "Sony S-Log3");
    case ColorProfilePreset::blackmagicFilmExtendedVideo: {
        ClipColorInfo info = manualLog(VideoSignalType::raw, "Blackmagic Design", "Blackmagic Design Film");
        info.colorScience = "Gen 5";
        info.embeddedLUT = "Extended Video";
        return info;
    }
    case ColorProfilePreset::rec709: {
        ClipColorInfo info;
        info.signalType = VideoSignalType::rec709;
        info.colorSpace = "Rec.709";
        info.colorPrimaries = "Rec.709";
        info.transferFunction = "Rec.709";
        info.ycbcrMatrix = "Rec.709";
        info.confidence = DetectionConfidence::high;
        info.detectionSources = {"Manual"};
        return info;
    }
    case ColorProfilePreset::zorvKurv3:
        return manualLog(VideoSignalType::log, "ZORV Wide Gamut", "ZORV Kurv3");
    case ColorProfilePreset::zorvKurv4:
        return manualLog(VideoSignalType::log, "ZORV Wide Gamut 4", "ZORV Kurv4");
    case ColorProfilePreset::redLog3G10:
        return manualLog(VideoSignalType::log, "REDWideGamutRGB", "RED Log3G10");
    case ColorProfilePreset::canonLog3:
        return manualLog(VideoSignalType::log, "Canon Cinema Gamut", "Canon Log 3");
    case ColorProfilePreset::panasonicVLog:
        return manualLog(VideoSignalType::log, "Panasonic V-Gamut", "Panasonic V-Log");
    case ColorProfilePreset::unknown:
        break;
    }
    ClipColorInfo info;
    info.signalType = VideoSignalType::unknown;
    info.colorSpace = "Unknown";
    info.confidence = DetectionConfidence::unknown;
    info.detectionSources = {"Manual"};
    info.colorWarnings = {"Color profile set to manual check."};
    return info;
}

std::optional<double> factor(DesqueezePreset preset) {
    switch (preset) {
    case DesqueezePreset::x133:
        return 1.33;
    case DesqueezePreset::x150:
        return 1.5;
    case DesqueezePreset::x160:
        return 1.6;
    case DesqueezePreset::x180:
        return 1.8;
    case DesqueezePreset::x200:
        return 2.0;
    case DesqueezePreset::none:
    case DesqueezePreset::custom:
        break;
    }
    return std::nullopt;
}

// ---- Audio tracks -----------------------------------------------------------------------------

std::string AudioTrackMetadata::displaySummary() const {
    std::vector<std::string> parts;
    if (channelCount)
        parts.push_back(std::to_string(*channelCount) + " ch");
    if (sampleRate)
        parts.push_back(ReportFormatters::cleanNumber(*sampleRate / 1000.0) + " kHz");
    if (bitDepth)
        parts.push_back(std::to_string(*bitDepth) + "-bit");
    if (format && !format->empty())
        parts.push_back(*format);
    if (layout && !layout->empty())
        parts.push_back(*layout);
    if (parts.empty())
        return "Audio unknown";
    std::string summary = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        summary += " / " + parts[i];
    return summary;
}

nlohmann::json toJson(const AudioTrackMetadata& t) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "id", t.id);
    putJsonField(j, "trackIndex", t.trackIndex);
    putJsonField(j, "format", t.format);
    putJsonField(j, "channelCount", t.channelCount);
    putJsonField(j, "sampleRate", t.sampleRate);
    putJsonField(j, "bitDepth", t.bitDepth);
    putJsonField(j, "layout", t.layout);
    return j;
}

std::optional<AudioTrackMetadata> AudioTrackMetadata::fromJson(const nlohmann::json& json) {
    AudioTrackMetadata t;
    JsonRecordReader r(json);
    r.required("id", t.id)
        .required("trackIndex", t.trackIndex)
        .optional("format", t.format)
        .optional("channelCount", t.channelCount)
        .optional("sampleRate", t.sampleRate)
        .optional("bitDepth", t.bitDepth)
        .optional("layout", t.layout);
    if (!r.ok())
        return std::nullopt;
    return t;
}

// ---- Clip record ------------------------------------------------------------------------------

std::optional<double> ClipMetadata::storageAspectRatio() const {
    if (!width || !height || *height < 1)
        return std::nullopt;
    return static_cast<double>(*width) / static_cast<double>(*height);
}

std::optional<double> ClipMetadata::displayAspectRatio() const {
    const auto storage = storageAspectRatio();
    if (!storage)
        return std::nullopt;
    return *storage * desqueezeFactor.value_or(1.0);
}

std::string ClipMetadata::desqueezeLabel() const {
    if (!desqueezeFactor || !(*desqueezeFactor > 0))
        return "None";
    return ReportFormatters::cleanNumber(*desqueezeFactor) + "x";
}

nlohmann::json toJson(const ClipMetadata& c) {
    nlohmann::json j = nlohmann::json::object();
    putJsonField(j, "id", c.id);
    putJsonField(j, "fileName", c.fileName);
    putJsonField(j, "path", c.path);
    putJsonField(j, "reelName", c.reelName);
    putJsonField(j, "fileSizeBytes", c.fileSizeBytes);
    putJsonField(j, "durationSeconds", c.durationSeconds);
    putJsonField(j, "width", c.width);
    putJsonField(j, "height", c.height);
    putJsonField(j, "frameRate", c.frameRate);
    putJsonField(j, "codec", c.codec);
    putJsonField(j, "colorInfo", c.colorInfo);
    putJsonField(j, "resolvedColor", c.resolvedColor);
    putJsonField(j, "timecode", c.timecode);
    putJsonField(j, "audioChannels", c.audioChannels);
    putJsonField(j, "audioTracks", c.audioTracks);
    putJsonField(j, "camera", c.camera);
    putJsonField(j, "lens", c.lens);
    putJsonField(j, "recording", c.recording);
    putJsonField(j, "raw", c.raw);
    putJsonField(j, "timecodeInfo", c.timecodeInfo);
    putJsonField(j, "rawMetadata", c.rawMetadata);
    putJsonField(j, "metadataSources", c.metadataSources);
    putJsonField(j, "sidecars", c.sidecars);
    putJsonField(j, "conflicts", c.conflicts);
    putJsonField(j, "createdAt", c.createdAt);
    putJsonField(j, "modifiedAt", c.modifiedAt);
    putJsonField(j, "thumbnailPath", c.thumbnailPath);
    putJsonField(j, "thumbnailPaths", c.thumbnailPaths);
    putJsonField(j, "desqueezeFactor", c.desqueezeFactor);
    putJsonField(j, "lutPath", c.lutPath);
    putJsonField(j, "lutName", c.lutName);
    putJsonField(j, "status", c.status);
    putJsonField(j, "warnings", c.warnings);
    return j;
}

std::optional<ClipMetadata> ClipMetadata::fromJson(const nlohmann::json& json) {
    ClipMetadata c;
    JsonRecordReader r(json);
    r.required("id", c.id)
        .required("fileName", c.fileName)
        .required("path", c.path)
        .required("reelName", c.reelName)
        .required("fileSizeBytes", c.fileSizeBytes)
        .optional("durationSeconds", c.durationSeconds)
        .optional("width", c.width)
        .optional("height", c.height)
        .optional("frameRate", c.frameRate)
        .optional("codec", c.codec)
        .required("colorInfo", c.colorInfo)
        .required("resolvedColor", c.resolvedColor)
        .optional("timecode", c.timecode)
        .optional("audioChannels", c.audioChannels)
        .required("audioTracks", c.audioTracks)
        .required("camera", c.camera)
        .required("lens", c.lens)
        .required("recording", c.recording)
        .required("raw", c.raw)
        .optional("timecodeInfo", c.timecodeInfo)
        .required("rawMetadata", c.rawMetadata)
        .required("metadataSources", c.metadataSources)
        .required("sidecars", c.sidecars)
        .required("conflicts", c.conflicts)
        .optional("createdAt", c.createdAt)
        .optional("modifiedAt", c.modifiedAt)
        .optional("thumbnailPath", c.thumbnailPath)
        .required("thumbnailPaths", c.thumbnailPaths)
        .optional("desqueezeFactor", c.desqueezeFactor)
        .optional("lutPath", c.lutPath)
        .optional("lutName", c.lutName)
        .required("status", c.status)
        .required("warnings", c.warnings);
    if (!r.ok())
        return std::nullopt;
    return c;
}

} // namespace kb
