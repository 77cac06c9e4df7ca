// The platform thumbnail stand-in over the freedesktop thumbnail cache, and the "-ql.jpg" still.
#include "Services/Stills/PlatformThumbnailService.h"

#include "Services/Stills/PreviewImageNormalizer.h"
#include "Services/Stills/StillError.h"
#include "Services/Stills/StillFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QUrl>

#include <cstdlib>

namespace kb {

// Finds a picture that was already made for a file and turns it into a still. The constructor
// settles the cache root: the given folder, else a non-empty XDG_CACHE_HOME, else the one under
// the home folder. A lookup hashes the file's URI into a name, tries the size folders from largest
// to smallest and skips pictures older than the file. The still generator works with any service,
// writes what it gets through PreviewImageNormalizer and turns a missing picture into an
// exception.
FreedesktopThumbnailService::FreedesktopThumbnailService(std::optional<std::filesystem::path> cacheRoot) {
    if (cacheRoot) {
        root_ = *cacheRoot;
    } else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
        root_ = std::filesystem::path(xdg) / "thumbnails";
    } else {
        root_ = std::filesystem::path(QDir::homePath().toStdString()) / ".cache" / "thumbnails";
    }
}

std::string FreedesktopThumbnailService::cacheFileName(const std::filesystem::path& file) {
    const auto uri = QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(file).string()))
                         .toEncoded(QUrl::FullyEncoded);
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex().toStdString() + ".png";
}

// The requested size is ignored, so the picture may be larger than asked for; callers scale it
// themselves.
std::optional<QImage> FreedesktopThumbnailService::thumbnail(const std::filesystem::path& file, int,
                                                             int) const {
    std::error_code ec;
    // Without the file's own time no cached picture can be judged fresh, so a missing or
    // unreadable file ends the lookup without throwing.
    const auto modified = std::filesystem::last_write_time(file, ec);
    if (ec)
        return std::nullopt;
    const auto name = cacheFileName(file);
    for (const char* size : {"xx-large", "x-large", "large", "normal"}) {
        const auto candidate = root_ / size / name;
        std::error_code ec2;
        const auto thumbTime = std::filesystem::last_write_time(candidate, ec2);
        // A candidate that doesn't exist sets the error and is passed over as well. Equal times
        // count as fresh.
        if (ec2 || thumbTime < modified)
            continue; // a stale picture of an older version of the file
        QImage image(QString::fromStdString(candidate.string()));
        // A picture that can't be decoded doesn't end the search; the next smaller size may still
        // load.
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

std::shared_ptr<const PlatformThumbnailService> defaultPlatformThumbnailService() {
    return std::make_shared<FreedesktopThumbnailService>();
}

std::filesystem::path PlatformThumbnailStills::generate(const PlatformThumbnailService& service,
                                                        const std::filesystem::path& clip,
                                                        const std::filesystem::path& into) {
    StillFiles::createFolder(into);
    const auto destination = into / (StillFiles::baseName(clip) + "-ql.jpg");
    const auto image = service.thumbnail(clip, StillFiles::kMaxWidth, StillFiles::kMaxHeight);
    if (!image || image->isNull())
        throw StillError(StillError::Code::fileReadUnknown,
                         "No thumbnail of " + clip.string() + " is available");
    PreviewImageNormalizer::writeImage(*image, destination, PreviewImageFileType::jpeg,
                                       StillFiles::kFrameGrabQuality);
    return destination;
}

} // namespace kb
