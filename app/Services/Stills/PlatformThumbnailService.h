// The platform's thumbnail service. Linux has no service that draws a picture of any file on
// request, so the stand-in answers from the freedesktop thumbnail cache (pictures that file
// managers made earlier) and fails otherwise; callers fall through to their next strategy.
#pragma once

#include <QImage>

#include <filesystem>
#include <memory>
#include <optional>

namespace kb {

class PlatformThumbnailService {
public:
    virtual ~PlatformThumbnailService() = default;
    // A picture of the file, or nothing when the service has none. May throw.
    virtual std::optional<QImage> thumbnail(const std::filesystem::path& file, int maxWidth,
                                            int maxHeight) const = 0;
};

// Reads $XDG_CACHE_HOME/thumbnails (or ~/.cache/thumbnails): the largest of "xx-large", "x-large",
// "large" and "normal" under the MD5 of the file's URI, when it is newer than the file's content.
class FreedesktopThumbnailService : public PlatformThumbnailService {
public:
    // `cacheRoot` absent: the user's thumbnail folder.
    explicit FreedesktopThumbnailService(std::optional<std::filesystem::path> cacheRoot = std::nullopt);
    std::optional<QImage> thumbnail(const std::filesystem::path& file, int maxWidth,
                                    int maxHeight) const override;

    // The cache file name of `file`: the MD5 of its absolute file URI in lower-case hex, plus ".png".
    static std::string cacheFileName(const std::filesystem::path& file);

private:
    std::filesystem::path root_;
};

std::shared_ptr<const PlatformThumbnailService> defaultPlatformThumbnailService();

namespace PlatformThumbnailStills {
// Writes base + "-ql.jpg" (JPEG 0.82, fitted into 640 x 360). Throws the folder's or the writer's
// error, or StillError fileReadUnknown when the service has no picture.
std::filesystem::path generate(const PlatformThumbnailService& service, const std::filesystem::path& clip,
                               const std::filesystem::path& into);
} // namespace PlatformThumbnailStills

} // namespace kb
