// The quick preview window is put away with the same keys as the settings window, whatever keys the
// platform theme gives the Close command.
#include "ViewTestSupport.h"

#include "Views/PreviewPanelWindow.h"
#include "Views/StandardKeys.h"

#include <QTest>

using namespace kb;

namespace {

const QKeySequence escape(Qt::Key_Escape), ctrlW(Qt::CTRL | Qt::Key_W);

// Shows `window`, presses `key` in it and says whether the window is still shown.
bool shownAfter(QWidget& window, const QKeySequence& key) {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, key);
    kbtest::settle();
    return window.isVisible();
}

} // namespace

TEST(PreviewPanelWindow, EscapeSpaceAndTheCloseKeyPutTheWindowAway) {
    kbtest::prepareViews();
    PreviewPanelWindow window({});
    for (const QKeySequence& key : {escape, ctrlW, QKeySequence(Qt::Key_Space)})
        EXPECT_FALSE(shownAfter(window, key)) << key.toString().toStdString();
}

// qt6ct and this platform's theme give Close Ctrl+F4 and Ctrl+W; a theme may give it none, and the
// windows still close on Ctrl+W then.
TEST(PreviewPanelWindow, CloseKeysWorkWhereTheThemeGivesCloseNoKey) {
    kbtest::prepareViews();
    const struct {
        const char* theme;
        QList<QKeySequence> closeKeys;
    } themes[] = {
        {"this platform's theme", QKeySequence::keyBindings(QKeySequence::Close)},
        {"a theme without a Close key", {}},
    };
    for (const auto& t : themes) {
        SCOPED_TRACE(t.theme);
        QWidget window(nullptr, Qt::Window);
        closeOnKeys(&window, windowCloseKeys(t.closeKeys));
        for (const QKeySequence& key : {escape, ctrlW})
            EXPECT_FALSE(shownAfter(window, key)) << key.toString().toStdString();
    }
}
