// The switch-style toggle's drawing and knob animation.
#include "Views/ToggleSwitch.h"

#include "Views/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kb {

namespace {
constexpr int kTitleGap = 8;
}

ToggleSwitch::ToggleSwitch(const QString& title, QWidget* parent)
    : QAbstractButton(parent), animation_(new QVariantAnimation(this)) {
    setCheckable(true);
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_->setDuration(120);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toDouble();
        update();
    });
}

// Every change of the checked state passes here, with signals blocked or not: the knob follows
// the state, never only the toggled signal.
void ToggleSwitch::checkStateSet() {
    QAbstractButton::checkStateSet();
    animateKnob();
}

// A click or Space changes the state without passing checkStateSet.
void ToggleSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    animateKnob();
}

void ToggleSwitch::setControlSize(Size size) {
    size_ = size;
    updateGeometry();
    update();
}

QSize ToggleSwitch::trackSize() const {
    return size_ == Size::small ? QSize(26, 15) : QSize(32, 18);
}

QSize ToggleSwitch::sizeHint() const {
    const QSize track = trackSize();
    if (text().isEmpty())
        return track + QSize(2, 2);
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + kTitleGap + track.width() + 2,
            std::max(track.height(), metrics.height()) + 2};
}

void ToggleSwitch::animateKnob() {
    const double target = isChecked() ? 1.0 : 0.0;
    if (animation_->state() == QAbstractAnimation::Running && animation_->endValue().toDouble() == target)
        return;
    animation_->stop();
    if (!ui::animationsEnabled() || !isVisible()) {
        knob_ = target;
        update();
        return;
    }
    animation_->setStartValue(knob_);
    animation_->setEndValue(target);
    animation_->start();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    // Between animations the knob is where the state says, whatever path the state took.
    if (animation_->state() != QAbstractAnimation::Running)
        knob_ = isChecked() ? 1.0 : 0.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize track = trackSize();
    const QRectF trackRect(width() - track.width() - 1, (height() - track.height()) / 2.0, track.width(),
                           track.height());
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? ui::color(ui::ColorRole::primary, palette())
                             : ui::color(ui::ColorRole::tertiary, palette()));
        p.drawText(QRectF(0, 0, trackRect.left() - kTitleGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }
    const QColor off = ui::color(ui::ColorRole::quaternary, palette()).darker(110);
    QColor on = ui::color(ui::ColorRole::accent, palette());
    QColor fill = knob_ >= 0.5 ? on : off;
    if (!isEnabled())
        fill = ui::withOpacity(fill, 0.45);
    p.setPen(hasFocus() ? QPen(ui::withOpacity(on, 0.6), 1.5) : QPen(ui::withOpacity(Qt::black, 0.12), 0.5));
    p.setBrush(fill);
    const double radius = trackRect.height() / 2.0;
    p.drawRoundedRect(trackRect, radius, radius);
    const double diameter = trackRect.height() - 3;
    const double x = trackRect.left() + 1.5 + knob_ * (trackRect.width() - diameter - 3);
    p.setPen(QPen(ui::withOpacity(Qt::black, 0.2), 0.5));
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xf0, 0xf0, 0xf0));
    p.drawEllipse(QRectF(x, trackRect.top() + 1.5, diameter, diameter));
}

} // namespace kb
