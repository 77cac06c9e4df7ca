// RAW metadata providers' status for the settings.
#include "Stores/SDKProviderStatus.h"

#include "Services/Raw/RawMetadataProviderRegistry.h"

namespace kb::SDKProviderStatus {

std::vector<SDKProviderDiagnostics> defaultProviders() {
    return RawMetadataProviderRegistry(std::nullopt, {}).diagnostics();
}

} // namespace kb::SDKProviderStatus
