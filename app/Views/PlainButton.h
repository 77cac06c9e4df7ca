// A button drawn as its content alone (no bezel): a row of labels that reacts to clicks as a
// whole. Give it a layout and child widgets; they do not take the mouse from it.
#pragma once

#include <QAbstractButton>

namespace kb {

class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kb
