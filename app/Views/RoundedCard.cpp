// The rounded card's painting.
#include "Views/RoundedCard.h"

#include "Views/Theme.h"

#include <QPainter>

namespace kb {

// Paints a filled rounded rectangle behind whatever layout the card holds, then an optional border
// within the same bounds. The setters only store values and schedule a repaint; paintEvent() does
// all the geometry.
RoundedCard::RoundedCard(QWidget* parent) : QFrame(parent), fill_(ui::color(ui::ColorRole::material)) {
    setFrameShape(QFrame::NoFrame);
}

void RoundedCard::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void RoundedCard::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void RoundedCard::setBorder(BorderStyle style, const QColor& colour, double width,
                            QVector<double> dashPattern) {
    borderStyle_ = style;
    // An invalid colour, which is what the default argument passes, means the theme's separator
    // colour.
    borderColor_ = colour.isValid() ? colour : ui::color(ui::ColorRole::separator);
    borderWidth_ = width;
    dashes_ = std::move(dashPattern);
    update();
}

void RoundedCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(bounds, radius_, radius_);
    if (borderStyle_ == BorderStyle::none || borderWidth_ <= 0)
        return;
    QPen pen(borderColor_, borderWidth_);
    if (borderStyle_ == BorderStyle::dashed && !dashes_.isEmpty()) {
        // QPen counts dashes in pen widths, so pixel lengths are divided by the width: 9 and 7 at
        // width 2 become 4.5 and 3.5. The early return above rules out a division by zero.
        QVector<double> inPenWidths;
        for (double length : dashes_)
            inPenWidths.append(length / borderWidth_);
        pen.setDashPattern(inPenWidths);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width to keep the stroke
    // inside the card. With radius 8 and width 2 the path has radius 7 and the stroke's outer edge
    // follows the fill's corner.
    const double half = borderWidth_ / 2.0;
    const double radius = std::max(0.0, radius_ - half);
    p.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
}

} // namespace kb
