// The Blackmagic RAW provider over the application's own adapter (not in the default list, which
// wraps the Blackmagic RAW kit instead).
#pragma once

#include "GenericRawKit/MediaExtensions.h"
#include "Services/Raw/BlackmagicRAWAdapter.h"
#include "Services/Raw/RawMetadataProvider.h"

namespace kb {

class BlackmagicRAWMetadataProvider : public RawMetadataProvider {
public:
    explicit BlackmagicRAWMetadataProvider(BlackmagicRAWAdapter adapter = BlackmagicRAWAdapter())
        : adapter_(std::move(adapter)) {}

    std::string id() const override { return "blackmagic-braw"; }
    std::string displayName() const override { return "Blackmagic RAW"; }
    MetadataSource metadataSource() const override { return MetadataSource::blackmagicBRAW; }
    std::vector<std::string> supportedFileExtensions() const override {
        return {std::string(mediaext::braw)};
    }
    std::vector<std::string> supportedUTTypes() const override { return {"com.blackmagic-design.braw"}; }
    SDKAvailabilityStatus availabilityStatus() const override;
    // Without the framework: a record holding only a warning. With it: the adapter's record, or its error.
    RawSDKMetadata extractRawMetadata(const std::filesystem::path& file) const override;

private:
    BlackmagicRAWAdapter adapter_;
};

} // namespace kb
