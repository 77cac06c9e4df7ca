// The windows by keyboard: in every window Tab and Shift+Tab walk the controls, never a pane, in the
// order they are seen, and leave the clip table, whose rows the arrow keys walk; every stop shows a
// focus mark that stands out from the control without it, in a light and in a dark palette.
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
#include "Views/UpdateCheckAlert.h"
#include "Views/WindowState.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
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
