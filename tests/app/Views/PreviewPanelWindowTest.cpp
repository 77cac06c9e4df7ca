// The quick preview window is put away with the same keys as the settings window, whatever keys the
// platform theme gives the Close command, and opens over the window it was asked from.
#include "ViewTestSupport.h"

#include "Views/PreviewPanelWindow.h"
#include "Views/StandardKeys.h"
#include "Views/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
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

// The preview opens over the window it was asked from, inside the screen with room for its frame;
// while open it stays where the user put it, and put away and asked for again it opens over the
// window in front.
TEST(PreviewPanelWindow, OpensOverTheWindowItWasAskedFrom) {
    kbtest::prepareViews();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main(nullptr, Qt::Window);
    main.setGeometry(
        QRect(screen.topLeft() + QPoint(screen.width() / 6, screen.height() / 6), QSize(700, 500)));
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    PreviewPanelWindow preview({});
    const auto inside = [&] {
        return screen.contains(
            QRect(preview.frameGeometry().topLeft(), preview.size() + frameAllowance(&preview)));
    };
    preview.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_TRUE(inside());
    EXPECT_LE((preview.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);

    const QPoint moved = screen.topLeft() + QPoint(10, 10);
    preview.move(moved);
    kbtest::settle();
    preview.makeKeyAndOrderFront();
    kbtest::settle();
    EXPECT_EQ(preview.pos(), moved);

    preview.hide();
    main.move(screen.topLeft() + QPoint(screen.width() / 3, screen.height() / 4));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    preview.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_TRUE(inside());
    EXPECT_TRUE(preview.frameGeometry().contains(main.frameGeometry().center()));
}
