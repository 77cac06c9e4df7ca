// A switch-style toggle: a rounded track with a sliding knob, with an optional title drawn before
// it. Checkable; a click anywhere on it or Space while it has focus flips it. Its track grows with
// its font, as the text beside it does.
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace kb {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { regular, small };

    explicit ToggleSwitch(const QString& title = {}, QWidget* parent = nullptr);

    void setControlSize(Size size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QSize trackSize() const;
    void animateKnob();

    Size size_ = Size::regular;
    double knob_ = 0.0; // 0 = off position, 1 = on position
    QVariantAnimation* animation_;
};

} // namespace kb
