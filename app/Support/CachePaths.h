// Where the application's caches live on disk.
#pragma once

#include <filesystem>

namespace kb {

// The platform's per-user caches folder (XDG cache home), or the temporary folder when
// the platform reports none. Read afresh on each call so tests can point XDG_CACHE_HOME
// at a temporary folder.
std::filesystem::path userCachesFolder();

// <caches>/Kestrelbay: the root that holds both of the application's caches.
std::filesystem::path cacheRoot();

// <caches>/Kestrelbay/Previews: one folder per clip and still options.
std::filesystem::path stillsCacheRoot();

// <caches>/Kestrelbay/MetadataToolResults: saved tool outputs (in version sub-folders).
std::filesystem::path toolResultCacheRoot();

} // namespace kb
