// The windows by keyboard: Tab and Shift+Tab walk the controls in the order they are seen and leave
// the clip table, whose rows the arrow keys walk, and every stop shows a focus mark that stands out
// from the control without it, in a light and in a dark palette.
#include "ClipViewFixtures.h"
#include "SettingsViewHarness.h"

#include "Support/FeedUpdater.h"
#include "Views/ClipTableView.h"
#include "Views/FocusRing.h"
#include "Views/MainWindow.h"
#include "Views/SettingsTabBar.h"
#include "Views/SettingsView.h"
#include "Views/SettingsWindow.h"

#include <QTest>
#include <QToolButton>

using namespace kb;

namespace {

QString nameOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

void press(QWidget* window, bool backwards) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);
}

// The stops that Tab (or Shift+Tab) visits from the focused control once round the window, ending
// with that control.
QList<QWidget*> walk(QWidget* window, bool backwards = false) {
    QWidget* start = QApplication::focusWidget();
    QList<QWidget*> stops;
    for (int i = 0; i < 1000; ++i) {
        press(window, backwards);
        QWidget* now = QApplication::focusWidget();
        if (!now || stops.contains(now))
            break;
        stops << now;
        if (now == start)
            break;
    }
    return stops;
}

QStringList names(const QList<QWidget*>& widgets) {
    QStringList list;
    for (const QWidget* widget : widgets)
        list << nameOf(widget);
    return list;
}

// A main window over a scanned card of three clips, the first in the inspector.
struct ScannedWindow {
    kbtest::ClipSession session;
    kbtest::QuietUpdater updater;
    std::unique_ptr<MainWindow> window;
    std::vector<ClipMetadata> clips;

    ScannedWindow() {
        session.acceptSource();
        clips = session.listClips(3);
        session.store->showDetails(clips.front().id);
        window = std::make_unique<MainWindow>(*session.store, *session.settings, updater,
                                              MenuCommands::AppActions{});
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        kbtest::settle();
    }
    QWidget* find(const char* name) { return kbtest::find(window.get(), QString::fromLatin1(name)); }
};

// Pixels where the control with the focus differs from the control without it by at least the
// contrast of a control's state.
int markedPixels(const QImage& without, const QImage& with) {
    if (without.size() != with.size())
        return 0;
    int marked = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            marked +=
                ui::contrastRatio(with.pixelColor(x, y), without.pixelColor(x, y)) >= ui::controlContrast;
    return marked;
}

// Walks every stop of `window` from its current focus, each drawn before and after Tab reaches it;
// the failures name the stops without a mark that stands out.
QStringList stopsWithoutAMark(QWidget* window) {
    const QList<QWidget*> stops = walk(window);
    QStringList unmarked;
    for (QWidget* stop : stops) {
        const QImage without = stop->grab().toImage();
        press(window, false);
        if (QApplication::focusWidget() != stop) {
            unmarked << nameOf(stop) + QStringLiteral(" (Tab went elsewhere)");
            continue;
        }
        const QImage with = stop->grab().toImage();
        // Half a ring round the control at least.
        if (markedPixels(without, with) < stop->width() + stop->height())
            unmarked << nameOf(stop);
    }
    return unmarked;
}

} // namespace

TEST(Keyboard, TabWalksTheMainWindowInVisualOrderAndLeavesTheTable) {
    ScannedWindow w;
    w.find("sidebarRow.Scan")->setFocus(Qt::TabFocusReason);
    const QStringList order{"sidebarRow.Issues",
                            "sidebarClipRow",
                            "sidebarClipRow",
                            "sidebarClipRow",
                            "productionPresetCombo",
                            "openFolderButton",
                            "scanButton",
                            "clipTable",
                            "hideDetailsButton",
                            "inspectorScroll",
                            "productionField.Production",
                            "shootDay",
                            "productionField.Camera",
                            "productionField.Location",
                            "productionField.Operator / DP",
                            "productionField.Notes",
                            "formatToggle.HTML",
                            "formatToggle.PDF",
                            "formatToggle.CSV",
                            "formatToggle.JSON",
                            "exportReportButton",
                            "exportContactSheetButton",
                            "sidebarRow.Scan"};
    EXPECT_EQ(names(walk(w.window.get())), order);

    // Shift+Tab walks the same stops back.
    QStringList back = order;
    back.removeLast();
    std::reverse(back.begin(), back.end());
    back << QStringLiteral("sidebarRow.Scan");
    EXPECT_EQ(names(walk(w.window.get(), true)), back);

    // In the table the arrow keys move between the rows and the selection follows; Tab leaves.
    auto* table = kbtest::find<ClipTableView>(w.window.get(), QStringLiteral("clipTable"));
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    kbtest::settle();
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(w.session.store->selectedClipIDs(), std::set<Uuid>{w.clips[2].id});
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("hideDetailsButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), table);
}

TEST(Keyboard, EveryStopShowsAFocusMarkInLightAndDarkPalettes) {
    kbtest::prepareViews();
    for (const auto& [name, colours] : kbtest::palettes()) {
        SCOPED_TRACE(name);
        const kbtest::WithPalette palette(colours);
        {
            ScannedWindow w;
            w.find("sidebarRow.Scan")->setFocus(Qt::TabFocusReason);
            const QStringList unmarked = stopsWithoutAMark(w.window.get());
            EXPECT_TRUE(unmarked.isEmpty()) << "main window: " << unmarked.join(u", ").toStdString();
            // A click puts the ring away; the keyboard brings it back.
            QTest::mouseClick(w.find("clipTable"), Qt::LeftButton);
            EXPECT_EQ(FocusRing::on(w.find("clipTable")), nullptr);
        }
        kbtest::SettingsWindowHarness settings;
        settings.window.present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings.window));
        for (const SettingsTab tab : allSettingsTabs) {
            SCOPED_TRACE(title(tab).toStdString());
            QToolButton* button = settings.window.view()->tabBar()->button(tab);
            QTest::mouseClick(button, Qt::LeftButton);
            kbtest::settle();
            button->setFocus(Qt::TabFocusReason);
            const QStringList unmarked = stopsWithoutAMark(&settings.window);
            EXPECT_TRUE(unmarked.isEmpty()) << "settings: " << unmarked.join(u", ").toStdString();
        }
    }
}
