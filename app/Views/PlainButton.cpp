// The bezel-less button.
#include "Views/PlainButton.h"

#include "Views/Theme.h"

#include <QLayout>
#include <QPainter>

namespace kb {

// Takes its size from whatever layout it is given and paints nothing but a rounded highlight while
// held down, so the child widgets form the button's face.
PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent) {
    // Tab can reach the button, while a click leaves keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PlainButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(16, 16);
}

QSize PlainButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(16, 16);
}

void PlainButton::paintEvent(QPaintEvent*) {
    // A faint press highlight only; the content is the children's.
    if (!isDown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(ui::ColorRole::quaternary, palette()));
    p.drawRoundedRect(QRectF(rect()), 5, 5);
}

} // namespace kb
