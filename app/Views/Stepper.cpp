// Bounded stepper.
#include "Views/Stepper.h"

#include "Views/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

namespace {

// The style draws a tool button's arrow at one size whatever the button's; this one draws the
// button as the style does and its arrow in proportion to the button.
class ArrowButton : public QToolButton {
public:
    explicit ArrowButton(Qt::ArrowType arrow) { setArrowType(arrow); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.arrowType = Qt::NoArrow;
        option.features &= ~QStyleOptionToolButton::Arrow;
        option.icon = {};
        option.text.clear();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        const QRectF box(rect());
        // As the style draws it for the ordinary size: about a third of the button's width, in the
        // button text colour a little subdued, clear of the focus ring along the edges.
        const double half = std::min(box.width() * 0.2, box.height() * 0.3);
        const double rise = half * 0.6 * (arrowType() == Qt::UpArrow ? 1 : -1);
        const QPointF centre = box.center();
        QColor arrow =
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        if (isEnabled())
            arrow.setAlpha(160);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(arrow);
        painter.drawPolygon(QPolygonF(
            {centre + QPointF(-half, rise), centre + QPointF(half, rise), centre + QPointF(0, -rise)}));
    }
};

} // namespace

Stepper::Stepper(qint64 minimum, qint64 maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), up_(new ArrowButton(Qt::UpArrow)),
      down_(new ArrowButton(Qt::DownArrow)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    up_->setObjectName(QStringLiteral("stepUp"));
    down_->setObjectName(QStringLiteral("stepDown"));
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        stack->addWidget(button);
    }
    sizeButtons();
    connect(up_, &QToolButton::clicked, this, &Stepper::stepUp);
    connect(down_, &QToolButton::clicked, this, &Stepper::stepDown);
    setValue(minimum);
}

void Stepper::sizeButtons() {
    // 18 by 11 beside the ordinary text, larger beside larger text; the arrows are drawn to fit.
    const QSize size(ui::scaledToText(18, font()), ui::scaledToText(11, font()));
    for (QToolButton* button : {up_, down_})
        button->setFixedSize(size);
}

void Stepper::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        sizeButtons();
}

void Stepper::setValue(qint64 value) {
    value_ = value;
    up_->setEnabled(value_ < maximum_);
    down_->setEnabled(value_ > minimum_);
}

void Stepper::stepUp() {
    step(1);
}

void Stepper::stepDown() {
    step(-1);
}

void Stepper::step(qint64 delta) {
    const qint64 next = std::clamp(std::clamp(value_, minimum_, maximum_) + delta, minimum_, maximum_);
    if (next == value_)
        return;
    setValue(next);
    emit valueStepped(next);
}

} // namespace kb
