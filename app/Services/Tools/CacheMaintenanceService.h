// Pruning of the stills cache and the tool-result cache by age, and of the stills cache
// by total size.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kb::CacheMaintenanceService {

using Clock = std::chrono::system_clock;

inline constexpr std::int64_t stillsCacheCapBytes = 1'000'000'000;
inline constexpr double defaultRetentionSeconds = 2'592'000.0; // 30 days
inline constexpr double shortestRetentionSeconds = 86'400.0;   // 1 day
inline constexpr std::int64_t longestRetentionDays = 365;
// A stills folder changed this recently may be in the middle of being written (the still
// writer creates the folder first and fills it afterwards), so neither pass deletes it.
inline constexpr std::chrono::minutes stillsWriteGracePeriod{10};

// Prunes both caches under the user's cache root. With no day count the retention is read
// from "settings.cacheRetentionDays". Answers the error that ended the stills pass, if any;
// the tool-result cache is then left for the next run.
std::error_code pruneDefaultCache(std::optional<std::int64_t> maxAgeDays = std::nullopt);

// Runs pruneDefaultCache on a detached thread at lowered priority; the result is dropped. The
// folder and the retention are read on the calling thread, the thread touches only files.
void pruneDefaultCacheInBackground(std::optional<std::int64_t> maxAgeDays = std::nullopt);

// Retention age in seconds for a day count (or the stored setting when none is given).
double cacheRetentionAge(std::optional<std::int64_t> maxAgeDays);

// The pieces below are the passes pruneDefaultCache is made of; they take their folder so
// tests can run them on a temporary tree with a small cap.
//
// A stills folder's age is that of the newer of its own modification time and its newest
// file. A folder without files goes at any run once the grace period is over; other
// folders go by retention age and then, oldest first, down to the size cap. Folders
// younger than stillsWriteGracePeriod are never deleted.
std::error_code prunePreviewCache(const std::filesystem::path& folder, Clock::time_point now,
                                  double maxAgeSeconds, std::int64_t maxBytes);
void pruneMetadataCache(const std::filesystem::path& folder, Clock::time_point now, double maxAgeSeconds);

struct CacheInfo {
    std::int64_t allocatedBytes = 0;
    Clock::time_point lastModified = Clock::time_point::min();
};
// Allocated size and newest modification date of the regular files inside a stills folder.
std::optional<CacheInfo> cacheInfo(const std::filesystem::path& folder, std::error_code& error);

} // namespace kb::CacheMaintenanceService
