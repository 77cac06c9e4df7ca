// Thumbnail cache of the clip table: scaled background loads, least recently used dropped first.
#include "Views/ThumbnailCache.h"

#include "Stores/StillLoader.h"

#include <QDateTime>
#include <QFileInfo>

namespace kb {

ThumbnailCache::ThumbnailCache(int capacity, QObject* parent) : QObject(parent), capacity_(capacity) {}

QImage ThumbnailCache::thumbnail(const ClipMetadata& clip, QSize size) {
    if (!clip.thumbnailPath)
        return {};
    const QString path = QString::fromStdString(*clip.thumbnailPath);
    // The modification time is part of the key: regenerated stills are written under the same names.
    const QString key = StillLoader::loadKey(path, clip.lutPath, clip.colorInfo) + QLatin1Char('@') +
                        QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
                        QLatin1Char('@') +
                        QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
    if (const auto found = index_.find(key); found != index_.end()) {
        entries_.splice(entries_.begin(), entries_, found.value());
        return entries_.front().image;
    }
    if (loading_.contains(key))
        return {};
    loading_.insert(key);
    ++loadsStarted_;
    StillLoader::loadAsync(this, {path, clip.lutPath, clip.colorInfo, size}, [this, key](QImage image) {
        loading_.remove(key);
        // A still that cannot be read is remembered as a null image, so it is not read again on
        // every paint; a changed key (new still, LUT or colour) loads afresh.
        entries_.push_front({key, std::move(image)});
        index_.insert(key, entries_.begin());
        while (int(entries_.size()) > capacity_) {
            index_.remove(entries_.back().key);
            entries_.pop_back();
        }
        emit thumbnailReady();
    });
    return {};
}

} // namespace kb
