// The clip thumbnail: the placeholder, or the clip's first still decoded at the thumbnail's size.
#include "Views/ClipThumbnailView.h"

#include "Views/ClipStillImage.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kb {

namespace {

// Shows a clip's first still, or a faint rounded rectangle when it has none, by two routes. As a
// widget, setClip() hands the still to a child view that draws itself, and hasStill_ decides
// whether the child or paintEvent() draws. The static paint() makes the same choice for a caller's
// own painter and an image the caller supplies.
void paintPlaceholder(QPainter& painter, const QRectF& bounds, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, ClipThumbnailView::cornerRadius, ClipThumbnailView::cornerRadius);
    painter.fillPath(shape, ui::withOpacity(ui::color(ui::ColorRole::secondary, palette), 0.18));
    painter.restore();
}

} // namespace

ClipThumbnailView::ClipThumbnailView(QWidget* parent) : QWidget(parent), still_(new ClipStillImage(this)) {
    still_->setCornerRadius(cornerRadius);
    still_->hide();
}

void ClipThumbnailView::setClip(const ClipMetadata& clip) {
    hasStill_ = clip.thumbnailPath.has_value();
    if (hasStill_) {
        // Decoding counts device pixels: a 60 x 40 widget at a ratio of 2 asks for 120 x 80.
        still_->setDecodeSize(size() * devicePixelRatio());
        still_->setFrame(StillFrame::of(clip));
        still_->setSource(QString::fromStdString(*clip.thumbnailPath), clip.lutPath, clip.colorInfo);
    }
    still_->setVisible(hasStill_);
    update();
}

ClipStillImage* ClipThumbnailView::stillImage() const {
    return hasStill_ ? still_ : nullptr;
}

void ClipThumbnailView::paint(QPainter& painter, const QRectF& bounds, const ClipMetadata& clip,
                              const QImage& image, const QPalette& palette) {
    // The path decides, not the image: a still that is yet to load has a null image and goes to
    // paintStill().
    if (!clip.thumbnailPath) {
        paintPlaceholder(painter, bounds, palette);
        return;
    }
    ClipStillImage::paintStill(painter, bounds, image, StillFrame::of(clip), cornerRadius,
                               ui::withOpacity(ui::color(ui::ColorRole::secondary, palette), 0.16));
}

void ClipThumbnailView::paintEvent(QPaintEvent*) {
    if (hasStill_)
        return; // the still view draws itself
    QPainter painter(this);
    paintPlaceholder(painter, rect(), palette());
}

void ClipThumbnailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the child, so its geometry must follow the widget's by hand.
    still_->setGeometry(rect());
}

} // namespace kb
