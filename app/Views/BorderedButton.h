// A push button in the platform's bordered look whose title keeps clear of the border: the style's
// own margin is a few pixels whatever the font, which leaves a title all but touching the border.
#pragma once

#include <QPushButton>

namespace kb {

class BorderedButton : public QPushButton {
    Q_OBJECT
public:
    explicit BorderedButton(const QString& title, QWidget* parent = nullptr);

    // Wide enough for the symbol and the title with half a line of the button's font clear of the
    // border on either side, and never narrower than the style asks.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace kb
