// The adapter-backed Blackmagic RAW provider.
#include "Services/Raw/BlackmagicRAWMetadataProvider.h"

namespace kb {

SDKAvailabilityStatus BlackmagicRAWMetadataProvider::availabilityStatus() const {
    return adapter_.sdkIsAvailable() ? SDKAvailabilityStatus::installed : SDKAvailabilityStatus::notInstalled;
}

RawSDKMetadata BlackmagicRAWMetadataProvider::extractRawMetadata(const std::filesystem::path& file) const {
    if (adapter_.sdkIsAvailable())
        return adapter_.rawSDKMetadata(file, id());
    RawSDKMetadata record;
    record.providerID = id();
    record.warnings = {"Blackmagic RAW SDK not available; using container/ExifTool metadata only"};
    return record;
}

} // namespace kb
