// Which RAW metadata providers are switched off, as the provider registry takes it.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace kb {

struct RawMetadataProviderSettings {
    std::set<std::string> disabledProviderIDs;
    std::map<std::string, std::string> sdkSearchPaths;

    bool isEnabled(const std::string& providerID) const { return disabledProviderIDs.count(providerID) == 0; }

    // Both keys are required.
    static std::optional<RawMetadataProviderSettings> fromJson(const nlohmann::json& json);

    bool operator==(const RawMetadataProviderSettings&) const = default;
};

nlohmann::json toJson(const RawMetadataProviderSettings& settings);

} // namespace kb
