// R3D metadata and stills.
#include "R3DKit/R3DLibrary.h"

#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/SystemColors.h"

namespace kb {

namespace fs = std::filesystem;
using kittext::contains;
using kittext::containsAll;

namespace {

R3DBridgeKitProfile r3dProfile() {
    R3DBridgeKitProfile profile;
    profile.kitID = "r3dkit";
    profile.temporaryPrefix = "R3DKit";
    profile.sdkMissingText = "R3D SDK redistributable libraries are not installed";
    profile.conversionFailedText = "R3D SDK preview decoded but could not be converted";
    profile.checkSdkBeforeEveryRun = true;
    profile.readNumber = [](const std::optional<std::string>& text) { return kittext::strictDoubleOf(text); };
    profile.appliedGamma = "Log3G10";
    profile.appliedGamut = "REDWideGamutRGB";
    return profile;
}

// Trimmed text, or nothing when it is empty or reads "Unknown".
std::optional<std::string> meaningful(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    auto trimmed = nilIfBlank(*text);
    if (!trimmed || *trimmed == "Unknown")
        return std::nullopt;
    return trimmed;
}

} // namespace

R3DLibrary::R3DLibrary(RawKitEnvironment environment)
    : environment_(environment), bridge_(r3dProfile(), std::move(environment)) {}

RawLibraryAvailability R3DLibrary::availability() const {
    return bridge_.helperExecutableURL() && bridge_.sdkLibraryDirectoryURL()
               ? RawLibraryAvailability::available
               : RawLibraryAvailability::notInstalled;
}

bool R3DLibrary::canHandle(const fs::path& file) const {
    return kittext::lowerExtension(file) == "r3d";
}

kit::RawClipMetadata R3DLibrary::extractMetadata(const fs::path& file) const {
    // Whatever goes wrong on the bridge path, ExifTool answers.
    return R3DBridgeClient::metadataOrFallback(
        file, [&] { return extractSDKMetadata(file); },
        [&] { return extractExifToolMetadata(file, exifToolFallbackWarning); });
}

kit::RawClipMetadata R3DLibrary::extractSDKMetadata(const fs::path& file) const {
    RawMetadataFields fields = bridge_.metadataRequest(file);
    fields.erase("");
    const auto text = [&](std::initializer_list<std::string_view> aliases) {
        return RawMetadataParser::value(fields, aliases);
    };

    kit::RawClipMetadata m;
    m.cameraManufacturer = "RED";
    m.cameraModel = text({"metadata.camera_model", "Brain", "Camera Model", "Camera Type", "Sensor"});
    m.sensorMode = text({"Video Format", "resolution_format_name", "Sensor"});
    const auto quality = text({"Quality", "redcode"});
    m.rawFormat = quality ? "REDCODE RAW " + *quality : "REDCODE RAW";
    m.codecVariant = quality;
    m.clipName = text({"Original File Name", "original_filename"}).value_or(kittext::fileStem(file));
    m.reel = text({"Reel Number", "reel_id", "Reel"});
    m.startTimecode = text(
        {"absoluteTimecode", "start_absolute_timecode", "edgeTimecode", "start_edge_timecode", "Timecode"});
    m.timecodeFPS = kittext::strictDoubleOf(text({"timecodeFPS"}));
    const auto frames = kittext::strictDoubleOf(text({"videoFrameCount"}));
    const auto rate = kittext::strictDoubleOf(text({"recordingFPS"}));
    if (frames && rate && *rate > 0)
        m.duration = *frames / *rate;
    m.recordingFPS = kittext::strictDoubleOf(text({"recordingFPS", "Original Frame Rate"}));
    m.playbackFPS = kittext::strictDoubleOf(text({"Frame Rate", "recordingFPS"}));
    m.captureGamma = normalizedGamma(text({"clipGamma", "GammaCurve"})).value_or("Log3G10");
    m.captureGamut = normalizedGamut(text({"clipGamut", "ColorSpace"})).value_or("REDWideGamutRGB");
    m.decodeGamma = normalizedGamma(text({"defaultGamma"})).value_or(*m.captureGamma);
    m.decodeGamut = normalizedGamut(text({"defaultGamut"})).value_or(*m.captureGamut);
    m.colorScience =
        normalizedColorScience(text({"defaultColorVersion", "clipColorVersion", "Color Version"}))
            .value_or("IPP2");
    m.iso = text({"clipISO", "ISO"});
    m.whiteBalance = text({"clipKelvin", "Color Temperature"});
    m.tint = text({"clipTint", "Tint"});
    m.shutter = text({"Shutter", "shutter_degrees", "shutter_fractions", "Exposure Time", "exposure_time"});
    m.lensModel = text({"Lens", "Lens Model"});
    if (text({"rmdSidecarPresent"}) == "true")
        m.warnings.push_back(rmdWarning);
    m.rawPayload = std::move(fields);
    return m;
}

kit::RawClipMetadata R3DLibrary::extractExifToolMetadata(const fs::path& file,
                                                         const std::string& warning) const {
    kit::RawClipMetadata m;
    const auto exiftool = environment_.tool("exiftool");
    if (!exiftool) {
        m.rawFormat = "REDCODE RAW";
        m.warnings = {warning, exifToolMissingWarning};
        return m;
    }
    const RawProcessResult result =
        RawProcessRunner::runResult(*exiftool, {"-G3", "-j", RawProcessRunner::absolutePathArgument(file)},
                                    std::nullopt, KitToolRuns::toolTimeoutSeconds);
    RawMetadataFields fields = RawMetadataParser::normalizedJSONFields(result.stdoutText);
    const auto text = [&](std::initializer_list<std::string_view> aliases) {
        return RawMetadataParser::value(fields, aliases);
    };
    m.cameraManufacturer = "RED";
    m.cameraModel = text({"Brain", "Camera Type", "Model"});
    m.sensorMode = text({"Video Format", "Sensor"});
    m.rawFormat = "REDCODE RAW";
    m.codecVariant = text({"Quality"});
    m.clipName = text({"Original File Name"}).value_or(kittext::fileStem(file));
    m.reel = text({"Reel Number"});
    m.recordingFPS = kittext::strictDoubleOf(text({"Original Frame Rate"}));
    m.playbackFPS = kittext::strictDoubleOf(text({"Frame Rate"}));
    m.captureGamma = m.decodeGamma = "Log3G10";
    m.captureGamut = m.decodeGamut = "REDWideGamutRGB";
    m.colorScience = "IPP2";
    m.iso = text({"ISO"});
    m.whiteBalance = text({"Color Temperature"});
    m.rawPayload = std::move(fields);
    m.warnings = {warning};
    return m;
}

RawPreviewImage R3DLibrary::generatePreview(const fs::path& file, const RawPreviewOptions& options) const {
    try {
        return bridge_.generateSDKPreview(file, options);
    } catch (...) {
        // Any bridge failure gives the poster below.
    }
    RawPreviewImage poster = KitPreview::poster("RED R3D", "R3DKit metadata preview", kittext::fileName(file),
                                                SystemColors::red, options, id(), {posterWarning});
    poster.appliedGamma = "Log3G10";
    poster.appliedGamut = "REDWideGamutRGB";
    return poster;
}

std::optional<std::string> R3DLibrary::normalizedGamma(const std::optional<std::string>& text) {
    const auto trimmed = meaningful(text);
    if (!trimmed)
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    static const std::pair<const char*, const char*> words[] = {
        {"log3g10", "Log3G10"},     {"log3g12", "Log3G12"},     {"redgamma5", "REDgamma5"},
        {"redgamma4", "REDgamma4"}, {"redgamma3", "REDgamma3"}, {"redgamma2", "REDgamma2"},
        {"redgamma", "REDgamma"}};
    for (const auto& [word, name] : words)
        if (contains(lower, word))
            return name;
    if (containsAll(lower, {"rec", "709"}))
        return "Rec.709";
    if (contains(lower, "hlg"))
        return "HLG";
    if (contains(lower, "pq") || contains(lower, "2084"))
        return "PQ";
    return trimmed;
}

std::optional<std::string> R3DLibrary::normalizedGamut(const std::optional<std::string>& text) {
    const auto trimmed = meaningful(text);
    if (!trimmed)
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    static const std::pair<const char*, const char*> words[] = {{"redwidegamut", "REDWideGamutRGB"},
                                                                {"dragoncolor2", "DragonColor2"},
                                                                {"dragoncolor", "DragonColor"},
                                                                {"redcolor4", "REDcolor4"},
                                                                {"redcolor3", "REDcolor3"},
                                                                {"redcolor2", "REDcolor2"},
                                                                {"redcolor", "REDcolor"}};
    for (const auto& [word, name] : words)
        if (contains(lower, word))
            return name;
    if (containsAll(lower, {"rec", "2020"}))
        return "Rec.2020";
    if (containsAll(lower, {"rec", "709"}))
        return "Rec.709";
    return trimmed;
}

std::optional<std::string> R3DLibrary::normalizedColorScience(const std::optional<std::string>& text) {
    const auto trimmed = meaningful(text);
    if (!trimmed)
        return std::nullopt;
    if (contains(kittext::lower(*trimmed), "ipp2") || contains(*trimmed, "ColorVersion3"))
        return "IPP2";
    return trimmed;
}

} // namespace kb
