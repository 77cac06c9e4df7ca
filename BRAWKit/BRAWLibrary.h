// The format kit for Blackmagic RAW clips. It links no Blackmagic library: the SDK's sample
// programs print a clip's metadata as "key: value" lines and write single frames as PNG files.
#pragma once

#include "GenericRawKit/MediaExtensions.h"
#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawKitEnvironment.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kb {

class BRAWLibrary : public RawFormatLibrary {
public:
    static constexpr const char* sdkUnavailableWarning = "Blackmagic RAW SDK unavailable";
    static constexpr const char* previewToolMissingWarning = "Blackmagic RAW preview tool unavailable";
    static constexpr const char* previewFailedWarning = "Blackmagic RAW preview extraction failed";
    // The SDK's installed location; the application's resources folder "Blackmagic RAW Mac" comes first.
    static constexpr const char* installedSdkRoot = "/Applications/Blackmagic RAW/Blackmagic RAW SDK/Mac";

    explicit BRAWLibrary(RawKitEnvironment environment = RawKitEnvironment::application());

    std::string id() const override { return "brawkit"; }
    std::string displayName() const override { return "BRAWKit"; }
    std::vector<std::string> supportedExtensions() const override { return {std::string(mediaext::braw)}; }
    std::vector<std::string> supportedUTTypes() const override { return {"com.blackmagic-design.braw"}; }
    // Available exactly when ExtractMetadata is found.
    RawLibraryAvailability availability() const override;
    bool canHandle(const std::filesystem::path& file) const override;
    // Throws RawKitError for a file that is no .braw, and ExtractMetadata's run failures.
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    // Throws ExtractFrame's run failures; a missing tool or an unreadable frame gives a poster.
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    std::optional<std::filesystem::path> sdkRoot() const;
    std::optional<std::filesystem::path> metadataTool() const;
    std::optional<std::filesystem::path> frameTool() const;

    // "Camera Type: URSA" -> camera_type = URSA; lines without a colon are skipped.
    static std::map<std::string, std::string> parseColonMetadata(std::string_view output);
    // Blank-separated numbers: "24000 / 1001" -> a / b, "25 fps" -> 25.
    static std::optional<double> parseFrameRate(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedColorScience(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedGamma(const std::optional<std::string>& text,
                                                      const std::optional<std::string>& colorScience);
    static std::optional<std::string> normalizedGamut(const std::optional<std::string>& text);

private:
    RawPreviewImage poster(const std::filesystem::path& file, const RawPreviewOptions& options,
                           const std::string& warning) const;

    RawKitEnvironment environment_;
};

} // namespace kb
