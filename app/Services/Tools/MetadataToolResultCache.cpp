// Tool-result cache: keys from file identity, FNV-1a entry names and atomic entry writes.
#include "Services/Tools/MetadataToolResultCache.h"

#include "GenericRawKit/TextDecoding.h"
#include "Support/CachePaths.h"
#include "Support/NativeFiles.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kb {
namespace {

// Answers a tool request from a file on disk when one fits, and otherwise runs the producer and
// stores its text. A request becomes a CacheKey, the key's description is hashed into a file name,
// and that file's text is the answer. A changed size or modification time gives another name, so
// an outdated entry is no longer looked up rather than overwritten. One mutex guards the disk work
// of json, cached and removeAll, but not the run of the producer.
fs::path standardised(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // Without an absolute form the path is used as given, so building a key does not fail here.
    if (ec)
        absolute = path;
    // Works on the text alone and follows no links: "/a/./b/../c" becomes "/a/c".
    fs::path normal = absolute.lexically_normal();
    // "a/b/" and "a/b" name the same file.
    std::string text = normal.string();
    // The size test keeps the root "/" from shrinking to an empty path.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::chrono::system_clock::time_point modificationTime(const struct stat& st) {
    // Seconds and nanoseconds add up to a nanosecond duration, which the cast cuts to the clock's
    // own tick, as that may be coarser.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Reads the whole file; nothing when it cannot be read.
std::optional<std::string> readWhole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal can interrupt the read before any data arrives; that is retried, not taken
            // for an unreadable entry.
            if (errno == EINTR)
                continue;
            ::close(fd);
            // What was read so far is dropped, so a half-read entry never passes for a whole one.
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

// An entry's text when it can serve as an answer.
std::optional<std::string> usableEntry(const fs::path& entry) {
    auto text = readWhole(entry);
    // An empty or non-UTF-8 entry counts as a miss, which makes json run the producer again and
    // replace it.
    if (text && !text->empty() && isValidUtf8(*text))
        return text;
    return std::nullopt;
}

} // namespace

std::string MetadataToolResultCache::CacheKey::description() const {
    std::string text;
    text.reserve(256);
    // The order of the fields and the separator are part of what gets hashed. Changing either
    // renames the entries, and those already on disk are no longer found.
    text += schemaVersion + "|" + tool + "|" + executablePath + "|" + std::to_string(executableSize) + "|" +
            std::to_string(executableModifiedAtMilliseconds) + "|" + argumentsSignature + "|" + filePath +
            "|" + fileIdentifier.value_or("") + "|" + std::to_string(fileSize) + "|" +
            std::to_string(fileModifiedAtMilliseconds);
    return text;
}

MetadataToolResultCache& MetadataToolResultCache::shared() {
    static MetadataToolResultCache cache;
    return cache;
}

MetadataToolResultCache::MetadataToolResultCache(std::optional<fs::path> rootURL)
    : root_(rootURL ? *rootURL : toolResultCacheRoot()) {}

std::string MetadataToolResultCache::fnv1a64Hex(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    // The byte must be unsigned: a signed char above 0x7F would sign-extend and flip the upper
    // bits of the hash as well. The multiplication wraps modulo 2^64, as FNV-1a expects. Empty
    // input skips the loop and gives "cbf29ce484222325".
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Digits are filled from the right, lowest four bits first, so leading zeros stay and the name
    // has 16 digits whatever the hash.
    for (int i = 15; i >= 0; --i) {
        text[static_cast<size_t>(i)] = digits[hash & 0xF];
        hash >>= 4;
    }
    return text;
}

int64_t
MetadataToolResultCache::timestampMilliseconds(std::optional<std::chrono::system_clock::time_point> time) {
    if (!time)
        return 0;
    const double seconds = std::chrono::duration<double>(time->time_since_epoch()).count();
    // 1.5006 seconds gives 1500.6 and is stored as 1501.
    return static_cast<int64_t>(std::llround(seconds * 1000.0));
}

MetadataToolResultCache::CacheKey MetadataToolResultCache::cacheKey(const std::string& tool,
                                                                    const std::string& executablePath,
                                                                    const std::string& argumentsSignature,
                                                                    const fs::path& fileURL) const {
    struct stat media {};
    // stat follows links, so size, time and identity are those of the target, while filePath keeps
    // the path as it was spelled.
    if (::stat(fileURL.c_str(), &media) != 0)
        throw fs::filesystem_error("Could not read the media file's attributes", fileURL,
                                   std::error_code(errno, std::generic_category()));
    CacheKey key;
    key.tool = tool;
    key.executablePath = standardised(executablePath).string();
    // An executable that cannot be examined (an in-process producer's pseudo path) keys on zeros.
    struct stat exe {};
    if (::stat(key.executablePath.c_str(), &exe) == 0) {
        key.executableSize = static_cast<int64_t>(exe.st_size);
        key.executableModifiedAtMilliseconds = timestampMilliseconds(modificationTime(exe));
    }
    key.argumentsSignature = argumentsSignature;
    key.filePath = standardised(fileURL).string();
    // Device and inode stand in for the file's resource identifier.
    key.fileIdentifier = std::to_string(static_cast<uint64_t>(media.st_dev)) + ":" +
                         std::to_string(static_cast<uint64_t>(media.st_ino));
    key.fileSize = static_cast<int64_t>(media.st_size);
    key.fileModifiedAtMilliseconds = timestampMilliseconds(modificationTime(media));
    return key;
}

fs::path MetadataToolResultCache::entryPath(const CacheKey& key) const {
    // The schema version is both the folder name and part of the hashed text, giving root/v1/<16
    // digits>.json. A new version therefore starts in an empty folder.
    return root_ / key.schemaVersion / (fnv1a64Hex(key.description()) + ".json");
}

std::string MetadataToolResultCache::json(const std::string& tool, const std::string& executablePath,
                                          const std::string& argumentsSignature, const fs::path& fileURL,
                                          const Producer& producer) {
    fs::path entry;
    {
        std::lock_guard lock(mutex_);
        // The key is taken before the producer runs, and the same path is used for the later
        // write. If the media file changes meanwhile, the text is filed under the earlier state
        // and the next request computes a different key.
        entry = entryPath(cacheKey(tool, executablePath, argumentsSignature, fileURL));
        if (auto text = usableEntry(entry))
            return *text;
    }
    // The lock is free while the tool runs; two misses of one key both produce, the later write wins.
    std::string produced = producer();
    std::lock_guard lock(mutex_);
    // The constructor creates no folders, and removeAll may have deleted them while the producer
    // ran, so they are made right before the write.
    fs::create_directories(entry.parent_path());
    // A reader sees the old entry or the whole new one. The temporary name is not hidden: the cache
    // pruning passes over hidden files, and one left behind by a crash must still expire.
    NativeFiles::replaceFile(entry, produced, false, NativeFiles::Temporary::visible);
    return produced;
}

std::optional<std::string> MetadataToolResultCache::cached(const std::string& tool,
                                                           const std::string& executablePath,
                                                           const std::string& argumentsSignature,
                                                           const fs::path& fileURL) {
    std::lock_guard lock(mutex_);
    try {
        // cacheKey throws for an unreadable media file, which is turned into a miss here;
        // exceptions of other types still reach the caller.
        return usableEntry(entryPath(cacheKey(tool, executablePath, argumentsSignature, fileURL)));
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

void MetadataToolResultCache::removeAll() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // Looks at the root itself and not at a link's target, so a dangling link still counts as
    // present and is removed. A root that cannot be examined is treated like a missing one.
    if (!fs::exists(fs::symlink_status(root_, ec)))
        return;
    // The throwing overload is used, so a failed deletion reaches the caller.
    fs::remove_all(root_);
}

} // namespace kb
