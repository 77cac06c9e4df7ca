// The application side of r3d-bridge, shared by the R3D and N-RAW kits: finding the bridge and
// RED's decoder library folder, running one command, judging its one-line reply, and turning
// the preview bitmap into a JPEG still.
#pragma once

#include "GenericRawKit/RawClipMetadata.h"
#include "GenericRawKit/RawKitEnvironment.h"
#include "GenericRawKit/RawMetadataParser.h"
#include "GenericRawKit/RawPreviewImage.h"
#include "GenericRawKit/RawPreviewOptions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kb {

// What differs between the kits that use the bridge.
struct R3DBridgeKitProfile {
    std::string kitID;                // sourceLibrary of the still
    std::string temporaryPrefix;      // "<prefix>-<UUID>.bmp"
    std::string sdkMissingText;       // RawKitError text when the library folder is missing
    std::string conversionFailedText; // RawKitError text when the bitmap cannot become a JPEG
    bool checkSdkBeforeEveryRun = false;
    std::function<std::optional<double>(const std::optional<std::string>&)> readNumber;
    std::string appliedGamma;
    std::string appliedGamut;
};

class R3DBridgeClient {
public:
    static constexpr const char* bridgeVariable = "KESTRELBAY_R3D_BRIDGE";
    static constexpr const char* sdkVariable = "KESTRELBAY_R3D_SDK_LIB_DIR";
    static constexpr const char* redSdkVariable = "RED_R3D_SDK_LIB_DIR";
    // The decoder library a folder must hold to count as RED's library folder.
    static constexpr const char* decoderLibraryName = "REDR3D.so";
    static constexpr double metadataTimeout = 40;
    static constexpr double previewTimeout = 60;

    R3DBridgeClient(R3DBridgeKitProfile profile, RawKitEnvironment environment);

    // Both read the environment and the file system on every call.
    std::optional<std::filesystem::path> helperExecutableURL() const;
    std::optional<std::filesystem::path> sdkLibraryDirectoryURL() const;

    // Runs the bridge with `arguments`; returns the reply's field map. Throws RawKitError for a
    // missing bridge or a reply that does not report success, the runner's errors unchanged, and
    // RawMetadataParseError for output that is no JSON.
    RawMetadataFields runHelper(const std::vector<std::string>& arguments, double timeoutSeconds) const;
    // "metadata" for one clip.
    RawMetadataFields metadataRequest(const std::filesystem::path& clip) const;
    // The record `fromBridge` reads, or, when that fails in any way (cancellation included), the one of
    // `fallback`, whose own warning comes first. A bridge that ran out of time on a busy machine says
    // so right after that warning.
    static kit::RawClipMetadata metadataOrFallback(const std::filesystem::path& clip,
                                                   const std::function<kit::RawClipMetadata()>& fromBridge,
                                                   const std::function<kit::RawClipMetadata()>& fallback);
    // "preview" for one clip into a temporary bitmap that is removed on every way out.
    RawPreviewImage generateSDKPreview(const std::filesystem::path& clip,
                                       const RawPreviewOptions& options) const;

    // The frame the bridge is asked for: a non-negative targetFrame, else 0.
    static std::int64_t requestedFrame(const RawPreviewOptions& options);

private:
    R3DBridgeKitProfile profile_;
    RawKitEnvironment environment_;
};

} // namespace kb
