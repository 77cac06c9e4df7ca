// The stills cache's folder layout, key and listing.
#include "Stores/StillsCache.h"

#include "Services/Tools/MetadataText.h"
#include "Services/Tools/MetadataToolResultCache.h"
#include "Support/CachePaths.h"
#include "Support/FileAttributes.h"
#include "Support/NaturalOrder.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace kb {

namespace fs = std::filesystem;

namespace {

// "." and ".." resolved without touching the disk, and no trailing separator, so two spellings
// of one path share a key while a symbolic link and its target do not.
std::string standardized(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Linux has no file resource identifier: the device and inode numbers (8 bytes each, little
// endian) stand in as a byte string, written in Base64 as any byte identifier is.
std::string resourceIdentifier(const FileAttributes& attributes) {
    std::array<char, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((attributes.device >> (8 * i)) & 0xff);
        bytes[static_cast<std::size_t>(8 + i)] = static_cast<char>((attributes.inode >> (8 * i)) & 0xff);
    }
    return QByteArray(bytes.data(), int(bytes.size())).toBase64().toStdString();
}

bool isStillName(const std::string& name) {
    if (name.empty() || name.front() == '.')
        return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = metatext::lower(name.substr(dot + 1));
    return extension == "jpg" || extension == "jpeg" || extension == "png";
}

} // namespace

fs::path StillsCache::previewCacheFolder(const fs::path& clip, const ThumbnailGenerationOptions& options) {
    return stillsCacheRoot() / previewCacheKey(clip, options);
}

std::string StillsCache::previewCacheKey(const fs::path& clip, const ThumbnailGenerationOptions& options) {
    return fnv1a64Hex(keyText(clip, options));
}

std::string StillsCache::keyText(const fs::path& clip, const ThumbnailGenerationOptions& options) {
    // Read fresh on every call: nothing about the file is remembered between keys.
    const std::string path = standardized(clip);
    std::string identifier;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    try {
        const FileAttributes attributes = readFileAttributes(path);
        identifier = resourceIdentifier(attributes);
        size = attributes.size;
        modified = timestampMilliseconds(attributes.modified);
    } catch (const fs::filesystem_error&) {
        // An unreadable file still gets one stable key per path and options.
    }
    return "v4|" + path + "|" + identifier + "|" + std::to_string(size) + "|" + std::to_string(modified) +
           "|" + std::to_string(options.stillsPerClip) + "|" + offsetText(options.outerStillOffsetSeconds);
}

std::string StillsCache::fnv1a64Hex(std::string_view text) {
    return MetadataToolResultCache::fnv1a64Hex(text);
}

std::int64_t StillsCache::timestampMilliseconds(const std::optional<TimePoint>& date) {
    if (!date)
        return 0;
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(date->time_since_epoch()).count();
    std::int64_t milliseconds = nanoseconds / 1'000'000;
    const std::int64_t rest = nanoseconds % 1'000'000;
    if (rest >= 500'000)
        ++milliseconds;
    else if (rest <= -500'000)
        --milliseconds;
    return milliseconds;
}

std::optional<std::vector<fs::path>> StillsCache::cachedThumbnailURLs(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return std::nullopt;
    std::vector<fs::path> stills;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error)
            return std::nullopt;
        if (isStillName(entries->path().filename().string()))
            stills.push_back(entries->path());
    }
    if (error)
        return std::nullopt;
    const QCollator collator = naturalOrderCollator();
    std::stable_sort(stills.begin(), stills.end(), [&](const fs::path& a, const fs::path& b) {
        return collator.compare(QString::fromStdString(a.filename().string()),
                                QString::fromStdString(b.filename().string())) < 0;
    });
    return stills;
}

std::string StillsCache::offsetText(double seconds) {
    std::array<char, 64> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds).ptr;
    std::string text(buffer.data(), end);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace kb
