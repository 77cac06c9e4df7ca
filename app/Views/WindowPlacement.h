// Where a new top-level window opens: on the screen of the window it belongs to, centred on that
// window, and never larger than or outside the screen's free area, its title bar included.
#pragma once

#include <QSize>

class QWidget;

namespace kb {

// Moves (and if need be shrinks) `window` so that it lies centred on `anchor`, inside the available
// area of `anchor`'s screen with its frame; with no anchor, centred on that screen (the primary one
// when neither window has one). Before the window manager has drawn a frame around either window,
// room for one (frameAllowance) is kept on every side.
void placeCentredOn(QWidget* window, const QWidget* anchor);

// Makes `dialog`, a window without a parent, belong to the window the user works in now (the active
// one): the window manager keeps it above that window, and each time it is shown it is placed
// centred on it, once it has taken its size for that showing (a message box sizes itself to its
// texts only then) and before it is mapped. With no active window it is centred on the screen.
void openOverActiveWindow(QWidget* dialog);

// The window the user works in now, which a window opened for it belongs to: the active window
// unless that is `opening` itself; null when there is none.
QWidget* activeWindowFor(const QWidget* opening);

// The window's minimum size, shrunk to what its screen can show beside the window's frame.
void fitMinimumToScreen(QWidget* window, int minimumWidth, int minimumHeight);

// What the window manager adds around `window`: the frame it has once shown, and never less than
// a title bar two lines of the application font tall with borders a quarter line wide, which is
// what is kept free for it before the frame is known (and on a screen that draws none).
QSize frameAllowance(const QWidget* window);

// The largest size `window` (its client area) can take on its screen with its frame on screen.
QSize roomOnScreen(const QWidget* window);

} // namespace kb
