// Filtering and diagnostics of the provider list.
#include "Services/Raw/RawMetadataProviderRegistry.h"

#include "Services/Raw/DefaultRawMetadataProviders.h"

namespace kb {

RawMetadataProviderRegistry::RawMetadataProviderRegistry(std::optional<RawMetadataProviderList> providers,
                                                         RawMetadataProviderSettings settings)
    : providers(providers ? std::move(*providers) : DefaultRawMetadataProviders::make()),
      settings(std::move(settings)) {}

RawMetadataProviderList RawMetadataProviderRegistry::activeProviders() const {
    RawMetadataProviderList active;
    for (const auto& provider : providers)
        if (settings.isEnabled(provider->id()))
            active.push_back(provider);
    return active;
}

std::vector<SDKProviderDiagnostics> RawMetadataProviderRegistry::diagnostics() const {
    std::vector<SDKProviderDiagnostics> rows;
    rows.reserve(providers.size());
    for (const auto& provider : providers) {
        if (!settings.isEnabled(provider->id())) {
            rows.push_back(SDKProviderDiagnostics{
                provider->id(), provider->displayName(), provider->sdkVersion(),
                SDKAvailabilityStatus::disabledByUser, provider->supportedFileExtensions(), std::nullopt});
        } else {
            rows.push_back(provider->diagnostics());
        }
    }
    return rows;
}

} // namespace kb
