// Standard command keys with their Linux fallbacks.
#include "Views/StandardKeys.h"

#include <QShortcut>
#include <QWidget>

namespace kb {

namespace {

// The usual Linux keys of the standard commands the windows use, which a theme following another
// platform's scheme may leave out.
QList<QKeySequence> linuxKeys(QKeySequence::StandardKey key) {
    switch (key) {
    case QKeySequence::New:
        return {QKeySequence(Qt::CTRL | Qt::Key_N)};
    case QKeySequence::Preferences:
        return {QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    case QKeySequence::Close:
        return {QKeySequence(Qt::CTRL | Qt::Key_W)};
    case QKeySequence::Quit:
        return {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    case QKeySequence::Cut:
        return {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)};
    case QKeySequence::Copy:
        return {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)};
    case QKeySequence::Paste:
        return {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)};
    case QKeySequence::SelectAll:
        return {QKeySequence(Qt::CTRL | Qt::Key_A)};
    default:
        // A command not listed here adds nothing, so standardKeys returns just the theme's keys
        // for it.
        return {};
    }
}

} // namespace

QList<QKeySequence> mergedKeys(const QList<QKeySequence>& themeKeys, const QList<QKeySequence>& linuxKeys) {
    QList<QKeySequence> keys;
    // The theme's list goes first so its preferred key stays at the front: Ctrl+C merged with
    // Ctrl+C and Ctrl+Insert gives Ctrl+C, Ctrl+Insert.
    for (const QList<QKeySequence>* list : {&themeKeys, &linuxKeys})
        for (const QKeySequence& key : *list)
            if (!key.isEmpty() && !keys.contains(key))
                keys << key;
    return keys;
}

QList<QKeySequence> standardKeys(QKeySequence::StandardKey key) {
    return mergedKeys(QKeySequence::keyBindings(key), linuxKeys(key));
}

QList<QKeySequence> windowCloseKeys(const QList<QKeySequence>& themeCloseKeys) {
    // Escape is merged last, so it follows the ordinary close keys, and a theme that already lists
    // it does not get it twice.
    return mergedKeys(mergedKeys(themeCloseKeys, linuxKeys(QKeySequence::Close)),
                      {QKeySequence(Qt::Key_Escape)});
}

void closeOnKeys(QWidget* window, const QList<QKeySequence>& keys) {
    // The window is the shortcut's parent and deletes it, so nothing else has to keep the pointer.
    auto* close = new QShortcut(window);
    close->setKeys(keys);
    close->setContext(Qt::WindowShortcut);
    // QWidget::close sends a close event first, so a window that ignores the event stays open.
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
}

} // namespace kb
