// The stills cache's folder layout, key and listing.
#include "Stores/StillsCache.h"

namespace kb {

std::filesystem::path StillsCache::previewCacheFolder(const std::filesystem::path&,
                                                      const ThumbnailGenerationOptions&) {
    return {};
}
std::string StillsCache::previewCacheKey(const std::filesystem::path&, const ThumbnailGenerationOptions&) {
    return {};
}
std::string StillsCache::keyText(const std::filesystem::path&, const ThumbnailGenerationOptions&) {
    return {};
}
std::string StillsCache::fnv1a64Hex(std::string_view) {
    return {};
}
std::int64_t StillsCache::timestampMilliseconds(const std::optional<TimePoint>&) {
    return 0;
}
std::optional<std::vector<std::filesystem::path>>
StillsCache::cachedThumbnailURLs(const std::filesystem::path&) {
    return std::nullopt;
}
std::string StillsCache::offsetText(double) {
    return {};
}

} // namespace kb
