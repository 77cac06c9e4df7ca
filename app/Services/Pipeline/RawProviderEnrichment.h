// The last source of a clip's enrichment: the vendor RAW metadata providers. Each provider that
// takes the file gives one record, cached per file in the tool-result cache and written into the
// clip as fields and colour candidates.
#pragma once

#include "Models/ClipModels.h"
#include "Models/MetadataPipelineModels.h"
#include "Models/RawSDKMetadata.h"
#include "Services/Raw/RawMetadataProviderRegistry.h"
#include "Services/Tools/MetadataToolResultCache.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kb {

class RawProviderEnrichment {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // A provider that takes this long or longer is named in the clip's warnings.
    static constexpr double slowProviderSeconds = 2.5;

    RawProviderEnrichment(
        RawMetadataProviderRegistry registry, MetadataToolResultCache& cache,
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Asks every active provider that takes the file, in order, with one context made from the clip
    // as it is now. A failing provider leaves one warning and changes nothing else. Never throws.
    void applyRawProviders(const std::filesystem::path& file, RawMetadataBundle& bundle,
                           std::vector<std::string>& warnings, ClipMetadata& clip) const;

    // The provider's record from the cache, or from the provider (then stored). A stored text that no
    // longer reads as a record is replaced by a fresh answer. A record that carries warnings (a tool
    // was missing or failed, a fallback answered) is returned but not kept, so the next scan asks again.
    RawSDKMetadata cachedRawSDKMetadata(const RawMetadataProvider& provider,
                                        const std::filesystem::path& file) const;

    // The record's compact JSON; the bracketed text of its raw payload when it has no JSON form.
    static std::string encodedRawSDKMetadata(const RawSDKMetadata& record);
    // Writes one record into the clip: overrides for authoritative sources, fills otherwise,
    // candidates for the resolver.
    static void apply(const RawSDKMetadata& record, const RawMetadataProvider& provider, ClipMetadata& clip);
    static bool shouldApplyRawFormat(const std::optional<std::string>& newFormat,
                                     const std::optional<std::string>& currentFormat, MetadataSource source);
    static void appendSDKCandidate(MetadataSemanticType type, const std::optional<std::string>& value,
                                   const std::string& rawKey, MetadataSource source,
                                   std::vector<MetadataCandidate>& candidates, MetadataConfidence confidence);
    // Whether a provider with this source overrides camera, format, colour science and codec.
    static bool isAuthoritative(MetadataSource source);
    // The cache's argument signature of a provider: "v2|provider=<id>|version=<v>|source=<source>".
    static std::string argumentSignature(const RawMetadataProvider& provider);
    // Shortest exact decimal, always with a fraction: 24 -> "24.0".
    static std::string numberText(double value);

private:
    RawMetadataProviderRegistry registry_;
    MetadataToolResultCache& cache_;
    Clock clock_;
};

} // namespace kb
