// A scan's enrichment of one base clip: sidecars, ffprobe, MediaInfo, ExifTool (quick and embedded
// passes), the brand interpreters and the RAW providers, in that order, then at most one deep re-run.
#pragma once

#include "Models/ClipModels.h"
#include "Models/ScanDepth.h"
#include "Services/Interpreters/MetadataInterpreterRegistry.h"
#include "Services/Raw/RawMetadataProviderRegistry.h"
#include "Services/Sidecars/SidecarMetadata.h"
#include "Services/Tools/ExternalToolLocator.h"
#include "Services/Tools/MetadataToolResultCache.h"
#include "Services/Tools/NormalizedMetadata.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kb {

class ExifToolSession;

class MetadataPipelineService {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Services {
        ExternalToolLocator locator;
        MetadataInterpreterRegistry registry{MetadataInterpreterRegistry::defaultInterpreters()};
        RawMetadataProviderRegistry rawProviders{std::nullopt, RawMetadataProviderSettings{}};
        std::shared_ptr<const SidecarMetadataProvider> sidecarProvider;
        MetadataToolResultCache* toolResultCache = &MetadataToolResultCache::shared();
        ExifToolSession* exifToolSession = nullptr; // the process's shared session when null
        // One ExifTool process per request instead of the long-lived session (tools without stay-open).
        bool oneShotExifTool = false;
        Clock clock = [] { return std::chrono::steady_clock::now(); };
    };

    MetadataPipelineService(Services services, ScanDepth scanDepth);

    // Never fails: a missing or failing tool becomes a clip warning and the next step runs.
    ClipMetadata enrich(const ClipMetadata& clip, const std::filesystem::path& file) const;

    bool shouldRunFFprobe(const ClipMetadata& clip, const std::filesystem::path& file) const;
    bool shouldRunExifTool(const ClipMetadata& clip, const std::filesystem::path& file) const;
    bool shouldRunEmbeddedExifTool(const NormalizedMetadata& metadata, const ClipMetadata& clip) const;
    static std::string embeddedTimeoutKey(const NormalizedMetadata& metadata,
                                          const std::filesystem::path& file);
    // Throws ToolJsonError when the text is no JSON.
    static NormalizedMetadata normalizedExifToolMetadata(const std::string& json);
    static NormalizedMetadata mergedNormalizedExifToolMetadata(const std::vector<std::string>& texts);
    static void flatten(const nlohmann::ordered_json& object, const std::string& prefix,
                        std::vector<std::pair<std::string, std::string>>& fields);
    // {"quickAndEmbeddedExifToolJSON":["<quick>","<embedded>"]}, each text a JSON string.
    static std::string combinedRawJSON(const std::vector<std::string>& texts);
    static std::vector<std::string> deepRetryReasons(const ClipMetadata& clip,
                                                     const std::filesystem::path& file);
    std::optional<ClipMetadata> deepRetryIfNeeded(const ClipMetadata& clip,
                                                  const std::filesystem::path& file) const;

    ScanDepth scanDepth() const { return scanDepth_; }

private:
    Services services_;
    ScanDepth scanDepth_;
};

// The process's record of camera and file kinds whose embedded ExifTool pass timed out.
class ExifToolEmbeddedTimeoutRegistry {
public:
    static ExifToolEmbeddedTimeoutRegistry& embeddedTimeouts();
    bool contains(const std::string& key) const;
    void insert(const std::string& key);

private:
    mutable std::mutex mutex_;
    std::set<std::string> timedOutKeys_;
};

} // namespace kb
