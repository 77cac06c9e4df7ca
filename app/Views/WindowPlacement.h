// Where a new top-level window opens: on the screen of the window it belongs to, centred on that
// window, and never larger than or outside the screen's free area, its title bar included.
#pragma once

#include <QSize>

class QWidget;

namespace kb {

// Moves (and if need be shrinks) `window` so that it lies centred on `anchor`, inside the available
// area of `anchor`'s screen; with no anchor, centred on the primary screen.
void placeCentredOn(QWidget* window, const QWidget* anchor);

// The window's minimum size, shrunk to what its screen can show beside the window's frame.
void fitMinimumToScreen(QWidget* window, int minimumWidth, int minimumHeight);

// What the window manager adds around `window`: the frame it has once shown, and never less than
// a title bar two lines of the application font tall with borders a quarter line wide, which is
// what is kept free for it before the frame is known (and on a screen that draws none).
QSize frameAllowance(const QWidget* window);

// The largest size `window` (its client area) can take on its screen with its frame on screen.
QSize roomOnScreen(const QWidget* window);

} // namespace kb
