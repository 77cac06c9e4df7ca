// The switch-style toggle's drawing and knob animation.
#include "Views/ToggleSwitch.h"

#include "Views/FocusRing.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kb {

namespace {
constexpr int kTitleGap = 8;
// Room around the track for the focus ring, so that the ring never lies on the track's own colour.
constexpr int kRingRoom = FocusRing::lineWidth + 2;
} // namespace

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
    // Drawn for the ordinary text; beside larger text the switch grows with it.
    const QSize ordinary = size_ == Size::small ? QSize(26, 15) : QSize(32, 18);
    return {ui::scaledToText(ordinary.width(), font()), ui::scaledToText(ordinary.height(), font())};
}

QSize ToggleSwitch::sizeHint() const {
    const QSize track = trackSize();
    if (text().isEmpty())
        return track + QSize(2 * kRingRoom, 2 * kRingRoom);
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + kTitleGap + track.width() + 2 * kRingRoom,
            std::max(track.height() + 2 * kRingRoom, metrics.height() + 2)};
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
    const QRectF trackRect(width() - track.width() - kRingRoom, (height() - track.height()) / 2.0,
                           track.width(), track.height());
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? ui::color(ui::ColorRole::primary, palette())
                             : ui::color(ui::ColorRole::tertiary, palette()));
        p.drawText(QRectF(0, 0, trackRect.left() - kTitleGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }
    // Both tracks stand out from the window and the knob from either track, in any palette; the
    // focus is shown by the focus ring.
    const QColor trackColour =
        ui::color(knob_ >= 0.5 ? ui::ColorRole::control : ui::ColorRole::controlOff, palette());
    const QColor knob = ui::reaching(palette().color(QPalette::Base), {trackColour}, ui::controlContrast);
    const double dim = isEnabled() ? 1.0 : 0.45;
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(trackColour, dim));
    const double radius = trackRect.height() / 2.0;
    p.drawRoundedRect(trackRect, radius, radius);
    const double diameter = trackRect.height() - 4;
    const double x = trackRect.left() + 2 + knob_ * (trackRect.width() - diameter - 4);
    p.setBrush(ui::withOpacity(knob, dim));
    p.drawEllipse(QRectF(x, trackRect.top() + 2, diameter, diameter));
}

} // namespace kb
