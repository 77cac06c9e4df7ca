// One row of the RAW SDK pane: a provider's identity, version, availability and last error.
#pragma once

#include "Models/SDKAvailabilityStatus.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kb {

struct SDKProviderDiagnostics {
    std::string providerID; // also the row's identity
    std::string displayName;
    std::optional<std::string> version;
    SDKAvailabilityStatus status = SDKAvailabilityStatus::notInstalled;
    std::vector<std::string> supportedExtensions;
    std::optional<std::string> lastError;

    const std::string& id() const { return providerID; }

    // providerID, displayName, status and supportedExtensions are required.
    static std::optional<SDKProviderDiagnostics> fromJson(const nlohmann::json& json);

    bool operator==(const SDKProviderDiagnostics&) const = default;
};

nlohmann::json toJson(const SDKProviderDiagnostics& diagnostics);

} // namespace kb
