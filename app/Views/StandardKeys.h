// The keys of the standard commands (new window, close, quit, settings, the edit commands). A
// platform theme may follow another platform's key scheme and leave a command with no key at all:
// under qt6ct and the offscreen platform's theme Quit has none, and no theme here gives Settings
// one. Every standard command takes the theme's keys first and then the usual Linux keys it lacks.
#pragma once

#include <QKeySequence>
#include <QList>

class QWidget;

namespace kb {

// The theme's keys for `key`, then the usual Linux keys for it that the theme lacks.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key);
// `themeKeys`, then those of `linuxKeys` not among them.
QList<QKeySequence> mergedKeys(const QList<QKeySequence>& themeKeys, const QList<QKeySequence>& linuxKeys);

// The keys that put a dialog-like window away: `themeCloseKeys` (the theme's Close keys unless given),
// the usual Linux close keys it lacks, and Escape.
QList<QKeySequence>
windowCloseKeys(const QList<QKeySequence>& themeCloseKeys = QKeySequence::keyBindings(QKeySequence::Close));
// Closes `window` when one of `keys` is pressed anywhere inside it.
void closeOnKeys(QWidget* window, const QList<QKeySequence>& keys = windowCloseKeys());

} // namespace kb
