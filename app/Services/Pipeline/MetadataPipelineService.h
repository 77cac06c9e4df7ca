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

// A scan's record of camera and file kinds whose embedded ExifTool pass timed out. It lives for one
// scan, not for the process: a time-out on a busy machine must not take the embedded metadata from
// every later scan of the same card.
class ExifToolEmbeddedTimeoutRegistry {
public:
    bool contains(const std::string& key) const;
    void insert(const std::string& key);

private:
    mutable std::mutex mutex_;
    std::set<std::string> timedOutKeys_;
};

class MetadataPipelineService {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Seconds each tool step may run.
    struct Timeouts {
        double ffprobe = 0, mediaInfo = 0, quick = 0, embedded = 0;
        // The time-outs of a scan depth.
        static Timeouts forDepth(ScanDepth depth);
    };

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
        // Camera and file kinds whose embedded ExifTool pass timed out. One per scan: copies of these
        // services (the deep re-run's) share it, and a later scan tries such files again.
        std::shared_ptr<ExifToolEmbeddedTimeoutRegistry> embeddedTimeouts =
            std::make_shared<ExifToolEmbeddedTimeoutRegistry>();
        // Tests shorten the time-outs; the application keeps those of the scan depth.
        std::function<Timeouts(ScanDepth)> timeouts = Timeouts::forDepth;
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

} // namespace kb
