// The Return key's rule and the application-wide watch that applies it.
#include "Views/ReturnKey.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace kb {

namespace {

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Takes Return from the window's shortcuts for the focused control that wants it, and presses the
// controls that Qt leaves Return alone on.
class ReturnKeyWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* focus = QApplication::focusWidget();
        if (object != focus || !isReturn(*key) || !ReturnKey::isTakenBy(focus))
            return false;
        event->accept();
        if (type == QEvent::ShortcutOverride)
            return true; // no shortcut of the window's; the key goes to the control
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
            // Pressed once however long the key is held, as Space does.
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
        if (auto* combo = qobject_cast<QComboBox*>(focus); combo && !combo->isEditable()) {
            if (!key->isAutoRepeat())
                combo->showPopup();
            return true;
        }
        return false; // the control's own Return: a field's, a list's, the menu bar's
    }
};

} // namespace

void ReturnKey::install() {
    static QPointer<ReturnKeyWatch> watch;
    if (watch || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    watch = new ReturnKeyWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

bool ReturnKey::isTakenBy(const QWidget* focus) {
    if (!focus || !focus->isEnabled())
        return false;
    if (qobject_cast<const QAbstractButton*>(focus) || qobject_cast<const QComboBox*>(focus) ||
        qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
        qobject_cast<const QMenuBar*>(focus) || qobject_cast<const QMenu*>(focus))
        return true;
    // A list takes Return on its rows; an empty one has none to act on.
    if (const auto* list = qobject_cast<const QAbstractItemView*>(focus))
        return list->model() && list->model()->rowCount(list->rootIndex()) > 0;
    return false;
}

} // namespace kb
