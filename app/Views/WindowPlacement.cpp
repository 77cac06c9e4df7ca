// Placing new windows on their main window's screen.
#include "Views/WindowPlacement.h"

#include "Views/Theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
    // else the anchor's (the same window manager draws both); until then room is kept for one.
    const QSize drawn = drawnFrame(window).expandedTo(anchor ? drawnFrame(anchor) : QSize());
    const QSize room = (available.size() - frameAllowance(window).expandedTo(drawn)).expandedTo(QSize(1, 1));
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(window->size().boundedTo(room));
    QRect frame(QPoint(), window->size() + drawn);
    const bool anchorOnScreen = anchor && anchor->isVisible() && anchor->screen() == screen;
    frame.moveCenter(anchorOnScreen ? anchor->frameGeometry().center() : available.center());
    frame.moveLeft(std::clamp(frame.left(), available.left(),
                              std::max(available.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame.height())));
    window->move(frame.topLeft());
}

} // namespace kb
