// What the still strategies find outside themselves: the tool search, the tool-result cache, the
// qor-cmd search and the platform thumbnail service. Tests hand in their own.
#pragma once

#include "Services/Stills/PlatformThumbnailService.h"
#include "Services/Tools/ExternalToolLocator.h"
#include "Services/Tools/MetadataToolResultCache.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kb {

struct StillEnvironment {
    // The tool search's answer, one entry per tool (searched anew on every call).
    std::function<std::vector<ToolAvailability>()> availability = [] {
        return ExternalToolLocator().availability();
    };
    MetadataToolResultCache* cache = &MetadataToolResultCache::shared();
    // The application's resources folder (absent: none), where qor-cmd is looked for first.
    std::optional<std::filesystem::path> resourcesFolder = RawCLIProvider::mainResourcesFolder();
    // The general tool search for "qor-cmd" (the last qor-cmd candidate).
    std::function<std::optional<std::filesystem::path>()> qorCmdSearch = [] {
        return RawCLIProvider().url("qor-cmd");
    };
    std::shared_ptr<const PlatformThumbnailService> thumbnails = defaultPlatformThumbnailService();

    // The path of `tool` from the tool search, or nothing.
    std::optional<std::string> toolPath(ExternalTool tool) const {
        for (const auto& entry : availability())
            if (entry.tool == tool)
                return entry.path;
        return std::nullopt;
    }
};

} // namespace kb
