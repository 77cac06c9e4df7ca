// The spinner's spokes and timer.
#include "Views/Spinner.h"

#include "Views/Theme.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace kb {

namespace {
// Draws a ring of fading spokes whose brightest one moves round by one place at each timer tick.
// The tick advances step_ and asks for a repaint, and painting derives every spoke's opacity from
// step_. Show and hide events start and stop the timer.
constexpr int kSpokes = 8;
}

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent), diameter_(diameter), timer_(new QTimer(this)) {
    setFixedSize(diameter, diameter);
    timer_->setInterval(90);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

bool Spinner::isSpinning() const {
    return timer_->isActive();
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // At the default 16 pixels outer is 7 and the pen 1.75, so a round cap reaches 0.875 beyond
    // its spoke, inside the pixel held back.
    const double outer = std::min(width(), height()) / 2.0 - 1;
    const QColor base = ui::color(ui::ColorRole::primary, palette());
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the remainder from going negative: step_ 2 and spoke 5 give age 5,
        // opacity 0.5.
        const int age = (step_ - i + kSpokes) % kSpokes;
        p.setPen(QPen(ui::withOpacity(base, 1.0 - age * 0.1), std::max(1.5, outer / 4), Qt::SolidLine,
                      Qt::RoundCap));
        const double angle = i * 2 * M_PI / kSpokes;
        p.drawLine(QPointF(std::cos(angle) * outer * 0.45, std::sin(angle) * outer * 0.45),
                   QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
}

} // namespace kb
