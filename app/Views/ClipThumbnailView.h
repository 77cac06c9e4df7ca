// A clip's one-still thumbnail: its first still in the clip's frame with a 5-point corner, or a
// faint placeholder when the clip has no still yet. It takes the size its container gives it.
#pragma once

// moc cannot parse the standard library's concepts, which the clip record's headers pull in.
#ifndef Q_MOC_RUN
#include "Models/ClipModels.h"
#endif

#include <QWidget>

class QPainter;

namespace kb {

class ClipStillImage;

class ClipThumbnailView : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 5.0;

    explicit ClipThumbnailView(QWidget* parent = nullptr);

    void setClip(const ClipMetadata& clip);
    // The still view while the clip has a still; null while the placeholder shows.
    ClipStillImage* stillImage() const;

    // Draws the thumbnail of `clip` into `bounds` with `image` (already loaded; null while it loads)
    // as the widget does; the clip table's cells use it.
    static void paint(QPainter& painter, const QRectF& bounds, const ClipMetadata& clip, const QImage& image,
                      const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClipStillImage* still_;
    bool hasStill_ = false;
};

} // namespace kb
