// The main and settings windows as drawn on the screens of the table below (each in a child process
// of this program, since the scale is fixed when the application starts): at their default and
// their least size, in the empty state, with a scanned card, the inspector and the report bar, with
// the issue list, and on every settings tab, no child widget overlaps a sibling, none reaches out of
// its parent (so all lie inside the window), every text fits its widget, and the windows' least
// size fits the screen's free area with a title bar above it. The main window opens as large as its
// panes want, within the screen; and the inspector opened beside the table, or Tab into the table
// beside it, leaves the folder, the preset picker and the Clip column in view. The preview and the
// prompts open over the main window, inside the screen.
#include "ClipViewFixtures.h"
#include "SettingsViewHarness.h"

#include "Stores/ClipTableModel.h"
#include "Support/FeedUpdater.h"
#include "Views/ClipCellDelegate.h"
#include "Views/ClipTableView.h"
#include "Views/ContentView.h"
#include "Views/DialogTextPrompt.h"
#include "Views/MainWindow.h"
#include "Views/PreviewPanelWindow.h"
#include "Views/ScanStatusView.h"
#include "Views/ScanWorkspaceView.h"
#include "Views/SettingsTabBar.h"
#include "Views/SettingsView.h"
#include "Views/SettingsWindow.h"
#include "Views/SidebarView.h"
#include "Views/UpdateCheckAlert.h"
#include "Views/WindowPlacement.h"
#include "Views/WindowState.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <fstream>

using namespace kb;
namespace fs = std::filesystem;

namespace {

constexpr const char* screenVariable = "KB_LAYOUT_SCREEN";

// A screen the windows are drawn on: its size in pixels, its logical DPI (what QT_FONT_DPI sets on
// X11; 144 draws everything 1.5 times as large), Qt's scale factor, and the application font: the
// platform's, or a font `fontFactor` times the platform's (or times `fontPoints`) at 96 DPI.
struct LayoutScreen {
    const char* name;
    int width, height, dpi, scale;
    double fontFactor = 1.0, fontPoints = 0.0;
};

const LayoutScreen layoutScreens[] = {
    {"hd-scale1", 1920, 1080, 96, 1},           {"hd-scale2", 1920, 1080, 96, 2},
    {"hd-large-font", 1920, 1080, 96, 1, 1.5},  {"hd-large-desktop-font", 1920, 1080, 96, 1, 1.5, 12.0},
    {"xga-dpi144", 1024, 768, 144, 1},          {"svga", 800, 600, 96, 1},
    {"wxga-18pt", 1366, 768, 96, 1, 1.0, 18.0}, {"uhd-scale2", 3840, 2160, 96, 2},
};

// The room a window manager's title bar takes above a window: two lines of the application font.
int titleBarHeight() {
    return 2 * QFontMetrics(QApplication::font()).height();
}

// The window's least size (what its layout needs, and what it is held to) and its size fit the
// free area of its screen with a title bar.
void expectFitsScreen(const QWidget* window) {
    const QSize available = window->screen()->availableGeometry().size();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    for (const QSize size : {least, window->size()}) {
        EXPECT_LE(size.width(), available.width()) << window->objectName().toStdString();
        EXPECT_LE(size.height() + titleBarHeight(), available.height()) << window->objectName().toStdString();
    }
}

QString describe(const QWidget* widget) {
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += u'#' + widget->objectName();
    if (const QString shown = kbtest::textOf(widget); !shown.isEmpty())
        text += QStringLiteral(" \"") + shown.left(30) + u'"';
    return text;
}

// Content scrolled inside a scroll area's viewport may be larger than the viewport.
bool isScrolledContent(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// What is drawn wrongly: a shown widget out of its parent, or two shown siblings on each other.
QStringList layoutProblems(QWidget* window) {
    QStringList problems;
    QList<QWidget*> parents{window};
    for (QWidget* widget : window->findChildren<QWidget*>())
        parents << widget;
    for (QWidget* parent : parents) {
        if (!parent->isVisibleTo(window) && parent != window)
            continue;
        QList<QWidget*> shown;
        for (QObject* object : parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || !child->isVisibleTo(window) || child->size().isEmpty())
                continue;
            if (!isScrolledContent(child) && !parent->rect().contains(child->geometry()))
                problems << describe(child) + QStringLiteral(" reaches out of ") + describe(parent);
            // Content that cannot scroll sideways fits the width it is shown in.
            const auto* area = isScrolledContent(child)
                                   ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                                   : nullptr;
            if (area && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                child->width() > parent->width())
                problems << describe(child) + QStringLiteral(" is wider than ") + describe(area);
            shown << child;
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    problems << describe(shown[i]) + QStringLiteral(" overlaps ") + describe(shown[j]);
    }
    return problems;
}

// A session over a scanned card: clips with notes, one inspected, the report bar shown.
struct Session : kbtest::ClipSession {
    std::vector<ClipMetadata> clips;
    const fs::path card = dir / "media" / "transfer" / "Card_A001_Day_01";
    void scanCard(int count, int notesEach) {
        fs::create_directories(card);
        store->useSourceFolder(card, *settings);
        pool.runAll();
        clips = listClips(count);
        for (ClipMetadata& clip : clips)
            store->updateClip(clip.id, [&](ClipMetadata& c) {
                for (int n = 0; n < notesEach; ++n)
                    c.warnings.push_back(
                        "Timecode track missing on this clip, the start was read from the file "
                        "name instead " +
                        std::to_string(n));
            });
        store->setProgressText(QStringLiteral("Discovered 2000 clips; enriched 1200 of 2000; preview ready: "
                                              "A001C001_230101_R1AB_a_very_long_clip_name.mov"));
        // The inspected clip's name is one long word: it breaks across the hero's lines.
        store->updateClip(clips.front().id, [](ClipMetadata& c) {
            c.fileName = "A001C001_230101_R1AB_a_very_long_clip_name.mov";
        });
        store->showDetails(clips.front().id);
    }
};

// Labels (other than the ones that elide on purpose) as wide as their text, and labels that wrap
// as tall as their lines.
QStringList cutLabels(QWidget* window) {
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // An eliding label's shown lines (QLabel's own text) each fit its width.
        if (qobject_cast<ElidedLabel*>(label) && label->isVisibleTo(window))
            for (const QString& line : label->text().split(u'\n'))
                if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width() + 1)
                    cut << describe(label) + QStringLiteral(" runs past its edge with \"%1\"").arg(line);
        if (label->hasHeightForWidth() && label->isVisibleTo(window) &&
            label->height() < label->heightForWidth(label->width()))
            cut << describe(label) + QStringLiteral(" is %1 tall for %2")
                                         .arg(label->height())
                                         .arg(label->heightForWidth(label->width()));
        if (qobject_cast<ElidedLabel*>(label) || label->wordWrap() || label->text().isEmpty() ||
            !label->isVisibleTo(window) || label->textFormat() == Qt::RichText)
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        if (label->contentsRect().width() < needed)
            cut << describe(label) +
                       QStringLiteral(" is %1 wide for %2").arg(label->contentsRect().width()).arg(needed);
    }
    return cut;
}

// Titled push buttons whose title, drawn by the style in the middle, comes nearer to the border than
// a third of a line (the platform style alone leaves a few pixels), or is wider than the button.
QStringList crampedButtons(QWidget* window) {
    QStringList cramped;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const QString title = kbtest::shownText(button->text());
        if (title.isEmpty() || !button->isVisibleTo(window))
            continue;
        const QFontMetrics metrics(button->font());
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int border = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const int clear = (button->width() - metrics.horizontalAdvance(title) - icon) / 2 - border;
        if (clear < metrics.height() / 3)
            cramped << describe(button) +
                           QStringLiteral(" keeps %1 px between its title and its border").arg(clear);
    }
    return cramped;
}

// The source folder's heading, however shortened, ends with the folder's name.
QStringList lostFolderNames(QWidget* window) {
    QStringList lost;
    for (ElidedLabel* path : window->findChildren<ElidedLabel*>(QStringLiteral("statusSourcePath"))) {
        const QString name = QFileInfo(path->text()).fileName();
        if (path->isVisibleTo(window) && !path->displayedText().endsWith(name))
            lost << QStringLiteral("the folder heading shows \"%1\" for %2").arg(path->displayedText(), name);
    }
    return lost;
}

// With the inspector open: it, the folder heading, the preset picker and the whole Clip column lie
// in the visible part of the workspace, which is not scrolled sideways, and the inspected clip's row
// (`row`) lies whole in the table's view.
void expectInspectorBesideTheContent(MainWindow& window, int row) {
    const auto* panes = kbtest::find<QScrollArea>(&window, QStringLiteral("workspaceSplitScroll"));
    auto* table = window.findChild<ClipTableView*>();
    ASSERT_TRUE(panes && table);
    const QRect visible = panes->viewport()->rect();
    const auto inView = [&](const QWidget* widget, const QRect& part) {
        return visible.contains(QRect(widget->mapTo(panes->viewport(), part.topLeft()), part.size()));
    };
    // The status line's own picker: the empty state holds another of the same name.
    const ScanWorkspaceView* workspace = window.content()->workspace();
    const QWidget* status = workspace->status();
    for (const QWidget* part :
         {status->findChild<QWidget*>(QStringLiteral("statusSourcePath")),
          status->findChild<QWidget*>(QStringLiteral("productionPresetPicker")), workspace->inspector()}) {
        ASSERT_TRUE(part);
        EXPECT_TRUE(kbtest::shown(part)) << describe(part).toStdString();
        EXPECT_TRUE(inView(part, part->rect())) << describe(part).toStdString();
    }
    const QHeaderView* header = table->horizontalHeader();
    const QRect clipColumn(header->sectionViewportPosition(ClipTableModel::clipColumn), 0,
                           header->sectionSize(ClipTableModel::clipColumn), table->viewport()->height());
    EXPECT_TRUE(table->viewport()->rect().contains(clipColumn))
        << "the Clip column at " << clipColumn.x() << " is " << clipColumn.width() << " wide in a table "
        << table->viewport()->width() << " wide";
    EXPECT_TRUE(inView(table->viewport(), clipColumn));
    EXPECT_EQ(panes->horizontalScrollBar()->value(), 0);
    const QRect inspectedRow = table->visualRect(table->model()->index(row, ClipTableModel::clipColumn));
    EXPECT_TRUE(table->viewport()->rect().contains(inspectedRow))
        << "row " << row << " at " << inspectedRow.y() << " in a table " << table->viewport()->height()
        << " high";
}

// A window the program places over `main`: inside the screen's free area with room for its frame,
// and over the main window.
void expectPlacedOver(const QWidget* placed, const QWidget* main) {
    const QRect free = placed->screen()->availableGeometry();
    EXPECT_TRUE(
        free.contains(QRect(placed->frameGeometry().topLeft(), placed->size() + frameAllowance(placed))))
        << describe(placed).toStdString() << " at " << placed->x() << "," << placed->y() << " "
        << placed->width() << "x" << placed->height();
    EXPECT_TRUE(placed->frameGeometry().contains(main->frameGeometry().center()))
        << describe(placed).toStdString();
}

// The windows opened over the main window: the preview, the text prompt and the update alert.
void checkPlacedWindows(MainWindow& main) {
    const auto activate = [&] {
        main.activateWindow();
        return QTest::qWaitForWindowActive(&main);
    };
    ASSERT_TRUE(activate());
    PreviewPanelWindow preview({});
    preview.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    expectPlacedOver(&preview, &main);
    preview.hide();
    UpdateCheckOutcome update;
    update.kind = UpdateCheckOutcome::Kind::upToDate;
    update.currentVersion = QStringLiteral("1.0");
    const std::function<void()> prompts[] = {
        [] {
            DialogTextPrompt().ask(
                {QStringLiteral("Custom Desqueeze"),
                 QStringLiteral("Enter a horizontal desqueeze factor, for example 1.25 or 1.33."),
                 QStringLiteral("Apply"), QStringLiteral("Cancel"), QStringLiteral("1.33")});
        },
        [&] { showUpdateCheckOutcome(update); }};
    for (const auto& open : prompts) {
        ASSERT_TRUE(activate());
        bool seen = false;
        kbtest::withModalDialog(open, [&](QDialog* dialog) {
            seen = true;
            expectPlacedOver(dialog, &main);
        });
        EXPECT_TRUE(seen);
    }
}

void checkWindow(MainWindow& window, const QString& state, const QString& scale) {
    SCOPED_TRACE(state.toStdString());
    kbtest::settle(10);
    const QStringList cut = cutLabels(&window) + crampedButtons(&window) + lostFolderNames(&window);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    const QStringList problems = layoutProblems(&window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    kbtest::saveScreenshot(&window, QStringLiteral("main-window-%1-%2").arg(scale, state));
}

// The settings window at its default and its least size: on every tab no label or titled control is
// narrower than its text, no title runs into its button's border, nothing overlaps, and the window
// fits the screen.
void checkSettingsWindow(const QString& run) {
    kbtest::SettingsWindowHarness h;
    SettingsWindow& settings = h.window;
    settings.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    for (const bool least : {false, true})
        for (const SettingsTab tab : allSettingsTabs) {
            SCOPED_TRACE(title(tab).toStdString() + (least ? " at the least size" : ""));
            QTest::mouseClick(settings.view()->tabBar()->button(tab), Qt::LeftButton);
            kbtest::settle(10);
            if (least)
                settings.resize(settings.minimumSize());
            kbtest::settle(10);
            expectFitsScreen(&settings);
            if (tab == SettingsTab::general)
                EXPECT_TRUE(kbtest::shown(kbtest::find(&settings, QStringLiteral("manageLUTsButton"))));
            QStringList cut = cutLabels(&settings) + crampedButtons(&settings);
            for (QWidget* control : settings.findChildren<QWidget*>()) {
                const bool titled =
                    (qobject_cast<QAbstractButton*>(control) && !kbtest::textOf(control).isEmpty()) ||
                    qobject_cast<QComboBox*>(control);
                if (titled && control->isVisibleTo(&settings) &&
                    control->width() < control->sizeHint().width())
                    cut << describe(control) + QStringLiteral(" is %1 wide for %2")
                                                   .arg(control->width())
                                                   .arg(control->sizeHint().width());
            }
            EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
            // The pane cannot scroll sideways: it fits the width it is shown in.
            const QScrollArea* area = settings.view()->scrollArea();
            EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width());
            const QStringList problems = layoutProblems(&settings);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
            kbtest::saveScreenshot(&settings,
                                   QStringLiteral("settings-%1-%2%3")
                                       .arg(run, title(tab), least ? QStringLiteral("-least") : QString()));
        }
}

} // namespace

TEST(MainWindowLayout, NothingIsCutOrOverlapsAndTheWindowsFitEveryScreen) {
    const QByteArray run = qgetenv(screenVariable);
    if (run.isEmpty()) {
        // The parent: one child per screen, on an offscreen screen of that size and DPI.
        kbtest::TempDir dir;
        for (const LayoutScreen& screen : layoutScreens) {
            const fs::path config = dir / (std::string(screen.name) + ".json");
            std::ofstream(config) << "{\"screens\":[{\"name\":\"S\",\"x\":0,\"y\":0,\"width\":"
                                  << screen.width << ",\"height\":" << screen.height
                                  << ",\"logicalDpi\":" << screen.dpi
                                  << ",\"logicalBaseDpi\":96,\"dpr\":1}]}";
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(screenVariable), QString::fromLatin1(screen.name));
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(screen.scale));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + QString::fromStdString(config.string()));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=MainWindowLayout.NothingIsCut*")});
            ASSERT_TRUE(child.waitForFinished(120'000));
            EXPECT_EQ(child.exitCode(), 0) << "screen " << screen.name << ":\n"
                                           << child.readAll().toStdString();
        }
        return;
    }

    // The child: the screen as configured, the window at its default size.
    const auto* screenCase = std::find_if(std::begin(layoutScreens), std::end(layoutScreens),
                                          [&](const LayoutScreen& s) { return run == s.name; });
    ASSERT_NE(screenCase, std::end(layoutScreens)) << run.toStdString();
    const bool largeFont = screenCase->fontFactor != 1.0 || screenCase->fontPoints > 0;
    if (largeFont) {
        QFont large = QApplication::font();
        large.setPointSizeF((screenCase->fontPoints > 0 ? screenCase->fontPoints : large.pointSizeF()) *
                            screenCase->fontFactor);
        QApplication::setFont(large);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen->availableGeometry().size();
    const double factor = screenCase->scale * screenCase->dpi / 96.0;
    EXPECT_NEAR(screen->geometry().width() * factor, screenCase->width, factor);
    EXPECT_NEAR(screen->geometry().height() * factor, screenCase->height, factor);
    Session session;
    kbtest::QuietUpdater updater;
    MainWindow window(*session.store, *session.settings, updater, {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_LE(window.minimumWidth(), available.width());
    EXPECT_LE(window.minimumHeight(), available.height());
    // It opens as large as its panes want, no larger than the screen's room: on a screen with room
    // to spare (whatever its scale), wider than its least size, for the table's columns.
    const QSize room = roomOnScreen(&window);
    EXPECT_EQ(window.size(), window.openingSize());
    EXPECT_LE(window.width(), room.width());
    EXPECT_LE(window.height(), room.height());
    const bool heldBack = window.width() >= room.width();
    if (!heldBack) {
        EXPECT_GT(window.width(), MainWindow::minimumWindowWidth);
    }

    const QString name = QString::fromLatin1(run);
    checkWindow(window, QStringLiteral("empty"), name);
    expectFitsScreen(&window);
    session.scanCard(6, 4);
    checkWindow(window, QStringLiteral("scanned"), name);
    expectFitsScreen(&window);
    // The inspector just opened is in view, however narrow the window, beside the folder, the preset
    // picker and the Clip column; and so they stay when Tab goes into the table.
    const auto* panes = kbtest::find<QScrollArea>(&window, QStringLiteral("workspaceSplitScroll"));
    ASSERT_TRUE(panes);
    {
        SCOPED_TRACE("the inspector opened");
        expectInspectorBesideTheContent(window, 0);
    }
    auto* clipTable = window.findChild<ClipTableView*>();
    ASSERT_TRUE(clipTable);
    clipTable->setFocus(Qt::TabFocusReason);
    kbtest::settle(10);
    {
        SCOPED_TRACE("Tab into the table");
        expectInspectorBesideTheContent(window, 0);
    }
    clipTable->clearFocus(); // the focus ring goes with it
    // Without it, where the screen did not hold the window back, the table shows every column whole
    // and the sidebar every section's detail; opened again, it finds its room as the first time.
    session.store->setInspectorVisible(false);
    kbtest::settle(10);
    if (!heldBack) {
        EXPECT_LE(clipTable->horizontalHeader()->length(), clipTable->viewport()->width());
        for (const ElidedLabel* detail :
             window.content()->sidebar()->findChildren<ElidedLabel*>(QStringLiteral("sectionDetail")))
            EXPECT_FALSE(detail->isElided()) << detail->text().toStdString();
    }
    session.store->showDetails(session.clips.front().id);
    kbtest::settle(10);
    {
        SCOPED_TRACE("the inspector opened again");
        expectInspectorBesideTheContent(window, 0);
    }
    // Opened on the last clip (as from the sidebar), whose row the table scrolled to before the
    // inspector took its room.
    session.store->setInspectorVisible(false);
    kbtest::settle(10);
    session.store->showDetails(session.clips.back().id);
    kbtest::settle(10);
    {
        SCOPED_TRACE("the inspector opened on the last clip");
        expectInspectorBesideTheContent(window, int(session.clips.size()) - 1);
    }
    session.store->showDetails(session.clips.front().id);
    kbtest::settle(10);
    if (largeFont) {
        // The table's titles and rows are not cut either.
        auto* table = window.findChild<ClipTableView*>();
        ASSERT_TRUE(table);
        const QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                << table->model()->headerData(column, Qt::Horizontal).toString().toStdString();
        EXPECT_GE(table->rowHeight(0), ClipCellDelegate::rowHeightFor(table->font()));
    }
    // At the least size the window can take: the bar and the status line in their narrowest forms.
    const QSize defaultSize = window.size();
    window.resize(window.minimumSize());
    checkWindow(window, QStringLiteral("scanned-least"), name);
    // Without the inspector the table's pane alone has the width: it needs no sideways scrolling.
    session.store->setInspectorVisible(false);
    checkWindow(window, QStringLiteral("scanned-least-without-inspector"), name);
    EXPECT_FALSE(panes->horizontalScrollBar()->isVisible());
    window.resize(defaultSize);
    window.windowState().setSelectedSection(AppSection::issues);
    checkWindow(window, QStringLiteral("issues"), name);
    checkPlacedWindows(window);
    checkSettingsWindow(name);
}
