// The clip table's thumbnails, decoded at the size they are drawn at and kept in a small
// most-recently-used cache by load key and size: a table paints its cells far more often than a
// still view comes on screen, and must not read a file per paint.
#pragma once

// moc cannot parse the standard library's concepts, which the clip record's headers pull in.
#ifndef Q_MOC_RUN
#include "Models/ClipModels.h"
#endif

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <list>

namespace kb {

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailCache(int capacity = 400, QObject* parent = nullptr);

    // The clip's thumbnail at `size` (device pixels) when loaded; otherwise a null image, and its
    // load starts unless it is running already. A clip without a still gives a null image.
    QImage thumbnail(const ClipMetadata& clip, QSize size);

    int loadsStarted() const { return loadsStarted_; }

signals:
    // A thumbnail arrived; the cells showing it should be drawn again.
    void thumbnailReady();

private:
    struct Entry {
        QString key;
        QImage image;
    };

    int capacity_;
    std::list<Entry> entries_; // newest first
    QHash<QString, std::list<Entry>::iterator> index_;
    QSet<QString> loading_;
    int loadsStarted_ = 0;
};

} // namespace kb
