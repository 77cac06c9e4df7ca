// Return and Enter on the focused control, as Linux desktops have them: a focused button, switch or
// stepper arrow is pressed by Return as by Space, a closed pop-up list opens, a text field, a spin box,
// a list with rows or the menu bar takes the key for itself. A window's own Return (the scan
// workspace's Scan key) is left the key only where the focus is on none of these: a pane, a scroll
// area, or nothing at all.
#pragma once

class QWidget;

namespace kb {

class ReturnKey {
public:
    // Starts the rule in the application; calling it again changes nothing.
    static void install();
    // Whether `focus`, holding the keyboard focus, takes Return for itself; none does not.
    static bool isTakenBy(const QWidget* focus);
};

} // namespace kb
