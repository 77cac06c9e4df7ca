// Where the windows the program places open: inside the screen's free area with room for a frame
// kept on every side, centred on the window they belong to as far as the screen allows, and shrunk to
// the screen when larger; the prompts and the update alert over the active window, whose they are.
#include "ViewTestSupport.h"

#include "Support/FeedUpdater.h"
#include "Views/DialogTextPrompt.h"
#include "Views/UpdateCheckAlert.h"
#include "Views/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace kb;

namespace {

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window with the frame kept for it: inside the free area.
bool insideWithItsFrame(const QWidget* window) {
    return available().contains(
        QRect(window->frameGeometry().topLeft(), window->size() + frameAllowance(window)));
}

int centreDistance(const QWidget* a, const QWidget* b) {
    return (a->frameGeometry().center() - b->frameGeometry().center()).manhattanLength();
}

// An active window at `place` for the placed windows to belong to.
struct Anchor {
    QWidget window{nullptr, Qt::Window};
    explicit Anchor(const QRect& place) {
        window.setGeometry(place);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace

TEST(WindowPlacement, WindowsOpenCentredOnTheirWindowAndInsideTheScreen) {
    kbtest::prepareViews();
    const QRect screen = available();
    const QSize room = screen.size() - frameAllowance(nullptr);
    struct Case {
        const char* name;
        QSize size;
        QRect anchor; // empty: no window to belong to
        bool centred; // on the anchor (else only inside the screen)
    };
    const Case cases[] = {
        {"a small window over one in the middle",
         {300, 200},
         QRect(screen.center() - QPoint(200, 150), QSize(400, 300)),
         true},
        {"a small window over one in the corner",
         {300, 200},
         QRect(screen.bottomRight() - QPoint(250, 150), QSize(250, 150)),
         false},
        {"a window larger than the screen",
         {screen.width() * 3 / 2, screen.height() * 5 / 4},
         QRect(screen.center() - QPoint(100, 100), QSize(200, 200)),
         false},
        {"a window that belongs to none", {300, 200}, QRect(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Anchor> anchor = c.anchor.isEmpty() ? nullptr : std::make_unique<Anchor>(c.anchor);
        QWidget window(nullptr, Qt::Window);
        window.resize(c.size);
        placeCentredOn(&window, anchor ? &anchor->window : nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(insideWithItsFrame(&window))
            << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
        EXPECT_EQ(window.size(), c.size.boundedTo(room));
        if (c.centred) {
            EXPECT_LE(centreDistance(&window, &anchor->window), 2);
        }
        if (!anchor) {
            EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(),
                      frameAllowance(&window).width() + frameAllowance(&window).height());
        }
    }
}

// The text prompt and the update alert open over the active window, which the window manager is
// told they belong to, and inside the screen, also when that window stands at the screen's corner.
TEST(WindowPlacement, PromptsOpenOverTheActiveWindow) {
    kbtest::prepareViews();
    const QRect screen = available();
    UpdateCheckOutcome update;
    update.kind = UpdateCheckOutcome::Kind::upToDate;
    update.currentVersion = QStringLiteral("1.0");
    const struct {
        const char* name;
        std::function<void()> open;
    } prompts[] = {
        {"text prompt",
         [] {
             DialogTextPrompt().ask({QStringLiteral("Custom Desqueeze"), QStringLiteral("Enter a factor."),
                                     QStringLiteral("Apply"), QStringLiteral("Cancel"),
                                     QStringLiteral("1.33")});
         }},
        {"update alert", [&] { showUpdateCheckOutcome(update); }},
    };
    // Away from the screen's middle, where a dialog would open on its own; then in the corner.
    const QRect away(screen.topLeft() + QPoint(screen.width() / 5, screen.height() / 5), QSize(400, 300));
    for (const QRect& place : {away, QRect(screen.topLeft(), QSize(220, 140))}) {
        Anchor anchor(place);
        for (const auto& prompt : prompts) {
            SCOPED_TRACE(std::string(prompt.name) + " over a window at " + std::to_string(place.x()));
            // The window is in front again once the dialog before is put away, as on a desktop.
            anchor.window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&anchor.window));
            bool seen = false;
            kbtest::withModalDialog(prompt.open, [&](QDialog* dialog) {
                seen = true;
                EXPECT_TRUE(insideWithItsFrame(dialog));
                EXPECT_TRUE(dialog->frameGeometry().contains(anchor.window.frameGeometry().center()));
                if (place == away) {
                    EXPECT_LE(centreDistance(dialog, &anchor.window), 2);
                }
                ASSERT_TRUE(dialog->windowHandle());
                EXPECT_EQ(dialog->windowHandle()->transientParent(), anchor.window.windowHandle());
            });
            EXPECT_TRUE(seen);
        }
    }
}
