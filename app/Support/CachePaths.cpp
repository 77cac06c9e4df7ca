// Cache locations, from QStandardPaths.
#include "Support/CachePaths.h"

#include <QDir>
#include <QStandardPaths>

namespace kb {

namespace {

// toStdString() gives UTF-8, which std::filesystem takes as the path's bytes on Linux.
std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

} // namespace

std::filesystem::path userCachesFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without this fallback an empty base would make cacheRoot() the relative path "Kestrelbay",
    // resolved against the working directory.
    if (base.isEmpty())
        return toPath(QDir::tempPath());
    return toPath(base);
}

std::filesystem::path cacheRoot() {
    return userCachesFolder() / "Kestrelbay";
}

std::filesystem::path stillsCacheRoot() {
    return cacheRoot() / "Previews";
}

std::filesystem::path toolResultCacheRoot() {
    return cacheRoot() / "MetadataToolResults";
}

} // namespace kb
