// The format kit for ProRes RAW recordings in QuickTime files: container and vendor tags
// (recorder and professional-video tags) from ExifTool and ffprobe, and a grabbed frame or a
// poster as the still.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "GenericRawKit/RawFormatLibrary.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

class ProResRawLibrary : public RawFormatLibrary {
public:
    explicit ProResRawLibrary(KitToolFinder findTool = applicationToolFinder());

    std::string id() const override { return "proresrawkit"; }
    std::string displayName() const override { return "ProResRawKit"; }
    // The extensions the kit claims, for the kit and the application's provider alike.
    static constexpr std::array<std::string_view, 1> kExtensions{"mov"};
    std::vector<std::string> supportedExtensions() const override {
        return {kExtensions.begin(), kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"com.apple.prores-raw"}; }
    // Always available: the kit needs no tool to answer.
    RawLibraryAvailability availability() const override { return RawLibraryAvailability::available; }
    // A .mov file whose name says ProRes RAW; the file is not opened.
    bool canHandle(const std::filesystem::path& file) const override;
    // Never throws: tool failures become a warning or are passed over.
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    // "a/b" (the text as given), else the whole trimmed text as a strict number; no units.
    static std::optional<double> doubleValue(const std::optional<std::string>& text);
    // A strict number, or one followed by " s".
    static std::optional<double> durationValue(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedGamma(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedGamut(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedDecodeGamma(const std::string& text);
    static std::string rawFormat(const std::string& searchText);
    static std::optional<std::string> codecVariant(const std::string& searchText);

private:
    KitToolFinder findTool_;
};

} // namespace kb
