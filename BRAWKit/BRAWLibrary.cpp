// Blackmagic RAW metadata and stills through the SDK's sample programs.
#include "BRAWKit/BRAWLibrary.h"

#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/MediaExtensions.h"
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/SystemColors.h"
#include "GenericRawKit/TextDecoding.h"

#include <QDir>
#include <QImage>
#include <QUuid>

#include <cmath>

namespace kb {

namespace fs = std::filesystem;
using kittext::contains;

namespace {

using Table = std::map<std::string, std::string>;

// The error_code overload does not throw, so a path that cannot be checked counts as absent.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A missing root and a path that isExecutableFile rejects give the same empty result, so callers
// have one case to test.
std::optional<fs::path> executableAt(const std::optional<fs::path>& root, const char* relative) {
    if (!root)
        return std::nullopt;
    const fs::path tool = *root / relative;
    return isExecutableFile(tool) ? std::optional<fs::path>(tool) : std::nullopt;
}

// Unlike lookUp, this returns a value that is present but blank, so a field filled from here can
// hold an empty string.
std::optional<std::string> valueOf(const Table& table, const std::string& key) {
    const auto it = table.find(key);
    return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// The first value that is not blank, untrimmed.
std::optional<std::string> lookUp(const Table& table, std::initializer_list<const char*> keys) {
    // Key order is priority order, and a blank value does not stop the search: with camera_type
    // blank and camera_model "URSA", the result is "URSA".
    for (const char* key : keys)
        if (auto value = valueOf(table, key); value && nilIfBlank(*value))
            return value;
    return std::nullopt;
}

// Only builds a path; the frame tool creates the file. The UUID keeps previews that run at the
// same time from writing to one file.
std::string temporaryPng() {
    return (fs::path(QDir::tempPath().toStdString()) /
            ("BRAWKit-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() +
             ".png"))
        .string();
}

// Removes the frame file however the request ends.
struct TemporaryFile {
    fs::path path;
    ~TemporaryFile() {
        // A destructor must not throw, and the file may not exist if the tool wrote nothing, so
        // the outcome of the removal is dropped.
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

} // namespace

BRAWLibrary::BRAWLibrary(RawKitEnvironment environment) : environment_(std::move(environment)) {}

std::optional<fs::path> BRAWLibrary::sdkRoot() const {
    // The SDK is looked for in the application's own resources, never under the current working
    // folder: a program planted where the application was started would otherwise run.
    std::vector<fs::path> candidates;
    if (environment_.resourcesFolder)
        candidates.push_back(*environment_.resourcesFolder / "Blackmagic RAW Mac");
    candidates.emplace_back(installedSdkRoot);
    // The folder's existence alone decides. Once the first candidate exists the second is not
    // consulted, even if a sample program is missing from it.
    for (const auto& candidate : candidates)
        if (pathExists(candidate))
            return candidate;
    return std::nullopt;
}

// Nothing is cached: each call looks at the disk again, so an SDK installed or removed while the
// application runs is noticed at the next call.
std::optional<fs::path> BRAWLibrary::metadataTool() const {
    return executableAt(sdkRoot(), "Samples/ExtractMetadata/ExtractMetadata");
}

std::optional<fs::path> BRAWLibrary::frameTool() const {
    return executableAt(sdkRoot(), "Samples/ExtractFrame/ExtractFrame");
}

// The frame tool does not count here. A library reported as available can still answer
// generatePreview with a poster.
RawLibraryAvailability BRAWLibrary::availability() const {
    return metadataTool() ? RawLibraryAvailability::available : RawLibraryAvailability::notInstalled;
}

bool BRAWLibrary::canHandle(const fs::path& file) const {
    return kittext::lowerExtension(file) == mediaext::braw;
}

kit::RawClipMetadata BRAWLibrary::extractMetadata(const fs::path& file) const {
    if (!canHandle(file))
        throw RawKitError(RawKitError::Kind::unsupportedFile, "BRAWKit only supports .braw files");
    kit::RawClipMetadata m;
    const auto tool = metadataTool();
    // A missing SDK is not an error: the caller gets a record with just the format and a warning.
    // An unsupported extension, by contrast, has already thrown above.
    if (!tool) {
        m.rawFormat = "Blackmagic RAW";
        m.warnings = {sdkUnavailableWarning};
        return m;
    }
    // The last argument is the time limit in seconds; extracting a frame gets 30 instead of 20.
    // Failures of the run are not caught here and reach the caller.
    const RawProcessResult result = RawProcessRunner::runResult(
        *tool, {RawProcessRunner::absolutePathArgument(file)}, tool->parent_path(), 20);
    // Invalid UTF-8 would make the record unstorable as JSON further on.
    const Table table = parseColonMetadata(decodeUtf8Replacing(result.stdoutText));

    // Must come before the gamma, which needs the normalized form: a bare "5" becomes "Blackmagic
    // Design Gen 5", and normalizedGamma searches that text for "gen 5". The viewing_ keys take
    // precedence over the plain ones for all three colour values.
    const auto colorScience = normalizedColorScience(lookUp(table, {"viewing_bmdgen", "color_science_gen"}));
    const auto gamma = normalizedGamma(lookUp(table, {"viewing_gamma", "gamma"}), colorScience);
    const auto gamut = normalizedGamut(lookUp(table, {"viewing_gamut", "gamut"}));
    const auto rate = parseFrameRate(valueOf(table, "sensor_rate"));

    m.cameraManufacturer =
        lookUp(table, {"manufacturer", "encoder_device_manufacturer"}).value_or("Blackmagic Design");
    m.cameraModel = lookUp(table, {"camera_type", "camera_model"});
    m.sensorMode = lookUp(table, {"sensor_area_captured", "crop_size"});
    m.rawFormat = "Blackmagic RAW";
    m.codecVariant = valueOf(table, "braw_compression_ratio");
    // The file stem stands in when neither key has text, so the name does not depend on the tool's
    // output.
    m.clipName = lookUp(table, {"clip_number", "clip_name"}).value_or(kittext::fileStem(file));
    m.reel = valueOf(table, "reel_name");
    m.startTimecode = lookUp(table, {"timecode", "start_timecode"});
    // The sensor rate is the one rate read from the table, so recording and playback get the same
    // value. Both stay empty if it does not parse.
    m.recordingFPS = m.playbackFPS = rate;
    m.captureGamma = m.decodeGamma = gamma;
    m.captureGamut = m.decodeGamut = gamut;
    m.colorScience = colorScience;
    m.iso = valueOf(table, "iso");
    m.whiteBalance = valueOf(table, "white_balance_kelvin");
    m.tint = valueOf(table, "white_balance_tint");
    m.shutter = valueOf(table, "shutter_value");
    m.aperture = valueOf(table, "aperture");
    m.nd = valueOf(table, "internal_nd");
    m.lensModel = valueOf(table, "lens_type");
    m.lut = lookUp(table, {"post_3dlut_embedded_title", "post_3dlut_embedded_name"});
    // Keeps the complete table, including keys that have no field of their own, under the
    // lower-case underscore names that parseColonMetadata builds.
    m.rawPayload = table;
    return m;
}

RawPreviewImage BRAWLibrary::generatePreview(const fs::path& file, const RawPreviewOptions& options) const {
    const auto tool = frameTool();
    if (!tool)
        return poster(file, options, previewToolMissingWarning);
    // Without a requested frame the first one, number 0, is taken. The same number is reported
    // back in the result.
    const std::int64_t frame = options.targetFrame.value_or(0);
    // The frame file goes on every way out, failed runs and unreadable frames included.
    const TemporaryFile png{temporaryPng()};
    // The returned output is ignored because the picture arrives through the PNG file. Whether the
    // run was of use is decided by loading that file below.
    RawProcessRunner::runResult(
        *tool, {RawProcessRunner::absolutePathArgument(file), std::to_string(frame), png.path.string()},
        tool->parent_path(), 30);

    QImage decoded;
    if (!decoded.load(QString::fromStdString(png.path.string())) || decoded.isNull())
        return poster(file, options, previewFailedWarning);
    // Fits the frame into the limits at its own aspect ratio, starting from the full width. A
    // 4096x3072 frame with limits 1280x720 first gives 1280x960; 960 exceeds 720, so the height
    // becomes 720 and the width 720 * 1.333 = 960. The frame's own size is not compared with the
    // limits, so a small frame is enlarged.
    const double aspect = decoded.height() > 0 ? double(decoded.width()) / decoded.height() : 16.0 / 9.0;
    double width = double(options.maxWidth);
    double height = width / aspect;
    if (height > double(options.maxHeight)) {
        height = double(options.maxHeight);
        width = height * aspect;
    }
    const int pixelWidth = int(std::lround(width));
    const int pixelHeight = int(std::lround(height));
    // A limit of zero or an extreme aspect ratio can round a side down to 0, which would leave no
    // image to encode.
    if (pixelWidth < 1 || pixelHeight < 1)
        return poster(file, options, previewFailedWarning);
    // The ratio is already worked into the two sizes, so Qt need not keep it again. RGB32 drops
    // any alpha channel, which JPEG cannot store.
    const QImage scaled =
        decoded.scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint8_t> jpeg;
    try {
        jpeg = KitPreview::encodeJPEG(scaled, options.quality);
    } catch (const ImageFileError&) {
        return poster(file, options, previewFailedWarning);
    }

    // The encoded bytes are read back so that the reported size is that of the JPEG itself. If
    // they cannot be read, the still is returned all the same with size 0x0.
    QImage check;
    const bool readable = check.loadFromData(jpeg.data(), int(jpeg.size()), "JPEG");
    RawPreviewImage still;
    // The move has to follow the check above, which reads the same buffer.
    still.imageData = std::move(jpeg);
    still.imageFormat = RawPreviewImageFormat::jpeg;
    still.width = readable ? check.width() : 0;
    still.height = readable ? check.height() : 0;
    still.frameNumber = frame;
    still.sourceLibrary = id();
    still.outputColorSpace = options.outputColorSpace;
    return still;
}

RawPreviewImage BRAWLibrary::poster(const fs::path& file, const RawPreviewOptions& options,
                                    const std::string& warning) const {
    return KitPreview::poster("Blackmagic RAW", "BRAWKit", kittext::fileName(file), SystemColors::purple,
                              options, id(), {warning});
}

std::map<std::string, std::string> BRAWLibrary::parseColonMetadata(std::string_view output) {
    Table table;
    std::size_t start = 0;
    while (start < output.size()) {
        // A last line without a newline ends at the end of the output, so it is parsed like the
        // others.
        auto end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        // Only the first colon separates key and value, so "Timecode: 01:02:03:04" keeps
        // "01:02:03:04" whole.
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos)
            continue;
        // Lookups elsewhere use this exact form. Each inner space becomes one underscore, so two
        // spaces in a row give two.
        std::string key = kittext::lower(trimWhitespace(line.substr(0, colon)));
        for (char& c : key)
            if (c == ' ')
                c = '_';
        // If a key occurs twice, the later line replaces the earlier one.
        table[key] = trimWhitespace(line.substr(colon + 1));
    }
    return table;
}

std::optional<double> BRAWLibrary::parseFrameRate(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::vector<double> numbers;
    std::size_t start = 0;
    const std::string_view view(*text);
    while (start <= view.size()) {
        auto end = view.find(' ', start);
        if (end == std::string_view::npos)
            end = view.size();
        // Runs of blanks give empty pieces, which are skipped, and pieces that are not numbers,
        // such as "/" or "fps", are dropped.
        if (end > start)
            if (auto n = kittext::strictDouble(view.substr(start, end - start)))
                numbers.push_back(*n);
        start = end + 1;
    }
    if (numbers.empty())
        return std::nullopt;
    // Exactly two numbers are read as a fraction: "60000 / 1001" gives about 59.94. A zero divisor
    // returns the first number instead of dividing. With one number, or three and more, the first
    // is the rate.
    if (numbers.size() == 2)
        return numbers[1] != 0 ? numbers[0] / numbers[1] : numbers[0];
    return numbers.front();
}

std::optional<std::string> BRAWLibrary::normalizedColorScience(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed)
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    // The bare digit must be the whole text, since searching for "5" inside it would also match
    // unrelated numbers. Text that names neither generation passes through in its own case.
    if (lower == "5" || contains(lower, "gen 5"))
        return "Blackmagic Design Gen 5";
    if (lower == "4" || contains(lower, "gen 4"))
        return "Blackmagic Design Gen 4";
    return trimmed;
}

std::optional<std::string> BRAWLibrary::normalizedGamma(const std::optional<std::string>& text,
                                                        const std::optional<std::string>& colorScience) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed)
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    const std::string science = colorScience ? kittext::lower(*colorScience) : std::string();
    // A generation named in the gamma text itself wins over the one in the colour science, which
    // is consulted further down for text that names none. "Film" with a Gen 4 science gives
    // "Blackmagic Film Gen 4".
    if (contains(lower, "gen 5"))
        return "Blackmagic Film Gen 5";
    if (contains(lower, "gen 4"))
        return "Blackmagic Film Gen 4";
    // The colour science's generation names the film curve only: a clip recorded in Video or
    // Rec.709 stays so, whatever generation its colour science is.
    if (contains(lower, "film")) {
        if (contains(science, "gen 5"))
            return "Blackmagic Film Gen 5";
        if (contains(science, "gen 4"))
            return "Blackmagic Film Gen 4";
        return "Blackmagic Film";
    }
    if (contains(lower, "709"))
        return "Rec.709";
    return trimmed;
}

std::optional<std::string> BRAWLibrary::normalizedGamut(const std::optional<std::string>& text) {
    const auto trimmed = text ? nilIfBlank(*text) : std::nullopt;
    if (!trimmed)
        return std::nullopt;
    const std::string lower = kittext::lower(*trimmed);
    // Has to be tested before the plain "blackmagic" check, which would also match the full gamut
    // name and lose its generation. Both words are required, so "Blackmagic Wide Gamut Gen 4" ends
    // up as "Blackmagic Design".
    if (contains(lower, "wide") && contains(lower, "gen 5"))
        return "Blackmagic Design Wide Gamut Gen 5";
    if (contains(lower, "blackmagic"))
        return "Blackmagic Design";
    if (contains(lower, "709"))
        return "Rec.709";
    return trimmed;
}

} // namespace kb
