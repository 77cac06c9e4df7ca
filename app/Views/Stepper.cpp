// Bounded stepper.
#include "Views/Stepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kb {

Stepper::Stepper(qint64 minimum, qint64 maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), up_(new QToolButton), down_(new QToolButton) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    up_->setObjectName(QStringLiteral("stepUp"));
    down_->setObjectName(QStringLiteral("stepDown"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_, down_}) {
        button->setFixedSize(18, 11);
        button->setAutoRepeat(true);
        stack->addWidget(button);
    }
    connect(up_, &QToolButton::clicked, this, &Stepper::stepUp);
    connect(down_, &QToolButton::clicked, this, &Stepper::stepDown);
    setValue(minimum);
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
