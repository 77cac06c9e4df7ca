// The stills cache on disk: <caches>/Kestrelbay/Previews/<key>, one key folder per clip file
// state and still options, and the stills found in a key folder.
#pragma once

#include "Models/ThumbnailGenerationOptions.h"
#include "Support/JsonCoding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

class StillsCache {
public:
    // The key folder of a clip file; nothing is created.
    static std::filesystem::path previewCacheFolder(const std::filesystem::path& clip,
                                                    const ThumbnailGenerationOptions& options);
    // 16 lower-case hexadecimal digits: FNV-1a 64 of keyText().
    static std::string previewCacheKey(const std::filesystem::path& clip,
                                       const ThumbnailGenerationOptions& options);
    // "v4|<path>|<identifier>|<size>|<mtime ms>|<stills>|<offset>", attributes read fresh.
    static std::string keyText(const std::filesystem::path& clip, const ThumbnailGenerationOptions& options);
    static std::string fnv1a64Hex(std::string_view text);
    // Milliseconds since 1970, rounded half away from zero; 0 for no date.
    static std::int64_t timestampMilliseconds(const std::optional<TimePoint>& date);
    // The visible .jpg/.jpeg/.png entries in natural order of their names; none when the folder
    // cannot be listed, empty when it holds no still.
    static std::optional<std::vector<std::filesystem::path>>
    cachedThumbnailURLs(const std::filesystem::path& folder);
    // The shortest text that reads back as the same double, with at least one digit after the point.
    static std::string offsetText(double seconds);
};

} // namespace kb
