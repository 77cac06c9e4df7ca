// The format kit for Sony RAW and X-OCN clips in MXF files: metadata from MediaInfo and the
// camera's NonRealTimeMeta XML sidecar; every still is a drawn poster.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "GenericRawKit/RawFormatLibrary.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

class SonyRawLibrary : public RawFormatLibrary {
public:
    explicit SonyRawLibrary(KitToolFinder findTool = applicationToolFinder());

    std::string id() const override { return "sonyrawkit"; }
    std::string displayName() const override { return "SonyRawKit"; }
    // The extensions the kit claims, for the kit and the application's provider alike.
    static constexpr std::array<std::string_view, 1> kExtensions{"mxf"};
    std::vector<std::string> supportedExtensions() const override {
        return {kExtensions.begin(), kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"public.mxf"}; }
    // Available when ffprobe or MediaInfo is found.
    RawLibraryAvailability availability() const override;
    // An .mxf file named with "xocn", "x-ocn" or "sony"; the file is not opened.
    bool canHandle(const std::filesystem::path& file) const override;
    // Never throws: missing sources show as absent values and warnings.
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    // "XT", "ST" or "LT" from a lower-case text.
    static std::optional<std::string> xocnVariant(const std::string& lowerText);
    // "23.98p", "25 FPS", "59.94fps" as numbers.
    static std::optional<double> doubleValue(const std::optional<std::string>& text);
    // Known curves and gamuts by name; any other text passes through as found.
    static std::optional<std::string> normalizedGamma(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedGamut(const std::optional<std::string>& text);
    // "180deg" -> "180.0"; other texts as found.
    static std::optional<std::string> normalizedShutter(const std::optional<std::string>& text);

private:
    KitToolFinder findTool_;
};

} // namespace kb
