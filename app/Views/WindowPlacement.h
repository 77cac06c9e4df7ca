// Where a new top-level window opens: on the screen of the window it belongs to, centred on that
// window, and never larger than or outside the screen's free area.
#pragma once

class QWidget;

namespace kb {

// Moves (and if need be shrinks) `window` so that it lies centred on `anchor`, inside the available
// area of `anchor`'s screen; with no anchor, centred on the primary screen.
void placeCentredOn(QWidget* window, const QWidget* anchor);

// The window's minimum size, shrunk to what its screen can show.
void fitMinimumToScreen(QWidget* window, int minimumWidth, int minimumHeight);

} // namespace kb
