// Placing new windows on their main window's screen.
#include "Views/WindowPlacement.h"

#include "Views/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kb {

namespace {

QScreen* screenOf(const QWidget* widget) {
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The frame the window manager drew around a shown window; empty before that.
QSize drawnFrame(const QWidget* window) {
    return window && window->isVisible() ? window->frameGeometry().size() - window->size() : QSize();
}

// Places its window over the anchor whenever the window is shown, after the window's own handling of
// the show (which may size it) and before the window is mapped.
class PlacingOnShow : public QObject {
public:
    PlacingOnShow(QWidget* window, QWidget* anchor) : QObject(window), anchor_(anchor) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::Show || delivering_)
            return false;
        delivering_ = true;
        watched->event(event);
        delivering_ = false;
        auto* window = static_cast<QWidget*>(watched);
        placeCentredOn(window, anchor_);
        // Told now, as the window is about to be mapped: showing it sets its transient parent anew.
        if (anchor_ && anchor_->windowHandle() && window->windowHandle())
            window->windowHandle()->setTransientParent(anchor_->windowHandle());
        return true;
    }

private:
    QPointer<QWidget> anchor_;
    bool delivering_ = false;
};

} // namespace

QSize frameAllowance(const QWidget* window) {
    const int line = ui::textHeight(QApplication::font());
    const int border = (line + 3) / 4;
    return QSize(2 * border, 2 * line + 2 * border).expandedTo(drawnFrame(window));
}

QSize roomOnScreen(const QWidget* window) {
    const QScreen* screen = screenOf(window);
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return (screen->availableGeometry().size() - frameAllowance(window)).expandedTo(QSize(1, 1));
}

void fitMinimumToScreen(QWidget* window, int minimumWidth, int minimumHeight) {
    window->setMinimumSize(QSize(minimumWidth, minimumHeight).boundedTo(roomOnScreen(window)));
}

void placeCentredOn(QWidget* window, const QWidget* anchor) {
    QScreen* screen = screenOf(anchor ? anchor : window);
    if (!screen)
        return;
    if (window->screen() != screen)
        window->setScreen(screen);
    const QRect available = screen->availableGeometry();
    // The frame the window manager adds is known once a window is shown: this window's own, or
    // else the anchor's (the same window manager draws both). Room is kept for at least the
    // allowance all the same, and the window is centred with the frame it is expected to get: the
    // one known, else the allowance.
    const bool frameKnown = window->isVisible() || (anchor && anchor->isVisible());
    const QSize drawn = drawnFrame(window).expandedTo(anchor ? drawnFrame(anchor) : QSize());
    const QSize allowance = frameAllowance(window).expandedTo(drawn);
    const QSize room = (available.size() - allowance).expandedTo(QSize(1, 1));
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(window->size().boundedTo(room));
    // A top-level window is moved by the top left corner of its frame.
    QRect frame(QPoint(), window->size() + (frameKnown ? drawn : allowance));
    const bool anchorOnScreen = anchor && anchor->isVisible() && anchor->screen() == screen;
    frame.moveCenter(anchorOnScreen ? anchor->frameGeometry().center() : available.center());
    const QSize kept = window->size() + allowance;
    frame.moveLeft(std::clamp(frame.left(), available.left(),
                              std::max(available.left(), available.right() + 1 - kept.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - kept.height())));
    window->move(frame.topLeft());
}

void openOverActiveWindow(QWidget* dialog) {
    // Not the owner's child: a dialog on the stack must not be deleted with a window closed while it
    // is open. The window manager learns whose it is from its transient parent.
    new PlacingOnShow(dialog, activeWindowFor(dialog));
}

QWidget* activeWindowFor(const QWidget* opening) {
    QWidget* active = QApplication::activeWindow();
    return active && active != opening ? active : nullptr;
}

} // namespace kb
