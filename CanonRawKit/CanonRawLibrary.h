// The format kit for Canon Cinema RAW Light media (.crm, .rmf and Canon-named MXF clips): metadata
// from a fixed list of ExifTool tags topped up from ffprobe and MediaInfo, and the preview image
// the camera embeds in the file as the still.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "GenericRawKit/RawFormatLibrary.h"
#include "GenericRawKit/RawMetadataParser.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

class CanonRawLibrary : public RawFormatLibrary {
public:
    explicit CanonRawLibrary(KitToolFinder findTool = applicationToolFinder());

    std::string id() const override { return "canonrawkit"; }
    std::string displayName() const override { return "CanonRawKit"; }
    // The extensions the kit claims, for the kit and the application's provider alike.
    static constexpr std::array<std::string_view, 3> kExtensions{"crm", "rmf", "mxf"};
    std::vector<std::string> supportedExtensions() const override {
        return {kExtensions.begin(), kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"com.canon.crm-raw"}; }
    RawLibraryAvailability availability() const override;
    // By name only; the file is never opened.
    bool canHandle(const std::filesystem::path& file) const override;
    // Throws RawKitError for a file canHandle refuses, and what the ExifTool run and its JSON throw.
    kit::RawClipMetadata extractMetadata(const std::filesystem::path& file) const override;
    // The embedded preview image as the camera wrote it, or a poster; the requested time is not used.
    RawPreviewImage generatePreview(const std::filesystem::path& file,
                                    const RawPreviewOptions& options) const override;

    // The first map's candidate that is not blank, for the aliases in order (a "main" group key,
    // the plain key, then the alias lookup).
    static std::optional<std::string> firstValue(const std::vector<const RawMetadataFields*>& maps,
                                                 const std::vector<std::string_view>& aliases);
    // The first non-blank candidate as a number: a/b, else its digits and points.
    static std::optional<double> firstDouble(const std::vector<const RawMetadataFields*>& maps,
                                             const std::vector<std::string_view>& aliases);
    // A start time code as text; a bare number is the camera's packed form (0x10000000 is 10:00:00:00).
    static std::optional<std::string> normalizedCanonTimecode(const std::optional<std::string>& text);

private:
    KitToolFinder findTool_;
};

} // namespace kb
