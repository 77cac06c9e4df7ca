// N-RAW metadata and stills.
#include "NikonRawKit/NikonRawLibrary.h"

#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/SystemColors.h"

#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace kb {

namespace fs = std::filesystem;
using kittext::contains;
using kittext::containsAll;

namespace {

R3DBridgeKitProfile nikonProfile() {
    R3DBridgeKitProfile profile;
    profile.kitID = "nikonrawkit";
    profile.temporaryPrefix = "NikonRawKit";
    profile.sdkMissingText = "RED SDK redistributable libraries are not installed";
    profile.conversionFailedText = "Nikon N-RAW SDK preview decoded but could not be converted";
    profile.checkSdkBeforeEveryRun = false;
    profile.readNumber = [](const std::optional<std::string>& text) {
        return NikonRawLibrary::doubleValue(text);
    };
    profile.appliedGamma = "N-Log";
    profile.appliedGamut = "N-Gamut";
    return profile;
}

constexpr std::array<std::string_view, 33> payloadKeys{"Make",
                                                       "Model",
                                                       "FileName",
                                                       "FileType",
                                                       "MIMEType",
                                                       "CompressorID",
                                                       "CodecID",
                                                       "Format",
                                                       "ImageWidth",
                                                       "ImageHeight",
                                                       "ImageSize",
                                                       "FrameSize",
                                                       "VideoFrameRate",
                                                       "FrameRate",
                                                       "Duration",
                                                       "TimeCode",
                                                       "TimeCode_FirstFrame",
                                                       "ISO",
                                                       "Sensitivity",
                                                       "RecommendedExposureIndex",
                                                       "ColorTemperature",
                                                       "WhiteBalance",
                                                       "ShutterSpeed",
                                                       "ExposureTime",
                                                       "FNumber",
                                                       "Aperture",
                                                       "LensModel",
                                                       "Lens",
                                                       "FocalLength",
                                                       "TransferFunction",
                                                       "TransferCharacteristics",
                                                       "ColorSpace",
                                                       "ColorPrimaries"};

std::vector<std::string> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(separator, start);
        const auto piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

std::vector<double> strictPieces(std::string_view text, char separator) {
    std::vector<double> numbers;
    for (const auto& piece : splitNonEmpty(text, separator))
        if (auto n = kittext::strictDouble(piece))
            numbers.push_back(*n);
    return numbers;
}

} // namespace

NikonRawLibrary::NikonRawLibrary(RawKitEnvironment environment)
    : environment_(environment), bridge_(nikonProfile(), std::move(environment)) {}

RawLibraryAvailability NikonRawLibrary::availability() const {
    if (bridge_.helperExecutableURL() && bridge_.sdkLibraryDirectoryURL())
        return RawLibraryAvailability::available;
    for (const char* tool : {"exiftool", "ffprobe", "mediainfo"})
        if (environment_.tool(tool))
            return RawLibraryAvailability::available;
    return RawLibraryAvailability::notInstalled;
}

bool NikonRawLibrary::canHandle(const fs::path& file) const {
    const std::string extension = kittext::lowerExtension(file);
    if (extension == "nev")
        return true;
    if (extension != "mov")
        return false;
    const std::string name = kittext::lower(kittext::fileName(file));
    return contains(name, "nraw") || contains(name, "n-raw");
}

kit::RawClipMetadata NikonRawLibrary::extractMetadata(const fs::path& file) const {
    if (!canHandle(file))
        throw RawKitError(RawKitError::Kind::unsupportedFile,
                          "NikonRawKit cannot handle " + kittext::fileName(file));
    return R3DBridgeClient::metadataOrFallback(
        file, [&] { return extractSDKMetadata(file); },
        [&] { return extractFallbackMetadata(file, fallbackWarning); });
}

kit::RawClipMetadata NikonRawLibrary::extractSDKMetadata(const fs::path& file) const {
    const RawMetadataFields fields = bridge_.metadataRequest(file);
    const auto text = [&](std::initializer_list<std::string_view> aliases) {
        return RawMetadataParser::value(fields, aliases);
    };

    kit::RawClipMetadata m;
    const std::string gamma =
        fileContainsNLogSignature(file)
            ? "N-Log"
            : normalizedNikonGamma(text({"Gamma", "Capture Gamma", "GammaCurve"})).value_or("N-Log");
    const std::string gamut =
        gamma == "N-Log"
            ? "N-Gamut"
            : normalizedNikonGamut(text({"Gamut", "Capture Gamut", "ColorSpace"})).value_or("N-Gamut");
    const auto rate = doubleValue(text({"recordingFPS", "Frame Rate"}));

    m.cameraManufacturer = "Nikon";
    m.cameraModel = normalizedCameraModel(
        text({"metadata.camera_model", "camera_model", "Camera Model", "Camera Type", "Brain", "Sensor"}));
    m.sensorMode = text({"Video Format", "resolution_format_name", "Sensor"});
    m.rawFormat = "Nikon N-RAW";
    m.codecVariant = text({"metadata.redcode", "redcode", "RMD_REDCODE", "Quality"}).value_or("N-RAW");
    m.clipName = text({"Original File Name", "original_filename"}).value_or(kittext::fileStem(file));
    m.reel = text({"Reel Number", "reel_id", "Reel"});
    m.startTimecode = text({"metadata.start_edge_timecode", "start_edge_timecode", "edgeTimecode", "Timecode",
                            "absoluteTimecode", "start_absolute_timecode"});
    m.timecodeFPS = doubleValue(text({"timecodeFPS"}));
    if (const auto frames = doubleValue(text({"videoFrameCount"})); frames && rate && *rate > 0)
        m.duration = *frames / *rate;
    m.recordingFPS = rate;
    m.playbackFPS = rate;
    m.captureGamma = gamma;
    m.captureGamut = gamut;
    m.decodeGamma = normalizedDecodeGamma(text({"defaultGamma", "clipGamma"}));
    m.decodeGamut = normalizedDecodeGamut(text({"defaultGamut", "clipGamut"}));
    m.colorScience = "Nikon N-RAW / IPP2";
    m.iso = text({"clipISO", "ISO"});
    m.whiteBalance =
        text({"metadata.white_balance_kelvin", "white_balance_kelvin", "clipKelvin", "Color Temperature"});
    m.tint = text({"clipTint", "Tint"});
    m.shutter = nikonSDKShutter(fields);
    m.aperture = text({"metadata.lens_aperture_label", "lens_aperture_label", "FNumber", "Aperture"});
    m.lensModel = text({"metadata.lens_name", "lens_name", "Lens Model", "Lens"});
    if (text({"rmdSidecarPresent"}) == "true")
        m.warnings.push_back(rmdWarning);
    m.rawPayload = fields;
    return m;
}

kit::RawClipMetadata NikonRawLibrary::extractFallbackMetadata(const fs::path& file,
                                                              const std::string& warning) const {
    std::vector<std::string> warnings{warning};
    RawMetadataFields merged;
    const auto merge = [&](const std::optional<RawMetadataFields>& fields) {
        if (fields)
            KitToolRuns::mergeMissing(merged, *fields);
    };
    const KitToolFinder findTool = [this](std::string_view name) { return environment_.tool(name); };
    const auto exif = KitToolRuns::exifToolFields(findTool, file, warnings);
    if (!exif)
        warnings.push_back(exifToolWarning);
    merge(exif);
    merge(KitToolRuns::mediaInfoFields(findTool, file, warnings));
    merge(KitToolRuns::ffprobeFields(findTool, file, warnings));

    const auto text = [&](std::initializer_list<std::string_view> aliases) {
        return RawMetadataParser::value(merged, aliases);
    };
    const auto rate = doubleValue(text({"FrameRate", "VideoFrameRate", "avg_frame_rate"}));
    kit::RawClipMetadata m;
    m.cameraManufacturer = "Nikon";
    m.cameraModel = normalizedCameraModel(text({"Model", "Camera Model", "Device Model Name"}));
    m.sensorMode = text({"Video Format", "ImageSize", "FrameSize"});
    m.rawFormat = "Nikon N-RAW";
    m.codecVariant = text({"CompressorID", "CodecID", "Format"}).value_or("N-RAW");
    m.clipName = text({"FileName", "Title"}).value_or(kittext::fileStem(file));
    m.startTimecode = text({"TimeCode", "TimeCode_FirstFrame", "StartTimecode", "timecode"});
    m.timecodeFPS = m.recordingFPS = m.playbackFPS = rate;
    m.duration = durationValue(text({"Duration", "format.duration"}));
    m.captureGamma = normalizedNikonGamma(text({"Gamma", "TransferFunction", "TransferCharacteristics"}))
                         .value_or("N-Log");
    m.captureGamut =
        normalizedNikonGamut(text({"ColorSpace", "ColorPrimaries", "ColourPrimaries"})).value_or("N-Gamut");
    m.colorScience = "Nikon N-RAW";
    m.iso = text({"ISO", "Sensitivity", "RecommendedExposureIndex"});
    m.ei = text({"RecommendedExposureIndex", "ExposureIndex", "ISO"});
    m.whiteBalance = text({"WhiteBalance", "ColorTemperature"});
    m.shutter = text({"ShutterSpeed", "ExposureTime", "ShutterAngle"});
    m.aperture = text({"FNumber", "Aperture"});
    m.lensModel = text({"LensModel", "Lens", "FocalLength"});
    m.rawPayload = selectedPayload(merged);
    m.warnings = std::move(warnings);
    return m;
}

RawPreviewImage NikonRawLibrary::generatePreview(const fs::path& file,
                                                 const RawPreviewOptions& options) const {
    try {
        return bridge_.generateSDKPreview(file, options);
    } catch (...) {
        // Any bridge failure gives the poster below.
    }
    RawPreviewImage poster = KitPreview::poster("Nikon N-RAW", "Metadata preview", kittext::fileName(file),
                                                SystemColors::black, options, id(), {posterWarning});
    poster.appliedGamma = "N-Log";
    poster.appliedGamut = "N-Gamut";
    return poster;
}

bool NikonRawLibrary::fileContainsNLogSignature(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // Read in blocks with an overlap so a signature across a block edge is still found.
    constexpr std::size_t block = 1 << 20;
    constexpr std::size_t overlap = 4;
    std::vector<char> buffer(block + overlap);
    std::size_t carried = 0;
    std::uint64_t remaining = signatureScanBytes;
    while (remaining > 0 && in) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(block, remaining));
        in.read(buffer.data() + carried, std::streamsize(want));
        const std::size_t got = std::size_t(in.gcount());
        if (got == 0)
            break;
        remaining -= got;
        const std::string_view view(buffer.data(), carried + got);
        // An ASCII letter-case search equals upper-casing the bytes as Latin-1 text, without making it.
        if (kittext::containsAsciiNoCase(view, "n-log") || kittext::containsAsciiNoCase(view, "nlog"))
            return true;
        carried = std::min(overlap, view.size());
        std::memmove(buffer.data(), view.data() + view.size() - carried, carried);
    }
    return false;
}

std::optional<std::string> NikonRawLibrary::normalizedNikonGamma(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed)
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    if (contains(lower, "n-log") || contains(lower, "nlog"))
        return "N-Log";
    if (contains(lower, "hlg"))
        return "HLG";
    if (contains(lower, "pq") || contains(lower, "2084"))
        return "PQ";
    if (containsAll(lower, {"rec", "709"}))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> NikonRawLibrary::normalizedNikonGamut(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed)
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    if (contains(lower, "n-gamut") || contains(lower, "ngamut"))
        return "N-Gamut";
    if (contains(lower, "2020"))
        return "Rec.2020";
    if (contains(lower, "709"))
        return "Rec.709";
    return std::nullopt;
}

std::optional<std::string> NikonRawLibrary::normalizedDecodeGamma(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed || *trimmed == "Unknown")
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    if (contains(lower, "log3g10"))
        return "Log3G10";
    if (contains(lower, "log3g12"))
        return "Log3G12";
    if (contains(lower, "bt.1886") || contains(lower, "bt1886") || containsAll(lower, {"rec", "709"}))
        return "Rec.709";
    if (contains(lower, "hlg"))
        return "HLG";
    if (contains(lower, "pq") || contains(lower, "2084"))
        return "PQ";
    return trimmed;
}

std::optional<std::string> NikonRawLibrary::normalizedDecodeGamut(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed || *trimmed == "Unknown")
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    if (contains(lower, "redwidegamut"))
        return "REDWideGamutRGB";
    if (containsAll(lower, {"rec", "2020"}))
        return "Rec.2020";
    if (containsAll(lower, {"rec", "709"}))
        return "Rec.709";
    return trimmed;
}

std::optional<std::string> NikonRawLibrary::normalizedCameraModel(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed || kittext::lower(*trimmed) == "nikon")
        return std::nullopt;
    return trimmed;
}

std::optional<double> NikonRawLibrary::doubleValue(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed)
        return std::nullopt;
    if (contains(*trimmed, "/"))
        if (const auto fraction = kittext::slashFraction(*trimmed))
            return fraction;
    QString rest = QString::fromStdString(*trimmed);
    rest.remove(QStringLiteral(" FPS"), Qt::CaseInsensitive);
    QString kept;
    for (const QChar c : rest)
        if (c.isNumber() || c == u'.')
            kept.append(c);
    // Numeric characters beyond the ASCII digits (superscripts, other scripts' digits) then fail the
    // strict reading, as they should.
    return kittext::strictDouble(kept.toStdString());
}

std::optional<double> NikonRawLibrary::durationValue(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    if (contains(*text, ":")) {
        const auto numbers = strictPieces(*text, ':');
        if (numbers.size() != 3)
            return std::nullopt;
        return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    }
    return doubleValue(text);
}

std::optional<std::string> NikonRawLibrary::nikonSDKShutter(const RawMetadataFields& fields) {
    const auto fractions =
        doubleValue(RawMetadataParser::value(fields, {"metadata.shutter_fractions", "shutter_fractions"}));
    // A denominator beyond the 64-bit range is no shutter speed; the next rule answers.
    if (fractions && *fractions > 0 && *fractions < 9.2e18)
        return "1/" + std::to_string(static_cast<std::int64_t>(*fractions));
    if (const auto degrees =
            doubleValue(RawMetadataParser::value(fields, {"metadata.shutter_degrees", "shutter_degrees"}))) {
        // "%.1f" without the process locale: Qt sets LC_NUMERIC from the user's environment.
        char text[400]; // room for the longest fixed form of a double
        const auto end = std::to_chars(text, text + sizeof text, *degrees, std::chars_format::fixed, 1).ptr;
        return std::string(text, end) + " deg";
    }
    return RawMetadataParser::value(fields, {"Shutter", "Exposure Time", "exposure_time"});
}

RawMetadataFields NikonRawLibrary::selectedPayload(const RawMetadataFields& fields) {
    RawMetadataFields payload;
    for (const auto key : payloadKeys)
        if (auto text = RawMetadataParser::value(fields, {key}))
            payload.emplace(std::string(key), *text);
    return payload.empty() ? fields : payload;
}

} // namespace kb
