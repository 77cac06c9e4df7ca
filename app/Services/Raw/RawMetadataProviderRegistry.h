// The ordered RAW metadata providers of one scan (or of the RAW SDK pane) with the user's
// provider switches.
#pragma once

#include "Models/RawMetadataProviderSettings.h"
#include "Services/Raw/RawMetadataProvider.h"

#include <memory>
#include <optional>
#include <vector>

namespace kb {

using RawMetadataProviderList = std::vector<std::shared_ptr<const RawMetadataProvider>>;

struct RawMetadataProviderRegistry {
    RawMetadataProviderList providers;
    RawMetadataProviderSettings settings;

    // Without a list, a freshly made default list; a given list, even an empty one, is kept.
    explicit RawMetadataProviderRegistry(std::optional<RawMetadataProviderList> providers,
                                         RawMetadataProviderSettings settings);

    // The providers the user has not switched off (exact, case-sensitive id match), in list order.
    RawMetadataProviderList activeProviders() const;
    // One row per provider, disabled ones included; a disabled provider's availability is not asked.
    std::vector<SDKProviderDiagnostics> diagnostics() const;
};

} // namespace kb
