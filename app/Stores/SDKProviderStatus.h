// What the RAW metadata providers offer on this machine, for the settings that switch them.
#pragma once

#include "Models/SDKProviderDiagnostics.h"

#include <vector>

namespace kb::SDKProviderStatus {

// The default providers, freshly made, one row each with its availability; none is switched off here
// (callers apply the user's switched-off set themselves).
std::vector<SDKProviderDiagnostics> defaultProviders();

} // namespace kb::SDKProviderStatus
