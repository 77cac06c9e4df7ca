// On-disk cache of tool output per (tool, executable, arguments, media file), reused while none of
// them has changed. Entries are plain text files named by a hash of the key.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

class MetadataToolResultCache {
public:
    struct CacheKey {
        std::string schemaVersion = "v1";
        std::string tool;
        std::string executablePath; // absolute, "." and ".." removed, links kept
        int64_t executableSize = 0;
        int64_t executableModifiedAtMilliseconds = 0;
        std::string argumentsSignature;
        std::string filePath; // standardised like executablePath
        std::optional<std::string> fileIdentifier;
        int64_t fileSize = 0;
        int64_t fileModifiedAtMilliseconds = 0;

        // The ten fields joined with "|" (nothing escaped; an absent identifier is empty).
        std::string description() const;
        bool operator==(const CacheKey&) const = default;
    };

    using Producer = std::function<std::string()>;

    // The process-wide cache under the user's caches folder.
    static MetadataToolResultCache& shared();
    // `rootURL` absent: <caches>/Kestrelbay/MetadataToolResults. Creates nothing on disk.
    explicit MetadataToolResultCache(std::optional<std::filesystem::path> rootURL = std::nullopt);

    // The cached text on a hit; otherwise runs `producer` (outside the cache's lock), stores its
    // text atomically and returns it. Fails when the media file cannot be examined (before the
    // producer runs), when the producer fails (nothing stored), or when the entry cannot be written.
    std::string json(const std::string& tool, const std::string& executablePath,
                     const std::string& argumentsSignature, const std::filesystem::path& fileURL,
                     const Producer& producer);

    // The text json() would answer with from the cache without running a producer; nothing also when
    // the media file cannot be examined.
    std::optional<std::string> cached(const std::string& tool, const std::string& executablePath,
                                      const std::string& argumentsSignature,
                                      const std::filesystem::path& fileURL);

    // Throws std::filesystem::filesystem_error when the media file cannot be examined.
    CacheKey cacheKey(const std::string& tool, const std::string& executablePath,
                      const std::string& argumentsSignature, const std::filesystem::path& fileURL) const;

    // The entry file of `key`.
    std::filesystem::path entryPath(const CacheKey& key) const;

    // Deletes the root folder with everything in it; a missing root is fine.
    void removeAll();

    const std::filesystem::path& rootURL() const { return root_; }

    static std::string fnv1a64Hex(std::string_view bytes);
    // Milliseconds since 1970, rounded half away from zero; absent gives 0.
    static int64_t timestampMilliseconds(std::optional<std::chrono::system_clock::time_point> time);

private:
    std::filesystem::path root_;
    std::mutex mutex_;
};

} // namespace kb
