// The ring that shows which control has the keyboard focus, in every window of the application: drawn
// just inside the focused control's edge, in the palette's accent colour (on a control filled with the
// accent, the accentRing colour, which stands out from the fill and the window alike), whenever the
// focus came from the keyboard. One rule for every control, standard or our own, so none is left
// without a mark in a light or a dark palette.
#pragma once

#include <QWidget>

namespace kb {

class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int lineWidth = 2;

    // Starts drawing rings in the application; calling it again changes nothing.
    static void install();
    // A control filled with the accent colour (a prominent button, a selected row or segment) gets
    // its ring in the accentRing colour.
    static void setProminent(QWidget* control, bool prominent);
    // The ring shown on `control` now, if any.
    static FocusRing* on(const QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class FocusRingWatch;
    explicit FocusRing(QWidget* control);
};

} // namespace kb
