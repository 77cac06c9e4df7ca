// The format kit for RED's R3D clips: r3d-bridge first, then ExifTool for metadata and a drawn
// poster for stills.
#pragma once

#include "GenericRawKit/R3DBridgeClient.h"
#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawKitEnvironment.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

class R3DLibrary : public RawFormatLibrary {
public:
    static constexpr const char* exifToolFallbackWarning =
        "RED R3D SDK unavailable or failed; using ExifTool fallback";
    static constexpr const char* exifToolMissingWarning = "ExifTool unavailable";
    static constexpr const char* rmdWarning =
        "RMD sidecar present; default decode settings may include user overrides";
    static constexpr const char* posterWarning =
        "RED SDK decoder unavailable; generated metadata poster preview";

    explicit R3DLibrary(RawKitEnvironment environment = RawKitEnvironment::application());

    std::string id() const override { return "r3dkit"; }
    std::string displayName() const override { return "R3DKit"; }
    // The extensions the kit claims, for the kit and the application's provider alike.
    static constexpr std::array<std::string_view, 1> kExtensions{"r3d"};
    std::vector<std::string> supportedExtensions() const override {
        return {kExtensions.begin(), kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"video/x-red-r3d"}; }
    // Available when both the bridge and RED's library folder are found; ExifTool plays no part.
    RawLibraryAvailability availability() const override;
    bool canHandle(const std::filesystem::path& file) const override;
    // Falls back to ExifTool on any bridge failure; throws only when ExifTool is found and fails.
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    // Falls back to a poster on any bridge failure; throws only when the poster cannot be drawn.
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    static std::optional<std::string> normalizedGamma(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedGamut(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedColorScience(const std::optional<std::string>& text);

private:
    kit::RawClipMetadata extractSDKMetadata(const std::filesystem::path& file) const;
    kit::RawClipMetadata extractExifToolMetadata(const std::filesystem::path& file,
                                                 const std::string& warning) const;

    RawKitEnvironment environment_;
    R3DBridgeClient bridge_;
};

} // namespace kb
