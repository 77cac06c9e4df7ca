// Running r3d-bridge and reading its replies and bitmaps.
#include "GenericRawKit/R3DBridgeClient.h"

#include "GenericRawKit/BridgeBitmap.h"
#include "GenericRawKit/ImageFileError.h"
#include "GenericRawKit/KitPreview.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/KitToolRuns.h"
#include "GenericRawKit/RawCLIProvider.h"
#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawProcessRunner.h"

#include <QDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kb {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> environmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return fs::path(value);
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Removes the preview bitmap however the request ends; a file never written is no error.
struct TemporaryFile {
    fs::path path;
    ~TemporaryFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

// A reply number as a whole count; non-finite or out-of-range numbers count as missing.
std::optional<std::int64_t> wholeNumber(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value) || *value >= 9.2e18 || *value <= -9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*value));
}

std::optional<std::string> exactField(const RawMetadataFields& fields, const std::string& key) {
    const auto it = fields.find(key);
    if (it == fields.end())
        return std::nullopt;
    return it->second;
}

} // namespace

R3DBridgeClient::R3DBridgeClient(R3DBridgeKitProfile profile, RawKitEnvironment environment)
    : profile_(std::move(profile)), environment_(std::move(environment)) {}

std::optional<fs::path> R3DBridgeClient::helperExecutableURL() const {
    // Development folders under the current working folder are never searched: a bridge planted
    // wherever the application was started would run with the user's rights.
    std::vector<fs::path> candidates;
    if (auto fromVariable = environmentPath(bridgeVariable))
        candidates.push_back(*fromVariable);
    if (environment_.executableFolder) {
        candidates.push_back(*environment_.executableFolder / "r3d-bridge");
        // An installed tree keeps the helpers out of bin.
        candidates.push_back((*environment_.executableFolder / ".." / "libexec" / "kestrelbay" / "r3d-bridge")
                                 .lexically_normal());
    }
    if (auto found = environment_.tool("r3d-bridge"))
        candidates.push_back(*found);
    for (const auto& candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<fs::path> R3DBridgeClient::sdkLibraryDirectoryURL() const {
    // The same holds for the library folder: the bridge loads code from it.
    std::vector<fs::path> candidates;
    for (const char* variable : {sdkVariable, redSdkVariable})
        if (auto fromVariable = environmentPath(variable))
            candidates.push_back(*fromVariable);
    if (environment_.resourcesFolder) {
        candidates.push_back(*environment_.resourcesFolder / "R3DSDK" / "Redistributable" / "mac");
        candidates.push_back((*environment_.resourcesFolder / ".." / ".." / "lib" / "kestrelbay" / "R3DSDK")
                                 .lexically_normal());
    }
    for (const auto& candidate : candidates)
        if (pathExists(candidate / decoderLibraryName))
            return candidate;
    return std::nullopt;
}

RawMetadataFields R3DBridgeClient::runHelper(const std::vector<std::string>& arguments,
                                             double timeoutSeconds) const {
    const auto bridge = helperExecutableURL();
    if (!bridge)
        throw RawKitError(RawKitError::Kind::unavailable, "r3d-bridge is not installed");
    if (profile_.checkSdkBeforeEveryRun && !sdkLibraryDirectoryURL())
        throw RawKitError(RawKitError::Kind::unavailable, profile_.sdkMissingText);
    const RawProcessResult result =
        RawProcessRunner::runResult(*bridge, arguments, std::nullopt, timeoutSeconds);
    RawMetadataFields fields = RawMetadataParser::normalizedJSONFields(result.stdoutText);
    // Only a reply that says so counts as success: an empty or cut-off line would otherwise
    // become a full record of defaults.
    const auto ok = exactField(fields, "ok");
    if (!ok || kittext::asciiLower(*ok) != "true") {
        const auto error = exactField(fields, "error");
        throw RawKitError(RawKitError::Kind::toolFailed,
                          error && !error->empty() ? *error : std::string("r3d-bridge failed"));
    }
    return fields;
}

RawMetadataFields R3DBridgeClient::metadataRequest(const fs::path& clip) const {
    const auto sdk = sdkLibraryDirectoryURL();
    if (!sdk)
        throw RawKitError(RawKitError::Kind::unavailable, profile_.sdkMissingText);
    return runHelper({"metadata", sdk->string(), RawProcessRunner::absolutePathArgument(clip)},
                     metadataTimeout);
}

std::int64_t R3DBridgeClient::requestedFrame(const RawPreviewOptions& options) {
    return options.targetFrame && *options.targetFrame >= 0 ? *options.targetFrame : 0;
}

kit::RawClipMetadata
R3DBridgeClient::metadataOrFallback(const fs::path& clip,
                                    const std::function<kit::RawClipMetadata()>& fromBridge,
                                    const std::function<kit::RawClipMetadata()>& fallback) {
    std::optional<std::string> timedOut;
    try {
        return fromBridge();
    } catch (const RawProcessError& error) {
        if (error.timedOut())
            timedOut = KitToolRuns::timeoutNote(error, clip);
    } catch (...) {
    }
    kit::RawClipMetadata m = fallback();
    if (timedOut)
        m.warnings.insert(m.warnings.begin() + std::min<std::ptrdiff_t>(1, std::ssize(m.warnings)),
                          *timedOut);
    return m;
}

RawPreviewImage R3DBridgeClient::generateSDKPreview(const fs::path& clip,
                                                    const RawPreviewOptions& options) const {
    const TemporaryFile bitmap{fs::path(QDir::tempPath().toStdString()) /
                               (profile_.temporaryPrefix + "-" +
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() +
                                ".bmp")};
    const auto sdk = sdkLibraryDirectoryURL();
    if (!sdk)
        throw RawKitError(RawKitError::Kind::unavailable, profile_.sdkMissingText);
    const std::int64_t frame = requestedFrame(options);
    const RawMetadataFields reply =
        runHelper({"preview", sdk->string(), RawProcessRunner::absolutePathArgument(clip),
                   std::to_string(frame), bitmap.path.string()},
                  previewTimeout);

    const auto conversionFailed = [&] {
        return RawKitError(RawKitError::Kind::toolFailed, profile_.conversionFailedText);
    };
    const auto image = BridgeBitmap::read(bitmap.path);
    if (!image || image->width() <= 0 || image->height() <= 0)
        throw conversionFailed();
    const double w = image->width(), h = image->height();
    const double scale = std::min({double(options.maxHeight) / h, double(options.maxWidth) / w, 1.0});
    const int outWidth = std::max(int(std::floor(w * scale)), 1);
    const int outHeight = std::max(int(std::floor(h * scale)), 1);
    const QImage scaled = image->scaled(outWidth, outHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    if (scaled.isNull())
        throw conversionFailed();

    RawPreviewImage preview;
    try {
        preview.imageData = KitPreview::encodeJPEG(scaled, options.quality);
    } catch (const ImageFileError&) {
        throw conversionFailed();
    }
    preview.imageFormat = RawPreviewImageFormat::jpeg;
    // The still's own size: the bridge's decoded size differs whenever the frame was scaled down,
    // and callers lay the still out by these fields.
    preview.width = scaled.width();
    preview.height = scaled.height();
    preview.frameNumber =
        wholeNumber(profile_.readNumber(RawMetadataParser::value(reply, {"frame"}))).value_or(frame);
    preview.sourceLibrary = profile_.kitID;
    preview.appliedGamma = profile_.appliedGamma;
    preview.appliedGamut = profile_.appliedGamut;
    preview.outputColorSpace = options.outputColorSpace;
    return preview;
}

} // namespace kb
