// The still view of the inspector hero and the thumbnails: background load, frame and stretch.
#include "Views/ClipStillImage.h"

#include "Models/DrawableDesqueeze.h"
#include "Stores/StillLoader.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace kb {

// A storage ratio of 4:3 with a factor of 2 gives a frame of 2.67. If the storage ratio is
// missing, not finite or not positive, the frame stays 16:9 but still carries the factor.
StillFrame StillFrame::of(const ClipMetadata& clip) {
    StillFrame frame;
    const auto factor = drawableDesqueeze(clip.desqueezeFactor);
    frame.desqueezeFactor = factor.value_or(1.0);
    if (const auto storage = clip.storageAspectRatio(); storage && std::isfinite(*storage) && *storage > 0)
        frame.aspectRatio = *storage * frame.desqueezeFactor;
    return frame;
}

ClipStillImage::ClipStillImage(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    stretch_ = new QVariantAnimation(this);
    stretch_->setDuration(160);
    stretch_->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation moves shownDesqueeze_ alone; frame_ already holds the final factor.
    connect(stretch_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownDesqueeze_ = value.toDouble();
        update();
    });
}

// The key decides whether to load. A hidden view only notes the new source, and showEvent() loads
// it later.
void ClipStillImage::setSource(const QString& path, const std::optional<std::string>& lutPath,
                               const ClipColorInfo& colorInfo) {
    const QString key = StillLoader::loadKey(path, lutPath, colorInfo);
    path_ = path;
    lutPath_ = lutPath;
    colorInfo_ = colorInfo;
    if (key == loadKey_)
        return;
    loadKey_ = key;
    if (isVisible())
        startLoad();
}

void ClipStillImage::setFrame(StillFrame frame) {
    const double previous = frame_.desqueezeFactor;
    const bool aspectChanged = frame.aspectRatio != frame_.aspectRatio;
    frame_ = frame;
    // The height for a given width depends on the ratio, so the layout has to ask again.
    if (aspectChanged)
        updateGeometry();
    if (frame.desqueezeFactor != previous) {
        stretch_->stop();
        if (ui::animationsEnabled() && isVisible()) {
            // Starts from the factor on screen: a stretch from 1 to 2 interrupted at 1.5 goes on
            // from 1.5 without a jump.
            stretch_->setStartValue(shownDesqueeze_);
            stretch_->setEndValue(frame.desqueezeFactor);
            stretch_->start();
        } else {
            shownDesqueeze_ = frame.desqueezeFactor;
        }
    }
    update();
}

void ClipStillImage::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

// At 16:9 a width of 320 gives 180. The lower bounds prevent a division by zero and a height of 0.
int ClipStillImage::heightForWidth(int width) const {
    return std::max(1, int(std::lround(width / std::max(0.01, frame_.aspectRatio))));
}

QSize ClipStillImage::sizeHint() const {
    return {320, heightForWidth(320)};
}

void ClipStillImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every appearance reads the file again; nothing is kept between appearances.
    startLoad();
}

void ClipStillImage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ++generation_; // a load still running for this appearance is not taken
}

void ClipStillImage::startLoad() {
    if (path_.isEmpty())
        return;
    // Each load remembers its own number: if load 5 starts while 4 is running, the answer of 4 no
    // longer matches and is dropped.
    const quint64 generation = ++generation_;
    ++loadCount_;
    StillLoader::loadAsync(this, {path_, lutPath_, colorInfo_, decodeSize_},
                           [this, generation](QImage image) {
                               if (generation != generation_)
                                   return;
                               // The previous still stays visible until this moment, never the empty
                               // background.
                               image_ = std::move(image);
                               update();
                               emit imageLoaded();
                           });
}

// Tries the full width first. For 4:3 in 200 by 100 that needs a height of 150, so the height wins
// and the frame is 133.3 by 100. The negated test also catches a NaN ratio.
QRectF ClipStillImage::fittedFrame(const QRectF& bounds, double aspectRatio) {
    if (bounds.isEmpty() || !(aspectRatio > 0))
        return bounds;
    QSizeF size(bounds.width(), bounds.width() / aspectRatio);
    if (size.height() > bounds.height())
        size = QSizeF(bounds.height() * aspectRatio, bounds.height());
    QRectF frame(QPointF(), size);
    frame.moveCenter(bounds.center());
    return frame;
}

void ClipStillImage::paintStill(QPainter& painter, const QRectF& bounds, const QImage& image,
                                StillFrame frame, double cornerRadius, const QColor& background) {
    const QRectF box = fittedFrame(bounds, frame.aspectRatio);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, cornerRadius, cornerRadius);
    // Cuts off whatever the stretch pushes past the frame.
    painter.setClipPath(clip);
    painter.fillRect(box, background);
    if (!image.isNull()) {
        // Fitted by the picture's own proportions, then stretched about the frame's centre.
        QRectF picture = fittedFrame(box, double(image.width()) / std::max(1, image.height()));
        // setWidth() keeps the left edge, so the centre is saved and restored. In a 320 by 120
        // box, a 4:3 picture fits as 160 by 120, and a factor of 2 widens it to the full 320.
        const QPointF centre = picture.center();
        picture.setWidth(picture.width() * frame.desqueezeFactor);
        picture.moveCenter(centre);
        painter.drawImage(picture, image);
    }
    painter.restore();
}

void ClipStillImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Takes the frame's final shape but the factor of the moment, so during an animation only the
    // picture stretches.
    StillFrame shown = frame_;
    shown.desqueezeFactor = shownDesqueeze_;
    paintStill(painter, rect(), image_, shown, cornerRadius_,
               ui::withOpacity(ui::color(ui::ColorRole::secondary, palette()), 0.16));
}

} // namespace kb
