// The keys of the standard commands (new window, close, quit, settings, the edit commands). A
// platform theme may follow another platform's key scheme and leave a command with no key at all:
// under qt6ct and the offscreen platform's theme Quit has none, and no theme here gives Settings
// one. Every standard command takes the theme's keys first and then the usual Linux keys it lacks.
#pragma once

#include <QKeySequence>
#include <QList>

namespace kb {

// The theme's keys for `key`, then the usual Linux keys for it that the theme lacks.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key);
// `themeKeys`, then those of `linuxKeys` not among them.
QList<QKeySequence> mergedKeys(const QList<QKeySequence>& themeKeys, const QList<QKeySequence>& linuxKeys);

} // namespace kb
