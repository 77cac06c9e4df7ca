// Helpers for the windows' tests: a fixed style and locale with animations off, widgets found by
// object name, the texts a user would see, and screenshots for review.
#pragma once

#include "Views/ElidedLabel.h"
#include "Views/IconRegistry.h"
#include "Views/MenuMnemonics.h"
#include "Views/Theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kbtest {

// Call once per test (from SetUp): Fusion style, US English, animations off.
inline void prepareViews() {
    static bool done = false;
    if (!done) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        done = true;
    }
    kb::ui::setAnimationsEnabled(false);
}

// Lets queued calls, timers due now and layout requests run.
inline void settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Turns the event loop until `done` holds; false when `milliseconds` pass first.
template <class Done> bool settleUntil(Done&& done, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The first descendant of `root` with this object name and type; a test failure when there is none.
template <class T = QWidget> T* find(const QObject* root, const QString& name) {
    T* found = root ? root->findChild<T*>(name) : nullptr;
    if (!found)
        ADD_FAILURE() << "no " << T::staticMetaObject.className() << " named " << name.toStdString();
    return found;
}

// Every descendant with this object name and type, in creation order.
template <class T = QWidget> QList<T*> findAll(const QObject* root, const QString& name) {
    return root ? root->findChildren<T*>(name) : QList<T*>{};
}

// Whether `widget` would be seen when its window is shown (itself and every ancestor visible).
inline bool shown(const QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}

// The whole text of a label (an elided label's full text) or a button's title.
inline QString textOf(const QWidget* widget) {
    if (const auto* elided = qobject_cast<const kb::ElidedLabel*>(widget))
        return elided->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

// The non-empty texts of the shown labels and buttons under `root`, in creation order.
inline QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        const QString text = textOf(widget);
        if (!text.isEmpty() && shown(widget))
            texts << text;
    }
    return texts;
}

// A menu item's title as shown, without its mnemonic marker.
inline QString shownTitle(const QAction* action) {
    return kb::shownText(action->text());
}

// The symbol name a widget shows (set through IconRegistry).
inline QString symbolOf(const QObject* object) {
    return kb::IconRegistry::symbolOf(object);
}

// Saves a picture of `widget` as <build>/test-screens/<name>.png for a person to look at.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    const char* build = std::getenv("KB_BUILD_DIR");
    const QDir folder(QString::fromLocal8Bit(build ? build : ".") + QStringLiteral("/test-screens"));
    folder.mkpath(QStringLiteral("."));
    widget->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

} // namespace kbtest
