// Placing new windows on their main window's screen.
#include "Views/WindowPlacement.h"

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

} // namespace

void fitMinimumToScreen(QWidget* window, int minimumWidth, int minimumHeight) {
    const QScreen* screen = screenOf(window);
    if (!screen) {
        window->setMinimumSize(minimumWidth, minimumHeight);
        return;
    }
    const QSize available = screen->availableGeometry().size();
    window->setMinimumSize(std::min(minimumWidth, available.width()),
                           std::min(minimumHeight, available.height()));
}

void placeCentredOn(QWidget* window, const QWidget* anchor) {
    QScreen* screen = screenOf(anchor ? anchor : window);
    if (!screen)
        return;
    if (window->screen() != screen)
        window->setScreen(screen);
    const QRect available = screen->availableGeometry();
    // The frame the window manager adds is known once a window is shown: this window's own, or
    // else the anchor's (the same window manager draws both).
    const QWidget* framed = window->isVisible() ? window : (anchor && anchor->isVisible() ? anchor : nullptr);
    const QSize frameExtra = framed ? framed->frameGeometry().size() - framed->size() : QSize();
    const QSize room = available.size() - frameExtra;
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(window->size().boundedTo(room));
    QRect frame(QPoint(), window->size() + frameExtra);
    const bool anchorOnScreen = anchor && anchor->isVisible() && anchor->screen() == screen;
    frame.moveCenter(anchorOnScreen ? anchor->frameGeometry().center() : available.center());
    frame.moveLeft(std::clamp(frame.left(), available.left(),
                              std::max(available.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame.height())));
    window->move(frame.topLeft());
}

} // namespace kb
