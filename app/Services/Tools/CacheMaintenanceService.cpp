// Cache pruning. File properties come from lstat(2), so symbolic links are never followed
// and a link to a folder is neither walked nor counted.
#include "Services/Tools/CacheMaintenanceService.h"

#include "Support/CachePaths.h"
#include "Support/SettingsBackend.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kb::CacheMaintenanceService {

namespace fs = std::filesystem;

namespace {

bool isHidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// Entry names of a folder (without "." and ".."); none when it cannot be opened.
std::optional<std::vector<std::string>> listNames(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Visits every regular file below `folder`, depth first, skipping hidden names and never
// following links. A failed lstat is handed to `onStatError` (with its errno), which says
// whether to carry on; false ends the walk and the result is false.
template <class OnFile, class OnStatError>
bool forEachRegularFile(const fs::path& folder, OnFile&& onFile, OnStatError&& onStatError) {
    std::vector<fs::path> pending;
    auto queueChildren = [&](const fs::path& dir) {
        if (auto names = listNames(dir))
            for (const std::string& name : *names)
                if (!isHidden(name))
                    pending.push_back(dir / name);
    };
    queueChildren(folder);
    while (!pending.empty()) {
        const fs::path item = std::move(pending.back());
        pending.pop_back();
        struct stat st {};
        if (::lstat(item.c_str(), &st) != 0) {
            if (!onStatError(errno))
                return false;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            queueChildren(item);
        else if (S_ISREG(st.st_mode))
            onFile(item, st);
    }
    return true;
}

Clock::time_point modificationTime(const struct stat& st) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

Clock::time_point cutoffFor(Clock::time_point now, double maxAgeSeconds) {
    return now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxAgeSeconds));
}

// Deletes a stills folder; true when it is gone afterwards (also when another run
// removed it first).
bool removeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!ec)
        return true;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT;
}

// The newer of a stills folder's own modification time and its newest file's: the still
// writer's first step, creating the folder (or adding a file to it), shows only there.
Clock::time_point folderActivity(const struct stat& folderStat, const CacheInfo& info) {
    return std::max(modificationTime(folderStat), info.lastModified);
}

// True when the folder was not touched since `graceCutoff`; read afresh just before a
// deletion, so a writer that started after the folder was measured keeps it.
bool quietSince(const fs::path& folder, Clock::time_point graceCutoff) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::error_code error;
    const auto info = cacheInfo(folder, error);
    return info && folderActivity(st, *info) < graceCutoff;
}

} // namespace

double cacheRetentionAge(std::optional<std::int64_t> maxAgeDays) {
    std::optional<std::int64_t> days = maxAgeDays;
    if (!days) {
        days = standardSettingsBackend()->integer(QStringLiteral("settings.cacheRetentionDays"));
        if (!days)
            return defaultRetentionSeconds;
    }
    if (*days > 1)
        return static_cast<double>(std::min(*days, longestRetentionDays)) * 86'400.0;
    return shortestRetentionSeconds;
}

std::optional<CacheInfo> cacheInfo(const fs::path& folder, std::error_code& error) {
    error.clear();
    CacheInfo info;
    const bool complete = forEachRegularFile(
        folder,
        [&](const fs::path&, const struct stat& st) {
            info.allocatedBytes += static_cast<std::int64_t>(st.st_blocks) * 512;
            info.lastModified = std::max(info.lastModified, modificationTime(st));
        },
        [&](int err) {
            // An item removed while we walk (an overlapping run, the still writer) is
            // simply gone; anything else ends the measurement.
            if (err == ENOENT)
                return true;
            error = std::error_code(err, std::generic_category());
            return false;
        });
    if (!complete)
        return std::nullopt;
    return info;
}

std::error_code prunePreviewCache(const fs::path& folder, Clock::time_point now, double maxAgeSeconds,
                                  std::int64_t maxBytes) {
    auto names = listNames(folder);
    if (!names)
        return {};
    // readdir order is arbitrary; a sorted listing makes ties in the size pass predictable.
    std::sort(names->begin(), names->end());
    const Clock::time_point cutoff = cutoffFor(now, maxAgeSeconds);
    const Clock::time_point graceCutoff = now - stillsWriteGracePeriod;

    struct Entry {
        fs::path path;
        CacheInfo info; // lastModified: the folder's activity (folderActivity)
    };
    std::vector<Entry> kept;
    for (const std::string& name : *names) {
        if (isHidden(name))
            continue;
        const fs::path entry = folder / name;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0) {
            if (errno == ENOENT) // deleted by an overlapping run after we listed it
                continue;
            return std::error_code(errno, std::generic_category());
        }
        if (!S_ISDIR(st.st_mode))
            continue;
        std::error_code error;
        const auto info = cacheInfo(entry, error);
        if (!info)
            return error;
        const Clock::time_point activity = folderActivity(st, *info);
        if (activity >= graceCutoff) {
            // Possibly being written: it stays, and its bytes count towards the cap.
            kept.push_back({entry, {info->allocatedBytes, activity}});
            continue;
        }
        // A folder without files holds no stills; it goes once the grace period is over.
        const bool holdsNoFiles = info->lastModified == Clock::time_point::min();
        if (holdsNoFiles || activity < cutoff)
            removeFolder(entry);
        else
            kept.push_back({entry, {info->allocatedBytes, activity}});
    }

    std::int64_t total = 0;
    for (const Entry& e : kept)
        total += e.info.allocatedBytes;
    if (total <= maxBytes)
        return {};
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        return a.info.lastModified < b.info.lastModified;
    });
    for (const Entry& e : kept) {
        if (total <= maxBytes)
            break;
        // Only space that was really freed counts; an entry that cannot be deleted, or that
        // is (or has just become) young enough to be in the middle of a write, stays in the
        // total and the next oldest one is tried.
        if (e.info.lastModified >= graceCutoff || !quietSince(e.path, graceCutoff))
            continue;
        if (removeFolder(e.path))
            total -= e.info.allocatedBytes;
    }
    return {};
}

void pruneMetadataCache(const fs::path& folder, Clock::time_point now, double maxAgeSeconds) {
    const Clock::time_point cutoff = cutoffFor(now, maxAgeSeconds);
    forEachRegularFile(
        folder,
        [&](const fs::path& item, const struct stat& st) {
            if (modificationTime(st) < cutoff)
                ::unlink(item.c_str());
        },
        [](int) { return true; });
}

namespace {

std::error_code pruneCacheRoot(const fs::path& root, Clock::time_point now, double maxAge) {
    if (std::error_code error = prunePreviewCache(root / "Previews", now, maxAge, stillsCacheCapBytes))
        return error;
    pruneMetadataCache(root / "MetadataToolResults", now, maxAge);
    return {};
}

} // namespace

std::error_code pruneDefaultCache(std::optional<std::int64_t> maxAgeDays) {
    return pruneCacheRoot(cacheRoot(), Clock::now(), cacheRetentionAge(maxAgeDays));
}

void pruneDefaultCacheInBackground(std::optional<std::int64_t> maxAgeDays) {
    // The folder comes from Qt's standard paths and the retention from the settings database, both
    // the GUI thread's: they are read here. A thread still pruning when the application quits
    // then only walks the file system while Qt and the settings are torn down around it.
    const fs::path root = cacheRoot();
    const double maxAge = cacheRetentionAge(maxAgeDays);
    std::thread([root, maxAge] {
        // Utility priority: a nice value for this thread only (Linux threads have their
        // own nice value; QThread priorities do nothing under SCHED_OTHER).
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        (void)pruneCacheRoot(root, Clock::now(), maxAge);
    }).detach();
}

} // namespace kb::CacheMaintenanceService
