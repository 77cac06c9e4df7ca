// The application's own access to Blackmagic RAW clips, apart from the Blackmagic RAW kit: whether
// the SDK is installed, its ExtractMetadata lines as a provider record and merged into a base clip,
// and stills through ExtractFrame.
#pragma once

#include "Models/ClipModels.h"
#include "Models/RawSDKMetadata.h"
#include "Services/Tools/FFprobeTechnicalMetadata.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kb {

class BlackmagicRAWAdapter {
public:
    static constexpr const char* sdkNotFoundWarning = "Blackmagic RAW SDK not found. Install the Blackmagic "
                                                      "RAW SDK to enable BRAW metadata and still extraction.";

    // Where the adapter looks. Every search is repeated on every call.
    struct Environment {
        // The application's resources; its "BlackmagicRAWSDK" or "Blackmagic RAW Mac" folder is the
        // first SDK root.
        std::optional<std::filesystem::path> resourcesFolder;
        // The framework's installed places, after the resource root's.
        std::vector<std::filesystem::path> installedFrameworks;
        // The installed SDK, whose Samples folder holds the tools, after the resource root's.
        std::filesystem::path installedSdkRoot;
        FFprobeTechnicalMetadataAdapter ffprobe;

        static Environment application();
    };

    BlackmagicRAWAdapter() : BlackmagicRAWAdapter(Environment::application()) {}
    explicit BlackmagicRAWAdapter(Environment environment) : environment_(std::move(environment)) {}

    // The first framework folder that exists; it is never loaded.
    std::optional<std::filesystem::path> sdkLibraryURL() const;
    bool sdkIsAvailable() const { return sdkLibraryURL().has_value(); }
    std::optional<std::filesystem::path> sdkExtractMetadataTool() const;
    std::optional<std::filesystem::path> sdkExtractFrameTool() const;

    // Throws what the ExtractMetadata run throws.
    RawSDKMetadata rawSDKMetadata(const std::filesystem::path& file, const std::string& providerID) const;
    // The base clip with the SDK's metadata merged in; never fails (tool failures count as no metadata).
    ClipMetadata metadata(const std::filesystem::path& file, const std::filesystem::path& sourceFolder,
                          ClipMetadata base) const;

    // Up to six JPEG stills "<stem>-braw-<n>.jpg" in `folder`, in frame order; empty without
    // ExtractFrame. A failed frame is skipped; cancellation, folder and write failures are thrown.
    std::vector<std::filesystem::path> generatePreviews(const std::filesystem::path& file,
                                                        const std::filesystem::path& folder, int count,
                                                        double outerOffsetSeconds,
                                                        std::stop_token stop = {}) const;
    std::optional<std::filesystem::path> generatePreview(const std::filesystem::path& file,
                                                         const std::filesystem::path& folder,
                                                         std::stop_token stop = {}) const;
    // The frames of `count` stills spread between the margins (count already clamped).
    std::vector<std::int64_t> brawFrameIndices(const std::filesystem::path& file, int count,
                                               double outerOffsetSeconds) const;
    // The frame choice for a known duration and rate.
    static std::vector<std::int64_t> frameIndices(double duration, double frameRate, int count,
                                                  double outerOffsetSeconds);

    // "White Balance Kelvin: 5600" -> white_balance_kelvin; a line without a colon starts a section
    // whose keys are also stored as "<section>.<key>".
    static std::map<std::string, std::string> parseMetadata(std::string_view output);
    static std::optional<double> doubleValue(const std::optional<std::string>& text);
    static std::optional<std::string> normalizeBlackmagicColorScience(const std::optional<std::string>& text);
    static std::optional<std::string>
    normalizeBlackmagicGamma(const std::optional<std::string>& text,
                             const std::optional<std::string>& colorScience);
    static std::optional<std::string> normalizeBlackmagicGamut(const std::optional<std::string>& text);

private:
    std::optional<std::filesystem::path> resourceRoot() const;
    std::map<std::string, std::string> extractMetadata(const std::filesystem::path& file) const;

    Environment environment_;
};

} // namespace kb
