// A pair of small up and down buttons that step a whole number within bounds, without showing it;
// they grow with the font, as the number shown beside them does.
#pragma once

#include <QWidget>

class QToolButton;

namespace kb {

class Stepper : public QWidget {
    Q_OBJECT

public:
    Stepper(qint64 minimum, qint64 maximum, QWidget* parent = nullptr);

    // The value shown elsewhere; may lie outside the bounds (a step then starts from the
    // nearest bound).
    void setValue(qint64 value);
    qint64 value() const { return value_; }

    void stepUp();
    void stepDown();
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void valueStepped(qint64 value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sizeButtons();
    void step(qint64 delta);

    qint64 minimum_, maximum_;
    qint64 value_ = 0;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace kb
