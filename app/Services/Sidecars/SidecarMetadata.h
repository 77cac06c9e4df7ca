// One parsed sidecar file, and the interface through which enrichment finds and reads a clip's sidecars.
#pragma once

#include "Models/MetadataPipelineModels.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kb {

struct SidecarMetadata {
    std::filesystem::path url;
    // The extension upper-cased ("XML", "CUBE"); empty for a name without one (ASSETMAP).
    std::string type;
    // The whole file as UTF-8; absent when unreadable, not UTF-8 or too large to hold.
    std::optional<std::string> rawText;
    std::vector<MetadataCandidate> candidates;
    std::vector<std::string> warnings;

    static std::optional<SidecarMetadata> fromJson(const nlohmann::json& json);
    friend bool operator==(const SidecarMetadata&, const SidecarMetadata&) = default;
};

nlohmann::json toJson(const SidecarMetadata& sidecar);

class SidecarMetadataProvider {
public:
    virtual ~SidecarMetadataProvider() = default;
    // The clip's sidecars in sidecar order; empty when nothing is found or the folder can't be read.
    virtual std::vector<std::filesystem::path> discoverSidecars(const std::filesystem::path& clip) const = 0;
    // May throw; the pipeline turns a failure into a clip warning. Our providers never throw.
    virtual SidecarMetadata parseSidecar(const std::filesystem::path& file) const = 0;
};

} // namespace kb
