// The Panasonic provider: it decides by Panasonic words in the file's name and the clip's metadata
// (the Panasonic kit only looks at the name) and asks a fresh Panasonic kit for the record.
#pragma once

#include "GenericRawKit/KitToolFinder.h"
#include "PanasonicRawKit/PanasonicRawLibrary.h"
#include "Services/Raw/RawMetadataProvider.h"

namespace kb {

class PanasonicRAWMetadataProvider : public RawMetadataProvider {
public:
    explicit PanasonicRAWMetadataProvider(KitToolFinder findTool = applicationToolFinder())
        : findTool_(std::move(findTool)) {}

    std::string id() const override { return "panasonicrawkit"; }
    std::string displayName() const override { return "Panasonic RAW / V-Log"; }
    MetadataSource metadataSource() const override { return MetadataSource::panasonicRAW; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {PanasonicRawLibrary::kExtensions.begin(), PanasonicRawLibrary::kExtensions.end()};
    }
    std::vector<std::string> supportedUTTypes() const override {
        return {"com.apple.quicktime-movie", "public.mpeg-4", "public.mxf", "public.mpeg-2-transport-stream"};
    }
    SDKAvailabilityStatus availabilityStatus() const override;
    // A supported extension and a Panasonic word in the file name, the detected camera, codec,
    // RAW format, picture profile, video format or gathered metadata. Folder names do not count.
    bool canHandle(const std::filesystem::path& file, const MetadataContext& context) const override;
    // The kit's record without decode gamma and gamut; the kit's errors pass out unchanged.
    RawSDKMetadata extractRawMetadata(const std::filesystem::path& file) const override;

private:
    KitToolFinder findTool_;
};

} // namespace kb
