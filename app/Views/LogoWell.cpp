// Report logo well.
#include "Views/LogoWell.h"

#include "Views/IconRegistry.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kb {

// Paints a square button by hand: a rounded outline, then the plus glyph or the logo. setLogoPath
// loads the image once and asks for a repaint, so painting reads no image file and works from
// path_ and image_ alone.
LogoWell::LogoWell(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setProperty(IconRegistry::symbolProperty, QStringLiteral("plus"));
}

void LogoWell::setLogoPath(const std::optional<QString>& path) {
    path_ = path;
    image_ = path ? QImage(*path) : QImage();
    // The property is kept in step with what is painted: "plus" without a path, empty with one.
    setProperty(IconRegistry::symbolProperty, path ? QString() : QStringLiteral("plus"));
    update();
}

void LogoWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = ui::color(ui::ColorRole::secondary);
    const double inset = 0.75; // half the 1.5 line, so the stroke stays inside the square
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), ui::spacing::cornerRadius,
                           ui::spacing::cornerRadius);
    painter.setPen(QPen(secondary, 1.5));
    painter.drawPath(outline);

    if (!path_) {
        const int glyph = 26;
        const QPixmap plus =
            IconRegistry::pixmap(QStringLiteral("plus"), glyph, secondary, devicePixelRatioF());
        painter.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), plus);
        return;
    }
    // A path is set but gave no image, so the outline stands alone.
    if (image_.isNull())
        return;
    // Fits the logo into the 64 square, enlarging small ones too: 200 by 100 becomes 64 by 32,
    // drawn at (6, 22) in the 76 square.
    const QSize fitted = image_.size().scaled(imageSide, imageSide, Qt::KeepAspectRatio);
    const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                       fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

} // namespace kb
