// The symbol glyphs, drawn with QPainter on a 16-unit grid.
#include "Views/IconRegistry.h"

#include "Views/Theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <unordered_map>

namespace kb {

namespace {

using Glyph = std::function<void(QPainter&)>;

// The outline runs from 1.5 to 14.5 on the 16-unit grid, so half of the 1.4-unit pen still fits
// inside the edge. The inside stays open because `pixmap` sets no brush.
void circle(QPainter& p) {
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}
// Takes the fill from the pen, so the disc follows the tint. The save and restore put the empty
// brush back; otherwise shapes drawn afterwards would be filled too.
void filledCircle(QPainter& p) {
    p.save();
    p.setBrush(p.pen().color());
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.restore();
}
// `inset` is the distance from every side of the grid to the ends of the strokes: 5.5 gives
// diagonals between 5.5 and 10.5, small enough to sit inside an outline.
void cross(QPainter& p, double inset) {
    p.drawLine(QPointF(inset, inset), QPointF(16 - inset, 16 - inset));
    p.drawLine(QPointF(16 - inset, inset), QPointF(inset, 16 - inset));
}
// Scales the tick about the grid's centre. At 0.8 its points are (4.8, 8), (7.04, 10.4) and
// (11.36, 5.28), which stay within `circle`; at 1.2 it reaches from x 3.2 to 13.04 and stands
// alone.
void check(QPainter& p, double scale) {
    const double c = 8, s = scale;
    p.drawPolyline(QPolygonF(
        {QPointF(c - 4 * s, c), QPointF(c - 1.2 * s, c + 3 * s), QPointF(c + 4.2 * s, c - 3.4 * s)}));
}
// `half` is the length of each arm from the centre (8, 8), so 5.5 spans 2.5 to 13.5.
void plus(QPainter& p, double half) {
    p.drawLine(QPointF(8 - half, 8), QPointF(8 + half, 8));
    p.drawLine(QPointF(8, 8 - half), QPointF(8, 8 + half));
}
// The side strips are a fixed 3 units wide whatever the size of `r`, so `r` must be wider than 6
// units or the two lines would meet or cross.
void film(QPainter& p, QRectF r) {
    p.drawRoundedRect(r, 1.5, 1.5);
    p.drawLine(QPointF(r.left() + 3, r.top()), QPointF(r.left() + 3, r.bottom()));
    p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.bottom()));
}
void chevron(QPainter& p, QPointF a, QPointF tip, QPointF b) {
    p.drawPolyline(QPolygonF({a, tip, b}));
}
// Each line ends at x 12 wherever it starts, so `left` has to be below 12. Lines are 3 units
// apart: a top of 4.5 and a count of 2 give y 4.5 and 7.5.
void textLines(QPainter& p, double left, double top, int count) {
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * 3), QPointF(12, top + i * 3));
}

// The table is built on the first call and kept for the rest of the run, so the returned reference
// stays valid. An entry draws in 16-unit coordinates with the pen and empty brush that `pixmap`
// has set. Adding an entry here is enough for `isKnown` to accept its name.
const std::unordered_map<QString, Glyph>& glyphs() {
    static const std::unordered_map<QString, Glyph> table = {
        {"film", [](QPainter& p) { film(p, QRectF(2, 2.5, 12, 11)); }},
        {"film.stack",
         [](QPainter& p) {
             film(p, QRectF(1.5, 4.5, 11, 10));
             // Only the top and right edges of the rear frame are drawn, 2 units clear of the
             // front one, so no hidden edges show through the unfilled front frame.
             p.drawPolyline(QPolygonF({QPointF(4, 2.5), QPointF(14.5, 2.5), QPointF(14.5, 12)}));
         }},
        {"timer",
         [](QPainter& p) {
             p.drawEllipse(QRectF(2, 3, 12, 12));
             p.drawLine(QPointF(8, 9), QPointF(8, 5.5));
             p.drawLine(QPointF(6, 1.2), QPointF(10, 1.2));
         }},
        {"internaldrive",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
             // A point comes out as a round dot as wide as the pen, because the pen has round
             // caps.
             p.drawPoint(QPointF(11.5, 8));
         }},
        {"externaldrive.badge.plus",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 6.5, 10, 7), 2, 2);
             // The badge is drawn by hand because `plus` is fixed to the grid's centre, while this
             // one is centred on (13, 4).
             p.drawLine(QPointF(13, 1.5), QPointF(13, 6.5));
             p.drawLine(QPointF(10.5, 4), QPointF(15.5, 4));
         }},
        {"info.circle",
         [](QPainter& p) {
             circle(p);
             p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
             p.drawPoint(QPointF(8, 4.8));
         }},
        {"xmark.octagon",
         [](QPainter& p) {
             p.drawPolygon(
                 QPolygonF({QPointF(5.5, 1.5), QPointF(10.5, 1.5), QPointF(14.5, 5.5), QPointF(14.5, 10.5),
                            QPointF(10.5, 14.5), QPointF(5.5, 14.5), QPointF(1.5, 10.5), QPointF(1.5, 5.5)}));
             cross(p, 5.5);
         }},
        {"xmark.circle.fill",
         [](QPainter& p) {
             // The disc has to come first: the clearing strokes below can only remove what is
             // already painted.
             filledCircle(p);
             // The cross is cut out of the disc, so whatever lies behind shows through it in any palette.
             p.save();
             // In this mode the strokes erase to transparent whatever the pen's colour, which
             // relies on the pixmap having an alpha channel. The restore brings back normal
             // painting.
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             cross(p, 5.5);
             p.restore();
         }},
        {"rectangle.stack.badge.minus",
         [](QPainter& p) {
             p.drawRect(QRectF(1.5, 5.5, 9, 8));
             p.drawPolyline(QPolygonF({QPointF(3.5, 3.5), QPointF(12.5, 3.5), QPointF(12.5, 8)}));
             p.drawLine(QPointF(11, 12.5), QPointF(15.5, 12.5));
         }},
        {"checkmark.circle",
         [](QPainter& p) {
             circle(p);
             check(p, 0.8);
         }},
        {"checkmark", [](QPainter& p) { check(p, 1.2); }},
        {"exclamationmark.triangle",
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
             p.drawLine(QPointF(8, 6), QPointF(8, 10));
             p.drawPoint(QPointF(8, 12.3));
         }},
        {"folder",
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(1.5, 3), QPointF(6, 3), QPointF(7.5, 4.5), QPointF(14.5, 4.5),
                                      QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
         }},
        {"play.circle",
         [](QPainter& p) {
             circle(p);
             // The triangle's box is centred on x 9, not 8, which puts its centre of mass at about
             // 8.2, close to the middle of the circle.
             p.drawPolygon(QPolygonF({QPointF(6.5, 5), QPointF(11.5, 8), QPointF(6.5, 11)}));
         }},
        {"stop.circle",
         [](QPainter& p) {
             circle(p);
             p.drawRect(QRectF(5.5, 5.5, 5, 5));
         }},
        {"tray.and.arrow.down.fill",
         [](QPainter& p) {
             p.drawPolyline(
                 QPolygonF({QPointF(1.5, 9), QPointF(1.5, 14.5), QPointF(14.5, 14.5), QPointF(14.5, 9)}));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
             chevron(p, QPointF(5, 7), QPointF(8, 10), QPointF(11, 7));
         }},
        {"waveform.path.ecg",
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(1, 8), QPointF(4.5, 8), QPointF(6, 3), QPointF(9, 13),
                                       QPointF(10.5, 8), QPointF(15, 8)}));
         }},
        {"doc.text.magnifyingglass",
         [](QPainter& p) {
             p.drawRect(QRectF(2.5, 1.5, 9, 13));
             textLines(p, 4.5, 4.5, 2);
             p.drawEllipse(QRectF(8.5, 8.5, 4.5, 4.5));
             // The handle begins just outside the lens, whose edge on this diagonal lies near
             // 12.3, so the line does not enter the glass.
             p.drawLine(QPointF(12.5, 12.5), QPointF(15, 15));
         }},
        {"checklist",
         [](QPainter& p) {
             for (int i = 0; i < 3; ++i) {
                 // Rows are 4.5 units apart, giving box tops at 2, 6.5 and 11; the last box ends
                 // at 13.5, inside the grid.
                 p.drawRect(QRectF(1.5, 2 + i * 4.5, 2.5, 2.5));
                 p.drawLine(QPointF(6, 3.2 + i * 4.5), QPointF(14.5, 3.2 + i * 4.5));
             }
         }},
        {"checklist.checked",
         [](QPainter& p) {
             for (int i = 0; i < 3; ++i) {
                 p.drawPolyline(QPolygonF(
                     {QPointF(1.2, 3 + i * 4.5), QPointF(2.5, 4.3 + i * 4.5), QPointF(4.5, 1.8 + i * 4.5)}));
                 // The lines have the same heights as in "checklist" (3.2, 7.7 and 12.2), so the
                 // rows stay level if one symbol replaces the other.
                 p.drawLine(QPointF(6.5, 3.2 + i * 4.5), QPointF(14.5, 3.2 + i * 4.5));
             }
         }},
        {"chevron.down",
         [](QPainter& p) { chevron(p, QPointF(3.5, 6), QPointF(8, 10.5), QPointF(12.5, 6)); }},
        {"chevron.up", [](QPainter& p) { chevron(p, QPointF(3.5, 10), QPointF(8, 5.5), QPointF(12.5, 10)); }},
        {"chevron.left",
         [](QPainter& p) { chevron(p, QPointF(10, 3.5), QPointF(5.5, 8), QPointF(10, 12.5)); }},
        {"chevron.right",
         [](QPainter& p) { chevron(p, QPointF(6, 3.5), QPointF(10.5, 8), QPointF(6, 12.5)); }},
        {"square.and.arrow.up",
         [](QPainter& p) {
             p.drawPolyline(QPolygonF({QPointF(5, 6.5), QPointF(2.5, 6.5), QPointF(2.5, 14.5),
                                       QPointF(13.5, 14.5), QPointF(13.5, 6.5), QPointF(11, 6.5)}));
             // The shaft passes through the gap left in the box's top edge between x 5 and 11.
             p.drawLine(QPointF(8, 1.5), QPointF(8, 10.5));
             chevron(p, QPointF(5.5, 4), QPointF(8, 1.5), QPointF(10.5, 4));
         }},
        {"rectangle.grid.2x2",
         [](QPainter& p) {
             p.drawRect(QRectF(1.5, 1.5, 13, 13));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
             p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
         }},
        {"sidebar.right",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
             p.drawLine(QPointF(10, 2.5), QPointF(10, 13.5));
         }},
        {"switch.2",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2, 13, 5), 2.5, 2.5);
             // The knobs sit at opposite ends, half a unit inside their tracks, so one switch
             // looks on and the other off. The corner radius of 2.5 is half the track's height,
             // which makes its ends round.
             p.drawEllipse(QRectF(10, 2.5, 4, 4));
             p.drawRoundedRect(QRectF(1.5, 9, 13, 5), 2.5, 2.5);
             p.drawEllipse(QRectF(2, 9.5, 4, 4));
         }},
        {"doc.richtext",
         [](QPainter& p) {
             p.drawRect(QRectF(2.5, 1.5, 11, 13));
             p.drawRect(QRectF(4.5, 4, 4, 3.5));
             textLines(p, 4.5, 10, 2);
         }},
        {"list.bullet.rectangle",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
             for (int i = 0; i < 3; ++i) {
                 p.drawPoint(QPointF(4, 5.5 + i * 2.5));
                 p.drawLine(QPointF(6, 5.5 + i * 2.5), QPointF(12, 5.5 + i * 2.5));
             }
         }},
        {"puzzlepiece.extension",
         [](QPainter& p) {
             p.drawRect(QRectF(2, 5, 9, 9));
             p.drawEllipse(QRectF(5, 1.5, 3, 3.5));
             p.drawEllipse(QRectF(11, 8, 3.5, 3));
         }},
        {"plus", [](QPainter& p) { plus(p, 5.5); }},
        {"plus.square.on.square",
         [](QPainter& p) {
             p.drawRect(QRectF(4.5, 4.5, 10, 10));
             // Just the left and top edges of the rear square are drawn; the front square would
             // cover the others.
             p.drawPolyline(QPolygonF({QPointF(1.5, 11), QPointF(1.5, 1.5), QPointF(11, 1.5)}));
             p.drawLine(QPointF(9.5, 7), QPointF(9.5, 12));
             p.drawLine(QPointF(7, 9.5), QPointF(12, 9.5));
         }},
        {"trash",
         [](QPainter& p) {
             p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
             p.drawPolyline(
                 QPolygonF({QPointF(3.5, 3.5), QPointF(4.5, 14.5), QPointF(11.5, 14.5), QPointF(12.5, 3.5)}));
             p.drawPolyline(
                 QPolygonF({QPointF(6, 3.5), QPointF(6, 1.5), QPointF(10, 1.5), QPointF(10, 3.5)}));
         }},
        {"gearshape",
         [](QPainter& p) {
             p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
             p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
             // Each spoke joins the ring's edge and points outward, for instance from y 3.5 up to
             // 1, so the middle of the gear stays open.
             for (QLineF spoke : {QLineF(8, 1, 8, 3.5), QLineF(8, 12.5, 8, 15), QLineF(1, 8, 3.5, 8),
                                  QLineF(12.5, 8, 15, 8)})
                 p.drawLine(spoke);
         }},
        {"photo",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
             p.drawPolyline(QPolygonF(
                 {QPointF(2, 12), QPointF(6, 7.5), QPointF(9, 10.5), QPointF(11, 8.5), QPointF(14, 11.5)}));
             p.drawPoint(QPointF(11, 5.5));
         }},
    };
    return table;
}

// Names without a glyph of their own: a rounded square with the name's first letter.
void placeholder(QPainter& p, const QString& name) {
    // The font size is in grid units because the painter is already scaled: 9 becomes 18 pixels in
    // a 32-pixel image. An empty name has no first letter and leaves just the square.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont letter = p.font();
    letter.setPixelSize(9);
    letter.setBold(true);
    p.setFont(letter);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, name.left(1).toUpper());
}

} // namespace

// Looks in the same table that `pixmap` draws from, so the two cannot disagree. The match is
// exact, including case.
bool IconRegistry::isKnown(const QString& symbolName) {
    return glyphs().contains(symbolName);
}

QPixmap IconRegistry::pixmap(const QString& symbolName, int size, const QColor& tint,
                             double devicePixelRatio) {
    // Adding 0.5 before the cast rounds to the nearest pixel: 17 at a ratio of 1.5 is 25.5 and
    // becomes 26. The minimum of 1 avoids a null pixmap, which cannot be painted on.
    const int pixels = std::max(1, int(size * devicePixelRatio + 0.5));
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    // The ratio must be set before the painter opens, so that painting is in logical units and the
    // painter applies the ratio itself.
    result.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the logical size. For size 20 at ratio 2 the factor is 1.25,
    // doubled by the ratio to 2.5 pixels a unit, and 16 units fill the 40 pixels.
    p.scale(size / 16.0, size / 16.0);
    // The width is in grid units and grows with the glyph: 1.4 pixels at size 16, 2.8 at size 32.
    // The colour is fixed into the pixels here, so a later palette change needs a new pixmap.
    p.setPen(QPen(tint.isValid() ? tint : ui::color(ui::ColorRole::secondary), 1.4, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (const auto glyph = glyphs().find(symbolName); glyph != glyphs().end())
        glyph->second(p);
    else
        placeholder(p, symbolName);
    return result;
}

// Draws the glyph afresh at each size so that QIcon can pick a close match instead of scaling one
// image. QIcon does not enlarge pixmaps, so 64 is the largest it can show. Nothing is cached
// between calls.
QIcon IconRegistry::icon(const QString& symbolName, const QColor& tint) {
    QIcon result;
    for (int size : {16, 20, 24, 28, 32, 40, 48, 64})
        result.addPixmap(pixmap(symbolName, size, tint));
    return result;
}

// An invalid tint becomes the button's current text colour rather than the secondary colour
// `pixmap` would use. Colour and font are read once, so call this again after either changes.
void IconRegistry::setSymbol(QAbstractButton* button, const QString& symbolName, const QColor& tint) {
    button->setIcon(icon(symbolName, tint.isValid() ? tint : button->palette().color(QPalette::ButtonText)));
    const int side = ui::scaledToText(16, button->font());
    button->setIconSize(QSize(side, side));
    button->setProperty(symbolProperty, symbolName);
}

void IconRegistry::setSymbol(QLabel* label, const QString& symbolName, int size, const QColor& tint) {
    const int side = ui::scaledToText(size, label->font());
    label->setPixmap(pixmap(symbolName, side, tint, label->devicePixelRatioF()));
    // A row that keeps its symbol's column at the ordinary size keeps it whole in a larger font.
    const QSize glyph(side, side);
    // Both limits only ever grow. A label fixed at 18 wide with a 24-pixel glyph ends up fixed at
    // 24; raising the minimum alone would leave it above the maximum. A smaller symbol set later
    // does not shrink them again.
    label->setMaximumSize(label->maximumSize().expandedTo(glyph));
    label->setMinimumSize(label->minimumSize().expandedTo(glyph));
    label->setProperty(symbolProperty, symbolName);
}

// An action has no text size to follow here, so no icon size is set, and an invalid tint falls
// through to the secondary colour in `pixmap`.
void IconRegistry::setSymbol(QAction* action, const QString& symbolName, const QColor& tint) {
    action->setIcon(icon(symbolName, tint));
    action->setProperty(symbolProperty, symbolName);
}

// A null object and an object without the property both give an empty string, so callers need no
// check first.
QString IconRegistry::symbolOf(const QObject* object) {
    return object ? object->property(symbolProperty).toString() : QString();
}

} // namespace kb
