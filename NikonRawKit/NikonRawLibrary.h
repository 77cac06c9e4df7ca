// The format kit for Nikon's N-RAW clips (.nev, and .mov named as N-RAW): r3d-bridge first, then
// the merged output of ExifTool, MediaInfo and ffprobe, and a drawn poster for stills.
#pragma once

#include "GenericRawKit/R3DBridgeClient.h"
#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawKitEnvironment.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

class NikonRawLibrary : public RawFormatLibrary {
public:
    static constexpr const char* fallbackWarning =
        "Nikon N-RAW SDK path unavailable or failed; using CLI metadata fallback";
    static constexpr const char* exifToolWarning = "ExifTool unavailable or returned no Nikon N-RAW metadata";
    static constexpr const char* rmdWarning =
        "RMD sidecar present; default decode settings may include user overrides";
    static constexpr const char* posterWarning =
        "Nikon N-RAW decoder unavailable; generated metadata poster preview";
    // How much of a clip the N-Log signature search reads.
    static constexpr std::uint64_t signatureScanBytes = 16'777'216;

    explicit NikonRawLibrary(RawKitEnvironment environment = RawKitEnvironment::application());

    std::string id() const override { return "nikonrawkit"; }
    std::string displayName() const override { return "NikonRawKit"; }
    // The extensions the kit claims, for the kit and the application's provider alike.
    static constexpr std::array<std::string_view, 2> kExtensions{"nev", "mov"};
    std::vector<std::string> supportedExtensions() const override {
        return {kExtensions.begin(), kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"com.nikon.n-raw"}; }
    // Available with the bridge and RED's library folder, or else with any of ExifTool, ffprobe, MediaInfo.
    RawLibraryAvailability availability() const override;
    bool canHandle(const std::filesystem::path& file) const override;
    // Throws RawKitError (unsupportedFile) for a file canHandle refuses, and nothing else.
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    static bool fileContainsNLogSignature(const std::filesystem::path& file);
    static std::optional<std::string> normalizedNikonGamma(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedNikonGamut(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedDecodeGamma(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedDecodeGamut(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedCameraModel(const std::optional<std::string>& text);
    // Lenient readings: fractions, " FPS" units, h:m:s durations.
    static std::optional<double> doubleValue(const std::optional<std::string>& text);
    static std::optional<double> durationValue(const std::optional<std::string>& text);
    static std::optional<std::string> nikonSDKShutter(const RawMetadataFields& fields);
    // The 33 payload keys that read, or the whole map when none does.
    static RawMetadataFields selectedPayload(const RawMetadataFields& fields);

private:
    kit::RawClipMetadata extractSDKMetadata(const std::filesystem::path& file) const;
    kit::RawClipMetadata extractFallbackMetadata(const std::filesystem::path& file,
                                                 const std::string& warning) const;

    RawKitEnvironment environment_;
    R3DBridgeClient bridge_;
};

} // namespace kb
