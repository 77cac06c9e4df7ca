// The format kit for Panasonic camera media: V-RAW and V-Log recordings and the AVC-Intra,
// AVC-Ultra and AVCHD families. Metadata comes from ExifTool, MediaInfo and ffprobe, merged with
// the earlier tool winning; every still is a drawn poster.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawMetadataParser.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

class PanasonicRawLibrary : public RawFormatLibrary {
public:
    explicit PanasonicRawLibrary(KitToolFinder findTool = applicationToolFinder());

    std::string id() const override { return "panasonicrawkit"; }
    std::string displayName() const override { return "PanasonicRawKit"; }
    // The containers the cameras record into, for the kit and the application's provider alike.
    static constexpr std::array<std::string_view, 6> kExtensions{"mov", "mp4", "m4v", "mxf", "mts", "m2ts"};

    std::vector<std::string> supportedExtensions() const override {
        return {kExtensions.begin(), kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override {
        return {"com.apple.quicktime-movie", "public.mpeg-4", "public.mxf", "public.mpeg-2-transport-stream"};
    }
    // Available when any of ExifTool, ffprobe or MediaInfo is found.
    RawLibraryAvailability availability() const override;
    // A supported extension and a Panasonic word in the file's name; the file is not opened.
    bool canHandle(const std::filesystem::path& file) const override;
    // Throws RawKitError for an unsupported extension only; tool failures become warnings.
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    // "24000/1001", "50.00 fps" and the like as a number.
    static std::optional<double> doubleValue(const std::optional<std::string>& text);
    // Seconds from "h:m:s" or from a number as doubleValue reads it.
    static std::optional<double> durationValue(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedGamma(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedGamut(const std::optional<std::string>& text);
    // The camera named by a model word in the text.
    static std::optional<std::string> inferredCameraModel(const std::string& text);
    // The trimmed model; nothing for a blank text or the bare maker name.
    static std::optional<std::string> normalizedCameraModel(const std::optional<std::string>& text);
    static std::string rawFormat(const std::string& searchText, const RawMetadataFields& fields);
    static std::optional<std::string> codecVariant(const std::string& searchText,
                                                   const RawMetadataFields& fields);

private:
    KitToolFinder findTool_;
};

} // namespace kb
