// The settings window: its five tabs in order, the pane shown for each, the pane column's width,
// a fresh provider list for every showing of the RAW SDK tab, the General tab on every opening,
// and settings edited in the window read back by a window over a restarted store; the tab keys and
// Return.
#include "SettingsViewHarness.h"

#include "Services/Raw/RawMetadataProviderRegistry.h"
#include "Support/FeedUpdater.h"
#include "Views/GeneralSettingsPane.h"
#include "Views/RawSDKSettingsPane.h"
#include "Views/ReportSettingsPane.h"
#include "Views/SDKProviderSettingsRow.h"
#include "Views/SettingsTabBar.h"
#include "Views/SettingsWindow.h"
#include "Views/SoftwareUpdateSettingsView.h"
#include "Views/ToggleSwitch.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace kb;

class SettingsWindowTest : public testing::Test {
protected:
    void SetUp() override { kbtest::prepareViews(); }

    kbtest::SettingsHarness h;
    std::shared_ptr<MemorySettingsBackend> updaterSettings = std::make_shared<MemorySettingsBackend>();
    FeedUpdater updater{updaterSettings, QStringLiteral("1.0.0"), [](const UpdateCheckOutcome&) {}};
    int providerListsAsked = 0;

    SettingsWindowEnvironment environment() {
        SettingsWindowEnvironment env;
        env.imagePanel = h.imagePanel;
        env.beep = h.beep();
        env.providerDiagnostics = [this] {
            ++providerListsAsked;
            return RawMetadataProviderRegistry(RawMetadataProviderList{}, {}).diagnostics();
        };
        return env;
    }

    static void pressTab(SettingsView* view, SettingsTab tab) {
        QTest::mouseClick(view->tabBar()->button(tab), Qt::LeftButton);
        kbtest::settle();
    }
};

TEST(SettingsTab, TitlesAreTheExactIdentities) {
    for (const SettingsTab tab : allSettingsTabs)
        EXPECT_EQ(settingsTabFromRaw(title(tab)), tab);
    EXPECT_EQ(settingsTabFromRaw(QStringLiteral("RAW SDK")), SettingsTab::rawSDK);
    for (const char* other : {"raw sdk", "rawSDK", "", "General "})
        EXPECT_FALSE(settingsTabFromRaw(QString::fromLatin1(other))) << other;
}

TEST_F(SettingsWindowTest, TabBarShowsFiveTabsAndSwitchesPanes) {
    SettingsWindow window(*h.store, updater, environment());
    window.present();
    kbtest::settle();
    SettingsView* view = window.view();

    QStringList titles, symbols;
    for (QToolButton* button : view->tabBar()->findChildren<QToolButton*>()) {
        titles << button->text();
        symbols << kbtest::symbolOf(button);
    }
    EXPECT_EQ(titles, (QStringList{"General", "Report", "Metadata", "Production", "RAW SDK"}));
    EXPECT_EQ(symbols, (QStringList{"switch.2", "doc.richtext", "list.bullet.rectangle", "checklist.checked",
                                    "puzzlepiece.extension"}));
    EXPECT_EQ(view->selectedTab(), SettingsTab::general);
    EXPECT_TRUE(view->tabBar()->button(SettingsTab::general)->isChecked());
    EXPECT_TRUE(qobject_cast<GeneralSettingsPane*>(view->pane()));
    // The General pane's first row holds the update switches, read from the updater.
    auto* updates = view->pane()->findChild<SoftwareUpdateSettingsView*>();
    ASSERT_TRUE(updates);
    EXPECT_EQ(updates->checksSwitch()->isChecked(), updater.automaticallyChecksForUpdates());

    pressTab(view, SettingsTab::report);
    EXPECT_TRUE(qobject_cast<ReportSettingsPane*>(view->pane()));
    EXPECT_TRUE(view->tabBar()->button(SettingsTab::report)->isChecked());
    EXPECT_FALSE(view->tabBar()->button(SettingsTab::general)->isChecked());
    EXPECT_EQ(view->pane()->objectName(), QStringLiteral("settingsPane.Report"));

    // Each showing of the RAW SDK tab asks for a fresh provider list.
    pressTab(view, SettingsTab::rawSDK);
    EXPECT_TRUE(qobject_cast<RawSDKSettingsPane*>(view->pane()));
    pressTab(view, SettingsTab::metadata);
    pressTab(view, SettingsTab::rawSDK);
    EXPECT_EQ(providerListsAsked, 2);
    pressTab(view, SettingsTab::production);
    for (const SettingsTab tab : allSettingsTabs) {
        pressTab(view, tab);
        kbtest::saveScreenshot(&window, QStringLiteral("settings-") + title(tab).remove(QLatin1Char(' ')));
    }
    // Only one pane is ever shown.
    EXPECT_EQ(view->paneColumn()->findChildren<RawSDKSettingsPane*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(SettingsWindowTest, RawSDKTabListsTheDefaultProvidersWithTheUsersSwitches) {
    const std::vector<SDKProviderDiagnostics> providers =
        RawMetadataProviderRegistry(std::nullopt, {}).diagnostics();
    ASSERT_FALSE(providers.empty());
    h.store->setSDKProvider(providers.front().providerID, false);
    SettingsView view(*h.store, updater); // the window's own provider list
    view.setSelectedTab(SettingsTab::rawSDK);
    const auto* pane = qobject_cast<RawSDKSettingsPane*>(view.pane());
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->rows().size(), providers.size());
    for (size_t i = 0; i < providers.size(); ++i)
        EXPECT_EQ(pane->rows()[i]->name(), QString::fromStdString(providers[i].displayName));
    EXPECT_EQ(pane->rows().front()->status(), QStringLiteral("Disabled"));
    EXPECT_FALSE(pane->rows().front()->enabledSwitch()->isChecked());
}

TEST_F(SettingsWindowTest, PaneColumnKeepsItsMaximumWidthCentredAndTheWindowItsMinimum) {
    SettingsWindow window(*h.store, updater, environment());
    window.present();
    window.resize(1200, 700);
    kbtest::settle();
    const QWidget* column = window.view()->paneColumn();
    EXPECT_EQ(column->width(), SettingsView::paneMaximumWidth);
    const int left = column->mapTo(window.view()->scrollArea()->viewport(), QPoint()).x();
    const int right = window.view()->scrollArea()->viewport()->width() - left - column->width();
    EXPECT_LE(std::abs(left - right), 1);
    EXPECT_EQ(window.view()->pane()->x(), SettingsView::paneHorizontalPadding);

    window.resize(500, 300);
    kbtest::settle();
    EXPECT_GE(window.width(), 720);
    EXPECT_GE(window.height(), 500);
}

TEST_F(SettingsWindowTest, ReopeningStartsOnGeneralAndShowsWhatARestartedStoreRead) {
    {
        SettingsWindow window(*h.store, updater, environment());
        window.present();
        pressTab(window.view(), SettingsTab::report);
        QTest::keyClicks(qobject_cast<ReportSettingsPane*>(window.view()->pane())->field("project"),
                         QStringLiteral("Night Shoot"));
        window.close();
        window.present();
        kbtest::settle();
        EXPECT_EQ(window.view()->selectedTab(), SettingsTab::general);
        EXPECT_TRUE(window.view()->tabBar()->button(SettingsTab::general)->isChecked());
    }
    SettingsStore& restarted = h.restart();
    SettingsWindow window(restarted, updater, environment());
    window.present();
    pressTab(window.view(), SettingsTab::report);
    EXPECT_EQ(qobject_cast<ReportSettingsPane*>(window.view()->pane())->field("project")->text(),
              QStringLiteral("Night Shoot"));
}

TEST_F(SettingsWindowTest, EscapeAndTheCloseKeyPutTheWindowAway) {
    SettingsWindow window(*h.store, updater, environment());
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(key.toString().toStdString());
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        pressTab(window.view(), SettingsTab::report);
        QLineEdit* field = qobject_cast<ReportSettingsPane*>(window.view()->pane())->field("project");
        field->setFocus();
        QTest::keySequence(field, key);
        kbtest::settle();
        EXPECT_FALSE(window.isVisible());
    }
}

// Ctrl+Tab and Ctrl+Page Down show the next tab, Ctrl+Shift+Tab and Ctrl+Page Up the one before, round
// from the last to the first, wherever the focus is, and the focused control keeps its value (a pop-up
// list took Ctrl+Page Down as a step to its next item); the tab shown takes the focus. The tab buttons
// are one Tab stop, at the tab shown, walked with Left and Right.
TEST_F(SettingsWindowTest, TabKeysTurnTheTabsWhereverTheFocusIsAndTheTabsAreOneStop) {
    SettingsWindow window(*h.store, updater, environment());
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto stills = h.store->stillsPerClip();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        SettingsTab shown; // from General
    } turns[] = {{Qt::Key_Tab, Qt::ControlModifier, SettingsTab::report},
                 {Qt::Key_PageDown, Qt::ControlModifier, SettingsTab::report},
                 {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, SettingsTab::rawSDK},
                 {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, SettingsTab::rawSDK},
                 {Qt::Key_PageUp, Qt::ControlModifier, SettingsTab::rawSDK}};
    for (const char* control : {"reportThemePicker", "stillsPerClipField", "stepUp",
                                "automaticallyChecksSwitch", "settingsTab.General"})
        for (const auto& turn : turns) {
            SCOPED_TRACE(std::string(control) + ", " +
                         QKeySequence(turn.key | turn.modifiers).toString().toStdString());
            window.view()->setSelectedTab(SettingsTab::general);
            kbtest::settle();
            kbtest::find(&window, QString::fromLatin1(control))->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), turn.key, turn.modifiers);
            kbtest::settle();
            EXPECT_EQ(window.view()->selectedTab(), turn.shown);
            EXPECT_EQ(QApplication::focusWidget(), window.view()->tabBar()->button(turn.shown));
            EXPECT_EQ(h.store->reportTheme(), ReportTheme::dark);
            EXPECT_EQ(h.store->stillsPerClip(), stills);
        }
    // Round the other way, from the last tab to the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(window.view()->selectedTab(), SettingsTab::general);

    // One stop: Tab goes from the tab shown into its pane, and Shift+Tab comes back to it.
    QToolButton* general = window.view()->tabBar()->button(SettingsTab::general);
    general->setFocus(Qt::TabFocusReason);
    QTest::keyClick(general, Qt::Key_Tab);
    EXPECT_TRUE(window.view()->pane()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), general);
    // Each key from the tab before, the tab it shows and focuses.
    const struct {
        Qt::Key key;
        SettingsTab shown;
    } walks[] = {{Qt::Key_Right, SettingsTab::report},    {Qt::Key_End, SettingsTab::rawSDK},
                 {Qt::Key_Right, SettingsTab::rawSDK},    {Qt::Key_Left, SettingsTab::production},
                 {Qt::Key_Down, SettingsTab::production}, {Qt::Key_Home, SettingsTab::general},
                 {Qt::Key_Left, SettingsTab::general}};
    for (const auto& walk : walks) {
        SCOPED_TRACE(QKeySequence(walk.key).toString().toStdString());
        QTest::keyClick(QApplication::focusWidget(), walk.key);
        kbtest::settle();
        EXPECT_EQ(window.view()->selectedTab(), walk.shown);
        EXPECT_EQ(QApplication::focusWidget(), window.view()->tabBar()->button(walk.shown));
    }
    // Right to left, the tabs run the other way, and so do the keys.
    window.setLayoutDirection(Qt::RightToLeft);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(window.view()->selectedTab(), SettingsTab::general);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(window.view()->selectedTab(), SettingsTab::report);
}

// Return presses the focused control of the settings window as Space does, once however long it is
// held: a stepper's arrow steps, a segment is chosen, a switch flips, a button opens its panel, a
// pop-up list opens.
TEST_F(SettingsWindowTest, ReturnPressesTheFocusedControl) {
    SettingsWindow window(*h.store, updater, environment());
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto stills = h.store->stillsPerClip();
    const bool checks = updater.automaticallyChecksForUpdates();
    const struct {
        const char* control;
        std::function<bool()> pressed;
    } cases[] = {
        {"stepUp", [&] { return h.store->stillsPerClip() == stills + 1; }},
        {"scanDepth.deep", [&] { return h.store->scanDepth() == ScanDepth::deep; }},
        {"automaticallyChecksSwitch", [&] { return updater.automaticallyChecksForUpdates() != checks; }},
        {"choosePlayerButton", [&] { return h.panel->asked == 1; }},
        {"reportThemePicker", [] { return QApplication::activePopupWidget() != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = kbtest::find(&window, QString::fromLatin1(c.control));
        control->setFocus(Qt::TabFocusReason);
        // Held down, the key presses the control once.
        QTest::keyPress(control, Qt::Key_Return);
        QTest::simulateEvent(control, true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QTest::keyRelease(control, Qt::Key_Return);
        kbtest::settle();
        EXPECT_TRUE(c.pressed());
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}
