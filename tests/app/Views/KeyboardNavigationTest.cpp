// The windows by keyboard: in every window Tab and Shift+Tab walk the controls, never a pane, in the
// order they are seen, each list one stop whose rows the arrow keys walk (the clip table, the sidebar's
// lists, the settings tabs); every stop shows a focus mark that stands out from the control without
// it, in a light and in a dark palette; Return acts on the focused control, and scans only where no
// control takes it.
#include "ClipViewFixtures.h"
#include "SettingsViewHarness.h"

#include "Support/FeedUpdater.h"
#include "Views/ClipTableView.h"
#include "Views/DialogTextPrompt.h"
#include "Views/FocusRing.h"
#include "Views/MainWindow.h"
#include "Views/PreviewPanelWindow.h"
#include "Views/SettingsTabBar.h"
#include "Views/SettingsView.h"
#include "Views/SettingsWindow.h"
#include "Views/SidebarClipRow.h"
#include "Views/SidebarView.h"
#include "Views/UpdateCheckAlert.h"
#include "Views/WindowState.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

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

// A stop is one of the controls that do something with keys. A scroll area counts while nothing inside
// it takes focus: then it is the keyboard's way to scroll what it shows. A stop that holds other
// stops is a pane, never a control.
bool isControl(const QWidget* stop, const QList<QWidget*>& stops) {
    for (const QWidget* other : stops)
        if (other != stop && stop->isAncestorOf(other))
            return false;
    return qobject_cast<const QAbstractButton*>(stop) || qobject_cast<const QComboBox*>(stop) ||
           qobject_cast<const QLineEdit*>(stop) || qobject_cast<const QAbstractSpinBox*>(stop) ||
           qobject_cast<const QAbstractSlider*>(stop) || qobject_cast<const QTabBar*>(stop) ||
           qobject_cast<const QAbstractScrollArea*>(stop); // item views and text fields too
}

// The child of `container` that is or holds `widget`; none when `widget` is not inside it.
QWidget* childHolding(const QWidget* container, QWidget* widget) {
    while (widget && widget->parentWidget() != container)
        widget = widget->parentWidget();
    return widget;
}

// Siblings in reading order of their places in their parent: rows from the top, a row being the
// widgets that overlap one another vertically (a tall column beside short ones shares their row),
// and within a row from the left, the upper first where two start at the same left.
QList<QWidget*> inReadingOrder(QList<QWidget*> siblings) {
    std::stable_sort(siblings.begin(), siblings.end(), [](const QWidget* a, const QWidget* b) {
        return a->geometry().top() < b->geometry().top();
    });
    QList<QWidget*> ordered;
    QList<QWidget*> row;
    int rowBottom = 0;
    const auto endRow = [&] {
        std::stable_sort(row.begin(), row.end(), [](const QWidget* a, const QWidget* b) {
            const QRect p = a->geometry(), q = b->geometry();
            return p.left() != q.left() ? p.left() < q.left() : p.top() < q.top();
        });
        ordered += row;
        row.clear();
    };
    for (QWidget* widget : siblings) {
        const QRect place = widget->geometry();
        if (!row.isEmpty() && place.top() > rowBottom)
            endRow();
        rowBottom = row.isEmpty() ? place.bottom() : std::max(rowBottom, place.bottom());
        row << widget;
    }
    endRow();
    return ordered;
}

// The order a reader meets `stops` inside `container`: the parts of the container in reading order
// (a sidebar, then the pane beside it, then a bar below both), each part's stops together, and
// within a part the same rule again. Places are taken in each parent, so a scrolled area's stops
// keep their order wherever it is scrolled to.
QList<QWidget*> readingOrder(const QWidget* container, const QList<QWidget*>& stops) {
    QList<QWidget*> parts;
    QHash<QWidget*, QList<QWidget*>> held;
    for (QWidget* stop : stops) {
        QWidget* part = childHolding(container, stop);
        if (!part || part == container)
            continue;
        if (!held.contains(part))
            parts << part;
        held[part] << stop;
    }
    QList<QWidget*> order;
    for (QWidget* part : inReadingOrder(parts)) {
        if (held[part].contains(part))
            order << part;
        order += readingOrder(part, held[part]);
    }
    return order;
}

// A stop's name and place in its window, for the failure messages.
QString placed(const QWidget* stop) {
    const QRect place(stop->mapTo(stop->window(), QPoint()), stop->size());
    return QStringLiteral("%1 (%2) at %3,%4 %5x%6")
        .arg(nameOf(stop), QString::fromLatin1(stop->metaObject()->className()))
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

QString listed(const QList<QWidget*>& stops) {
    QStringList lines;
    for (const QWidget* stop : stops)
        lines << QStringLiteral("  ") + placed(stop);
    return lines.join(u'\n');
}

// Walks the Tab chain of `window` round once from its focus, forwards and backwards, and names what
// is wrong: a stop that is not a control, a chain that is not the controls' reading order, or
// Shift+Tab not walking the same chain back. Empty when all is well.
QString tabChainFaults(QWidget* window) {
    QStringList faults;
    const QList<QWidget*> forwards = walk(window);
    for (const QWidget* stop : forwards)
        if (!isControl(stop, forwards))
            faults << QStringLiteral("not a control: ") + placed(stop);
    const QList<QWidget*> expected = readingOrder(window, forwards);
    QList<QWidget*> seen = forwards;
    if (const qsizetype first = expected.isEmpty() ? -1 : seen.indexOf(expected.front()); first > 0)
        std::rotate(seen.begin(), seen.begin() + first, seen.end());
    if (seen != expected)
        faults
            << QStringLiteral("Tab goes\n%1\nbut the controls read\n%2").arg(listed(seen), listed(expected));
    QList<QWidget*> backwards = walk(window, true);
    std::reverse(backwards.begin(), backwards.end());
    if (!backwards.isEmpty()) {
        // Reversed, the walk back from the same control starts at that control: the forward walk ends
        // with it.
        std::rotate(backwards.begin(), backwards.begin() + 1, backwards.end());
    }
    if (backwards != forwards)
        faults << QStringLiteral("Shift+Tab goes back through\n%1\nTab through\n%2")
                      .arg(listed(backwards), listed(forwards));
    return faults.join(u'\n');
}

// The faults of the Tab chain of the modal dialog that `open` shows, which is then closed.
QString modalTabChainFaults(const std::function<void()>& open) {
    QString faults = QStringLiteral("no dialog opened");
    kbtest::withModalDialog(open, [&](QDialog* dialog) { faults = tabChainFaults(dialog); });
    return faults;
}

// A main window over a scanned card of three clips (or `count`), the first in the inspector.
struct ScannedWindow {
    kbtest::ClipSession session;
    kbtest::QuietUpdater updater;
    std::unique_ptr<MainWindow> window;
    std::vector<ClipMetadata> clips;
    int abouts = 0; // the About item's presses

    explicit ScannedWindow(int count = 3) {
        session.acceptSource();
        clips = session.listClips(count);
        session.store->showDetails(clips.front().id);
        window = std::make_unique<MainWindow>(*session.store, *session.settings, updater,
                                              MenuCommands::AppActions{{}, {}, [this] { ++abouts; }, {}});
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
    // The section rows and the clip rows are a list each, one stop.
    const QStringList order{"sidebarClipRow",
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

// The Tab chain of every window against the places of its controls: the main window on its start
// screen, after a scan chosen in it and on its issue list with an error; each settings tab; the preview
// window; the text prompt and the update alert.
TEST(Keyboard, EveryWindowTabsThroughItsControlsInReadingOrder) {
    const auto expectSound = [](QWidget* window, const char* what) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << what;
        kbtest::settle();
        const QString faults = tabChainFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << what << ":\n" << faults.toStdString();
    };
    {
        kbtest::ClipSession session;
        kbtest::QuietUpdater updater;
        MainWindow window(*session.store, *session.settings, updater, MenuCommands::AppActions{});
        window.show();
        expectSound(&window, "start screen");

        session.acceptSource();
        const auto clips = session.listClips(3);
        session.store->showDetails(clips.front().id);
        ASSERT_TRUE(kbtest::settleUntil([&] {
            return std::ranges::count_if(kbtest::findAll(&window, QStringLiteral("sidebarClipRow")),
                                         kbtest::shown) == 3;
        }));
        expectSound(&window, "after a scan");

        session.store->appendError({Uuid::random(), clips.back().path, "Unreadable header"});
        window.windowState().setSelectedSection(AppSection::issues);
        expectSound(&window, "issue list");
    }
    {
        kbtest::SettingsWindowHarness settings;
        settings.window.present();
        for (const SettingsTab tab : allSettingsTabs) {
            QTest::mouseClick(settings.window.view()->tabBar()->button(tab), Qt::LeftButton);
            expectSound(&settings.window, ("settings, " + title(tab).toStdString()).c_str());
        }
    }
    {
        PreviewPanelWindow preview({});
        preview.makeKeyAndOrderFront();
        expectSound(&preview, "preview window");
    }
    const QString prompt = modalTabChainFaults([] {
        DialogTextPrompt().ask({QStringLiteral("New Look"), QStringLiteral("Name the look."),
                                QStringLiteral("Save"), QStringLiteral("Cancel"),
                                QStringLiteral("Look name")});
    });
    EXPECT_TRUE(prompt.isEmpty()) << "text prompt:\n" << prompt.toStdString();
    UpdateCheckOutcome update;
    update.kind = UpdateCheckOutcome::Kind::updateAvailable;
    update.currentVersion = QStringLiteral("1.0");
    update.latestVersion = QStringLiteral("1.1");
    update.notes = QStringLiteral("Fixes.");
    update.releasePage = QUrl(QStringLiteral("https://example.org/release"));
    const QString alert = modalTabChainFaults([&] { showUpdateCheckOutcome(update); });
    EXPECT_TRUE(alert.isEmpty()) << "update alert:\n" << alert.toStdString();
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

// Return on each kind of focused control does what the control does with it (a button, a switch and a
// sidebar row are pressed, a table row previews its clip as Space does, a pop-up list opens, a field
// keeps it, a menu chooses its item), and never starts a scan; where no control takes it (a pane, an
// empty table, no focus at all) it is the window's Scan key. Keypad Enter works as Return.
TEST(Keyboard, ReturnActsOnTheFocusedControlAndScansOnlyWhereNoneTakesIt) {
    // `focus` gives the control the key goes to (focused by the test unless it is a menu), none for
    // a window without focus; `acted` tells whether it did its own part.
    const struct {
        const char* what;
        std::function<QWidget*(ScannedWindow&)> focus;
        std::function<bool(ScannedWindow&)> acted;
        bool scans;
    } cases[] = {
        {"a clip row of the sidebar",
         [](ScannedWindow& w) { return kbtest::shownChildren<SidebarClipRow>(w.window.get()).at(1); },
         [](ScannedWindow& w) {
             return w.session.store->inspectedClipID() == w.clips[1].id &&
                    w.session.store->selectedClipIDs() == std::set<Uuid>{w.clips[1].id};
         },
         false},
        {"a row of the clip table",
         [](ScannedWindow& w) {
             w.session.select(w.clips, {2});
             return w.find("clipTable");
         },
         [](ScannedWindow& w) {
             return w.session.previewer->previewItems() ==
                    std::vector<std::filesystem::path>{w.clips[2].path};
         },
         false},
        {"the Report button", [](ScannedWindow& w) { return w.find("exportReportButton"); },
         [](ScannedWindow& w) { return w.session.panel->prompts == std::vector<QString>{"Export"}; }, false},
        {"a format switch",
         [](ScannedWindow& w) {
             EXPECT_FALSE(qobject_cast<QAbstractButton*>(w.find("formatToggle.JSON"))->isChecked());
             return w.find("formatToggle.JSON");
         },
         [](ScannedWindow& w) {
             return qobject_cast<QAbstractButton*>(w.find("formatToggle.JSON"))->isChecked();
         },
         false},
        {"the inspector's hide button", [](ScannedWindow& w) { return w.find("hideDetailsButton"); },
         [](ScannedWindow& w) { return !w.session.store->isInspectorVisible(); }, false},
        {"the Issues row", [](ScannedWindow& w) { return w.find("sidebarRow.Issues"); },
         [](ScannedWindow& w) { return w.window->windowState().selectedSection() == AppSection::issues; },
         false},
        {"a text field", [](ScannedWindow& w) { return w.find("productionField.Camera"); },
         [](ScannedWindow& w) { return QApplication::focusWidget() == w.find("productionField.Camera"); },
         false},
        {"the shoot day", [](ScannedWindow& w) { return w.find("shootDay"); },
         [](ScannedWindow& w) { return QApplication::focusWidget() == w.find("shootDay"); }, false},
        {"the preset picker", [](ScannedWindow& w) { return w.find("productionPresetCombo"); },
         [](ScannedWindow&) { return QApplication::activePopupWidget() != nullptr; }, false},
        {"the menu bar after Alt",
         [](ScannedWindow& w) -> QWidget* {
             QWidget* focus = QApplication::focusWidget();
             QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(focus, Qt::Key_Alt, Qt::AltModifier);
             kbtest::settle();
             return w.window->menuBar();
         },
         [](ScannedWindow&) { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
         false},
        {"an open menu",
         [](ScannedWindow& w) -> QWidget* {
             auto* help = kbtest::find<QMenu>(w.window.get(), QStringLiteral("helpMenu"));
             help->popup(w.window->mapToGlobal(QPoint(40, 40)));
             help->setActiveAction(kbtest::find<QAction>(w.window.get(), QStringLiteral("aboutAction")));
             return help;
         },
         [](ScannedWindow& w) { return w.abouts == 1; }, false},
        {"the details pane", [](ScannedWindow& w) { return w.find("inspectorScroll"); },
         [](ScannedWindow&) { return true; }, true},
        {"an empty clip table",
         [](ScannedWindow& w) {
             w.session.list({});
             return w.find("clipTable");
         },
         [](ScannedWindow&) { return true; }, true},
        {"no control", [](ScannedWindow&) { return nullptr; }, [](ScannedWindow&) { return true; }, true},
    };
    for (const auto& c : cases)
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            SCOPED_TRACE(std::string(c.what) + (key == Qt::Key_Enter ? ", Enter" : ", Return"));
            ScannedWindow w;
            QWidget* control = c.focus(w);
            kbtest::settle();
            if (!qobject_cast<QMenu*>(control)) {
                if (control)
                    control->setFocus(Qt::TabFocusReason);
                else if (QWidget* focus = QApplication::focusWidget())
                    focus->clearFocus();
                kbtest::settle();
                ASSERT_EQ(QApplication::focusWidget(), control);
            }
            QTest::keyClick(control ? control : w.window.get(), key, modifiers);
            kbtest::settle();
            EXPECT_EQ(w.session.store->isScanning(), c.scans);
            EXPECT_TRUE(c.acted(w));
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
}

// Each list is one Tab stop whose rows the arrow keys walk: the section rows, the sidebar's clips and
// the Issues section's notes (the error rows are no buttons and take no focus). Tab comes into a list
// at its last focused row, the arrows stop at its ends, Home and End go to its first and last row,
// the sidebar scrolls to the focused row, and Space or Return presses it.
TEST(Keyboard, EachListIsOneTabStopWhoseRowsTheArrowKeysWalk) {
    {
        kbtest::ClipSession session;
        kbtest::QuietUpdater updater;
        MainWindow window(*session.store, *session.settings, updater, MenuCommands::AppActions{});
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        kbtest::find(&window, QStringLiteral("sidebarRow.Scan"))->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(names(walk(&window)),
                  (QStringList{"productionPresetCombo", "chooseFolderButton", "sidebarRow.Scan"}))
            << "the start screen";
    }
    ScannedWindow w(18);
    auto* sidebar = kbtest::find<SidebarView>(w.window.get(), QStringLiteral("sidebar"));
    const QList<SidebarClipRow*> rows = kbtest::shownChildren<SidebarClipRow>(w.window.get());
    ASSERT_EQ(rows.size(), 18);
    w.find("sidebarRow.Scan")->setFocus(Qt::TabFocusReason);
    const QStringList stops = names(walk(w.window.get()));
    EXPECT_EQ(stops.mid(0, stops.indexOf(QStringLiteral("clipTable"))),
              (QStringList{"sidebarClipRow", "productionPresetCombo", "openFolderButton", "scanButton"}))
        << "the stops before the content after a scan of 18 clips";

    // The clip rows: each key from the row before, the row it reaches, drawn with its focus and in view.
    rows.front()->setFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key key;
        int row;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    } steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2},  {Qt::Key_End, 17},   {Qt::Key_Down, 17},
        {Qt::Key_Up, 16},  {Qt::Key_Left, 16}, {Qt::Key_Right, 16}, {Qt::Key_Down, 16, Qt::ShiftModifier},
        {Qt::Key_Home, 0}, {Qt::Key_Up, 0},    {Qt::Key_End, 17},   {Qt::Key_Up, 16}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        kbtest::settle();
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString() + " to row " +
                     std::to_string(step.row));
        ASSERT_EQ(QApplication::focusWidget(), rows[step.row]);
        EXPECT_NE(FocusRing::on(rows[step.row]), nullptr);
        const QRect inView(rows[step.row]->mapTo(sidebar->viewport(), QPoint()), rows[step.row]->size());
        EXPECT_TRUE(sidebar->viewport()->rect().contains(inView));
    }
    // Tab leaves the list and Shift+Tab comes back to the row it left; Space opens that row's clip.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("productionPresetCombo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), rows[16]);
    QTest::keyClick(rows[16], Qt::Key_Space);
    kbtest::settle();
    EXPECT_EQ(w.session.store->inspectedClipID(), w.clips[16].id);

    // The section rows: the arrows walk them without changing the section; Space changes it, and Tab
    // then comes into the list at the section shown.
    auto* scanRow = w.find("sidebarRow.Scan");
    auto* issuesRow = w.find("sidebarRow.Issues");
    scanRow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(scanRow, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), issuesRow);
    QTest::keyClick(issuesRow, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), issuesRow);
    QTest::keyClick(issuesRow, Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), scanRow);
    EXPECT_EQ(w.window->windowState().selectedSection(), AppSection::scan);
    QTest::keyClick(scanRow, Qt::Key_End);
    QTest::keyClick(issuesRow, Qt::Key_Space);
    kbtest::settle();
    ASSERT_EQ(w.window->windowState().selectedSection(), AppSection::issues);

    // The Issues section with three errors and three clips with notes: Tab from the Issues row goes
    // past the error rows to the notes, one stop, and on to the issue list.
    for (int i = 0; i < 3; ++i)
        w.session.store->appendError({Uuid::random(), w.clips[std::size_t(i)].path, "Unreadable header"});
    for (int i : {3, 5, 7})
        w.clips[std::size_t(i)].warnings = {"Timecode guessed"};
    w.session.list(w.clips);
    sidebar->refreshNow();
    ASSERT_TRUE(kbtest::settleUntil([&] { return kbtest::shown(w.find("issueListRows")); }));
    issuesRow->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(names(walk(w.window.get())),
              (QStringList{"notePreviewButton", "issueListRows", "sidebarRow.Issues"}));
    QTest::keyClick(issuesRow, Qt::Key_Tab);
    QWidget* firstNote = QApplication::focusWidget();
    ASSERT_EQ(nameOf(firstNote), QStringLiteral("notePreviewButton"));
    QTest::keyClick(firstNote, Qt::Key_Down);
    QWidget* secondNote = QApplication::focusWidget();
    EXPECT_NE(secondNote, firstNote);
    EXPECT_EQ(nameOf(secondNote), QStringLiteral("notePreviewButton"));
    QTest::keyClick(secondNote, Qt::Key_Return);
    kbtest::settle();
    EXPECT_EQ(w.window->windowState().selectedSection(), AppSection::scan);
    EXPECT_EQ(w.session.store->inspectedClipID(), w.clips[5].id);
}
