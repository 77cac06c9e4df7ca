// The menu bar's session commands: titles, shortcuts and enabled states as the session changes.
#include "ViewStores.h"

#include "Support/FeedUpdater.h"
#include "Views/ClipTableView.h"
#include "Views/MenuCommands.h"
#include "Views/StandardKeys.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace kb;

namespace {

// Drives the menu bar through its real actions on a shown, active window and checks the outcome in
// the store, the clipboard, the focused widget and the actions' own titles, keys and enabled
// states. Tests that need the menu bar build this fixture, look actions up by object name, change
// the store or press a key, and then let the event loop settle before they look. Enabled states
// and titles follow the store with a delay, so those are polled with a time limit. The key merging
// is tested as a plain function, and a recursive walk covers the mnemonics.
struct MenuFixture : kbtest::ViewStores {
    kbtest::QuietUpdater updater;
    QMainWindow window;
    // Declared after the updater and the window because members are built in declaration order and
    // its constructor takes references to both.
    MenuCommands* menus;

    // Without an argument the application callbacks stay empty; a test that wants to count their
    // calls passes its own.
    explicit MenuFixture(MenuCommands::AppActions app = {})
        : menus(new MenuCommands(*window.menuBar(), *store, *settings, updater, std::move(app), &window)) {
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        // Key presses reach window shortcuts, and setFocus() gives real focus, only in an active
        // window, so the fixture waits for that before any test body runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QAction* action(const char* name) { return kbtest::find<QAction>(&window, QString::fromLatin1(name)); }
    // Settling runs the pending events but may end before the menu has caught up, so a caller that
    // reads enabled states polls afterwards.
    void select(std::set<Uuid> ids) {
        store->setSelectedClipIDs(std::move(ids));
        kbtest::settle();
    }
    // The order here must match the enabled column in the selection test's table, as the two
    // vectors are compared position by position.
    std::vector<bool> clipCommandsEnabled() {
        return {action("quickLookAction")->isEnabled(), action("openAction")->isEnabled(),
                action("showDetailsAction")->isEnabled(), action("regeneratePreviewAction")->isEnabled()};
    }
};

} // namespace

TEST(MenuCommands, ItemsCarryTheirTitlesAndShortcuts) {
    MenuFixture f;
    // An empty key sequence in a row is a check too: that action must have no shortcut.
    const struct {
        const char* name;
        const char* title;
        QKeySequence shortcut;
    } cases[] = {
        {"chooseSourceAction", "Choose Source Folder...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"scanAction", "Start Scan", QKeySequence(Qt::CTRL | Qt::Key_Period)},
        {"quickLookAction", "Quick Look", QKeySequence(Qt::Key_Space)},
        {"openAction", "Open", QKeySequence()},
        {"showDetailsAction", "Show Clip Details", QKeySequence()},
        {"regeneratePreviewAction", "Regenerate Preview", QKeySequence()},
        {"checkForUpdatesAction", "Check for Updates...", QKeySequence()},
    };
    for (const auto& c : cases) {
        QAction* item = f.action(c.name);
        // Stops the test on a missing action, since the lines below dereference it.
        ASSERT_TRUE(item) << c.name;
        // Compared as shown, because the raw text also carries the mnemonic marker.
        EXPECT_EQ(kbtest::shownTitle(item), QString::fromUtf8(c.title));
        EXPECT_EQ(item->shortcut(), c.shortcut) << c.name;
    }
    // Space is shown but never taken from the window's other controls.
    EXPECT_EQ(f.action("quickLookAction")->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_FALSE(f.action("checkForUpdatesAction")->isEnabled()) << "no feed is set";
}

TEST(MenuCommands, ClipCommandsFollowTheSelection) {
    MenuFixture f;
    auto movie = f.clip("A.mov");
    auto other = f.clip("B.xyz");
    // This clip differs from A.mov in both extension and folder; its row expects Quick Look alone
    // to be off.
    other.path = "/media/card/B.xyz";
    auto unreadable = f.clip("C.mov", {}, {}, ClipStatus::unreadableFile);
    f.setClips({movie, other, unreadable});

    // Each selection replaces the one before, so a row also checks that states left by the
    // previous row are undone. For example, going from B.xyz to C.mov must turn Quick Look on
    // again and Regenerate Preview off.
    const struct {
        std::set<Uuid> selection;
        std::vector<bool> enabled; // Quick Look, Open, Show Clip Details, Regenerate Preview
    } cases[] = {
        {{}, {false, false, false, false}},
        {{movie.id}, {true, true, true, true}},
        {{other.id}, {false, true, true, true}},
        {{unreadable.id}, {true, true, true, false}},
    };
    for (const auto& c : cases) {
        f.select(c.selection);
        // The menu follows the store after its coalescing interval.
        kbtest::settleUntil([&] { return f.clipCommandsEnabled() == c.enabled; }, 2000);
        // Polling gives up silently after its limit, so the comparison is repeated here to report
        // the states that differ.
        EXPECT_EQ(f.clipCommandsEnabled(), c.enabled) << c.selection.size();
    }

    // Show Clip Details deals with one clip: from three selected it must leave one. Which of the
    // three stays is not fixed here, only that the inspector shows that same clip.
    f.select({movie.id, other.id, unreadable.id});
    f.action("showDetailsAction")->trigger();
    // Must stop the test when it fails, because the next line dereferences the first element of
    // the set.
    ASSERT_EQ(f.store->selectedClipIDs().size(), 1u);
    EXPECT_EQ(f.store->inspectedClipID(), *f.store->selectedClipIDs().begin());
    EXPECT_TRUE(f.store->isInspectorVisible());
}

TEST(MenuCommands, OneShortcutStartsAndCancelsTheScan) {
    MenuFixture f;
    // No source yet: enabled, and nothing happens.
    EXPECT_TRUE(f.action("scanAction")->isEnabled());
    // The action stays enabled without a source, so triggering it has to be harmless.
    f.action("scanAction")->trigger();
    EXPECT_FALSE(f.store->isScanning());

    // A cancelled panel leaves everything alone; a chosen folder starts its scan.
    EXPECT_TRUE(f.action("chooseSourceAction")->isEnabled());
    // No folder has been queued in the panel yet, which makes it answer like a cancelled one.
    f.action("chooseSourceAction")->trigger();
    EXPECT_FALSE(f.store->sourceURL());
    const auto card = f.card({"A.mov", "B.mov"});
    // The panel hands out this queued folder the next time it is asked.
    f.panel->folders.push_back(QString::fromStdString(card.string()));
    f.action("chooseSourceAction")->trigger();
    kbtest::settle();
    // The scan's work waits in the pool until runAll() below, so the scan is reliably still in
    // progress here, however small the card is.
    ASSERT_TRUE(f.store->isScanning());
    kbtest::settleUntil(
        [&] { return kbtest::shownTitle(f.action("scanAction")) == QStringLiteral("Cancel Scan"); }, 2000);
    EXPECT_EQ(kbtest::shownTitle(f.action("scanAction")), QStringLiteral("Cancel Scan"));

    // A key press rather than trigger(), so the shortcut itself is tested: the key that starts a
    // scan must cancel the running one.
    QTest::keyClick(&f.window, Qt::Key_Period, Qt::ControlModifier);
    kbtest::settle();
    EXPECT_TRUE(f.store->isCancellingScan());
    // Cancelling is only a request up to this point; the scan ends once the pooled work has run
    // and its results have been delivered.
    f.pool.runAll();
    kbtest::settle();
    ASSERT_FALSE(f.store->isScanning());
    kbtest::settleUntil(
        [&] { return kbtest::shownTitle(f.action("scanAction")) == QStringLiteral("Start Scan"); }, 2000);
    EXPECT_EQ(kbtest::shownTitle(f.action("scanAction")), QStringLiteral("Start Scan"));

    // The source folder survives the cancelled scan, so the same key starts a new one without
    // another panel.
    QTest::keyClick(&f.window, Qt::Key_Period, Qt::ControlModifier);
    kbtest::settle();
    EXPECT_TRUE(f.store->isScanning());
}

// The pasteboard items carry the standard keys and act on the focused text field; away from a
// text field they are off, and the keys stay with the focused control.
TEST(MenuCommands, PasteboardItemsServeTheFocusedTextField) {
    MenuFixture f;
    auto* central = new QWidget;
    auto* field = new QLineEdit(QStringLiteral("Night Shoot"), central);
    auto* list = new QListWidget(central);
    // There is no layout, so the list is moved down to keep it off the text field.
    list->move(0, 40);
    list->addItems({QStringLiteral("a"), QStringLiteral("b")});
    // The default mode allows one selected row, and Select All could then not select both.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    f.window.setCentralWidget(central);
    kbtest::settle();
    const struct {
        const char* name;
        QKeySequence::StandardKey key;
    } items[] = {{"cutAction", QKeySequence::Cut},
                 {"copyAction", QKeySequence::Copy},
                 {"pasteAction", QKeySequence::Paste},
                 {"selectAllAction", QKeySequence::SelectAll}};

    field->setFocus();
    kbtest::settle();
    for (const auto& item : items) {
        EXPECT_EQ(f.action(item.name)->shortcut(), QKeySequence(item.key)) << item.name;
        EXPECT_TRUE(f.action(item.name)->isEnabled()) << item.name;
    }
    f.action("selectAllAction")->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("Night Shoot"));
    f.action("copyAction")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Night Shoot"));
    // Moves the cursor to the end and drops the selection. With the text still selected, the paste
    // would replace it and leave a single "Night Shoot" instead of two.
    field->end(false);
    f.action("pasteAction")->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("Night ShootNight Shoot"));
    // The same commands again, this time by key: everything is selected and then cut, which leaves
    // the field empty.
    QTest::keySequence(field, QKeySequence::SelectAll);
    QTest::keySequence(field, QKeySequence::Cut);
    EXPECT_EQ(field->text(), QString());

    list->setFocus();
    kbtest::settle();
    for (const auto& item : items)
        EXPECT_FALSE(f.action(item.name)->isEnabled()) << item.name;
    // With the menu item off, the key must still reach the list, whose own Select All takes both
    // rows.
    QTest::keySequence(list, QKeySequence::SelectAll);
    EXPECT_EQ(list->selectedItems().size(), 2);
}

// Quit, Settings, Close and New Window answer their usual Linux keys whatever the platform theme
// gives. This platform's theme, like qt6ct's, has no key for Quit and none for Settings.
TEST(MenuCommands, StandardCommandsAnswerTheirLinuxKeysWhereTheThemeHasNone) {
    // A precondition: if the theme supplied the key itself, the checks below would pass without
    // the Linux key ever being added.
    ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::Quit).isEmpty()) << "a theme with a Quit key";
    ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::Preferences).isEmpty());
    // Declared before the fixture because the callbacks hold references to these counters and must
    // not outlive them.
    int newWindows = 0, settingsShown = 0, quits = 0;
    MenuCommands::AppActions app;
    app.newWindow = [&] { ++newWindows; };
    app.showSettings = [&] { ++settingsShown; };
    app.quit = [&] { ++quits; };
    MenuFixture f(app);
    // A row without a counter checks only that the key is bound; a row with one also presses the
    // key.
    const struct {
        const char* name;
        QKeySequence key;
        const int* count;
    } cases[] = {
        {"newWindowAction", QKeySequence(Qt::CTRL | Qt::Key_N), &newWindows},
        {"settingsAction", QKeySequence(Qt::CTRL | Qt::Key_Comma), &settingsShown},
        {"quitAction", QKeySequence(Qt::CTRL | Qt::Key_Q), &quits},
        {"cutAction", QKeySequence(Qt::CTRL | Qt::Key_X), nullptr},
        {"copyAction", QKeySequence(Qt::CTRL | Qt::Key_C), nullptr},
        {"pasteAction", QKeySequence(Qt::CTRL | Qt::Key_V), nullptr},
        {"selectAllAction", QKeySequence(Qt::CTRL | Qt::Key_A), nullptr},
        {"closeWindowAction", QKeySequence(Qt::CTRL | Qt::Key_W), nullptr},
    };
    for (const auto& c : cases) {
        // Looks through all the shortcuts, as a theme's own key may come first: Close can have
        // Ctrl+F4 ahead of Ctrl+W.
        EXPECT_TRUE(f.action(c.name)->shortcuts().contains(c.key)) << c.name;
        if (!c.count)
            continue;
        const int before = *c.count;
        QTest::keySequence(&f.window, c.key);
        kbtest::settle();
        // Exactly one more, so a key that fires its command twice fails as well.
        EXPECT_EQ(*c.count, before + 1) << c.name;
    }
    // No key is bound twice: an ambiguous key does nothing at all.
    QList<QKeySequence> keys;
    for (const QAction* action : f.window.findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString();
            keys << key;
        }
    // Pressed last because it hides the window that the other keys are sent to.
    QTest::keySequence(&f.window, QKeySequence(Qt::CTRL | Qt::Key_W));
    kbtest::settle();
    EXPECT_FALSE(f.window.isVisible());
}

// The keys a standard command gets from the themes seen on Linux: the theme's own first, then the
// usual Linux key when the theme lacks it.
TEST(MenuCommands, StandardKeysKeepTheThemesAndAddTheMissingLinuxKeys) {
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q), ctrlW(Qt::CTRL | Qt::Key_W),
        ctrlF4(Qt::CTRL | Qt::Key_F4), ctrlComma(Qt::CTRL | Qt::Key_Comma),
        ctrlShiftComma(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma);
    // Order counts in the comparison, and a key found in both lists appears once: Ctrl+F4 and
    // Ctrl+W merged with Ctrl+W give two keys, not three. An empty sequence from the theme is
    // dropped, so it neither survives nor stands in for a real key.
    const struct {
        const char* theme;
        QList<QKeySequence> themeKeys, linuxKeys, expected;
    } cases[] = {
        {"qt6ct and offscreen: Quit", {}, {ctrlQ}, {ctrlQ}},
        {"qt6ct and offscreen: Close", {ctrlF4, ctrlW}, {ctrlW}, {ctrlF4, ctrlW}},
        {"GNOME-style: Quit", {ctrlQ}, {ctrlQ}, {ctrlQ}},
        {"GNOME-style: Settings", {}, {ctrlComma}, {ctrlComma}},
        {"KDE-style: Settings", {ctrlShiftComma}, {ctrlComma}, {ctrlShiftComma, ctrlComma}},
        {"an empty entry", {QKeySequence()}, {ctrlQ}, {ctrlQ}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergedKeys(c.themeKeys, c.linuxKeys), c.expected) << c.theme;
}

namespace {

// Every item of `menu` and its submenus has a key or a mnemonic, and no two items of one menu share a
// mnemonic; the menus are brought up to date as when they open.
void expectReachable(QMenu* menu, QStringList& seen) {
    emit menu->aboutToShow();
    // Local to this call, so a submenu may reuse a letter of its parent menu; only items shown
    // together compete for one.
    QList<QKeySequence> mnemonics;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        seen << kbtest::shownTitle(action);
        // Yields Alt plus the marked letter, so "&Open" gives Alt+O, and an empty sequence when no
        // letter is marked. A doubled "&&" is a literal ampersand and marks nothing.
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        EXPECT_TRUE(!mnemonic.isEmpty() || !action->shortcut().isEmpty())
            << kbtest::shownTitle(action).toStdString() << " in "
            << kbtest::shownText(menu->title()).toStdString();
        if (!mnemonic.isEmpty()) {
            EXPECT_FALSE(mnemonics.contains(mnemonic)) << action->text().toStdString();
            mnemonics << mnemonic;
        }
        if (action->menu())
            expectReachable(action->menu(), seen);
    }
}

} // namespace

TEST(MenuCommands, EveryItemHasAMnemonicOfItsOwnOrAKey) {
    MenuFixture f;
    // File and folder names with an ampersand are the hard case: unescaped, the "&" in "Day &
    // Night" would be taken as a mnemonic marker and vanish from the shown title.
    const auto luts = f.dir / "luts";
    for (const char* file :
         {"Day & Night.cube", "Rec709.cube", "Show & Tell/Look A.cube", "Show & Tell/Look B.cube"})
        kbtest::writeFile(luts / file, "x");
    f.settings->rememberLUTFolder(QString::fromStdString(luts.string()));
    f.setClips(f.clips(2));

    // Gathers the shown titles from the menu bar and the context menu alike, so the final checks
    // accept a name found in either.
    QStringList seen;
    for (QAction* top : f.window.menuBar()->actions()) {
        EXPECT_FALSE(QKeySequence::mnemonic(top->text()).isEmpty()) << top->text().toStdString();
        expectReachable(top->menu(), seen);
    }
    ClipTableView table(*f.store, *f.settings);
    // The caller owns the context menu, so it is released at the end of the test.
    std::unique_ptr<QMenu> context(table.makeContextMenu());
    expectReachable(context.get(), seen);
    // Names from files keep their '&' as text.
    EXPECT_TRUE(seen.contains(QStringLiteral("Day & Night"))) << seen.join(u", ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Show & Tell")));
}
