// The application object: windows that share one session, the settings window, launch work.
#include "ViewStores.h"

#include "../ScanSessionFixtures.h"
#include "CaughtLog.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include "App/KestrelbayApp.h"
#include "Views/ContentView.h"
#include "Views/FileDialogOpenPanel.h"
#include "Views/ImageOpenPanel.h"
#include "Views/IssueListView.h"
#include "Views/MainWindow.h"
#include "Views/ScanWorkspaceView.h"
#include "Views/WindowState.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

using namespace kb;

namespace {

struct AppFixture : kbtest::ViewStores {
    int prunes = 0;
    std::unique_ptr<KestrelbayApp> app;

    // `previewWindow`: the session's quick preview is the application's own, over its preview window;
    // `fileDialogs`: the stores ask through the application's own file dialogs.
    // `saved`: the settings, for a run after another; fresh ones when none.
    explicit AppFixture(bool previewWindow = false, bool fileDialogs = false,
                        std::shared_ptr<SettingsBackend> saved = nullptr) {
        KestrelbayAppEnvironment env;
        env.settings.defaults = saved ? std::move(saved) : std::make_shared<MemorySettingsBackend>();
        env.settings.pruneCaches = [](std::int64_t) {};
        env.scan = viewEnvironment();
        if (previewWindow)
            env.scan.quickLookPreviewer = nullptr;
        if (fileDialogs)
            env.scan.openPanel = nullptr;
        env.updaterSettings = std::make_shared<MemorySettingsBackend>();
        env.startUpdater = false;
        env.pruneCaches = [this] { ++prunes; };
        app = std::make_unique<KestrelbayApp>(std::move(env));
    }
};

// Runs `open`, which shows a modal dialog, closes the dialog and returns its title.
QString titleOfModalDialog(const std::function<void()>& open) {
    QString title;
    kbtest::withModalDialog(open, [&](QDialog* dialog) { title = dialog->windowTitle(); });
    return title;
}

// Runs `open`, which shows a modal file dialog, and returns the folder the dialog opened in. The
// dialog then chooses `choice` (a file or folder) or, with none, is cancelled.
QString startOfModalFileDialog(const std::function<void()>& open, const std::optional<QString>& choice = {}) {
    QString start = QStringLiteral("no file dialog opened");
    kbtest::withModalDialog<QFileDialog>(open, [&](QFileDialog* dialog) {
        start = dialog->directory().absolutePath();
        if (choice) {
            // Typed in full, as a user may: a choice in the list would wait for the folder's listing.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(*choice);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as its Choose button
        }
        // A choice the dialog refuses leaves it open, and so cancelled.
    });
    return start;
}

} // namespace

// Every window and dialog says what it is for and that it is Kestrelbay's; Qt's own windows get
// the name from the application's display name.
TEST(KestrelbayApp, WindowsAndDialogsAreTitledByPurposeAndApplication) {
    AppFixture f(false, true);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Kestrelbay"));
    MainWindow* window = f.app->newWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Reports — Kestrelbay"));
    EXPECT_EQ(f.app->showSettings()->windowTitle(), QStringLiteral("Settings — Kestrelbay"));
    const struct {
        const char* prompt;
        const char* title;
    } folders[] = {{"Export", "Choose Export Folder — Kestrelbay"},
                   {"Choose Source", "Choose Source Folder — Kestrelbay"},
                   {"Choose LUT Folder", "Choose LUT Folder — Kestrelbay"}};
    for (const auto& c : folders)
        EXPECT_EQ(FileDialogOpenPanel::folderTitle(QString::fromUtf8(c.prompt)), QString::fromUtf8(c.title));

    // The real dialogs, opened as a user opens them.
    EXPECT_EQ(titleOfModalDialog(
                  [&] { window->findChild<QAction*>(QStringLiteral("chooseSourceAction"))->trigger(); }),
              QStringLiteral("Choose Source Folder — Kestrelbay"));
    kbtest::TempDir card;
    f.app->scanStore().useSourceFolder(card.path(), f.app->settings());
    EXPECT_EQ(
        titleOfModalDialog([&] { f.app->scanStore().exportReport({ExportFormat::csv}, f.app->settings()); }),
        QStringLiteral("Choose Export Folder — Kestrelbay"));
    EXPECT_FALSE(f.app->scanStore().isExporting()) << "a closed dialog exports nothing";
}

// The folder, application and image dialogs open in the folder the last choice in any of them was
// made in, or at home when there is none or it is gone; never in the working folder. The player's
// dialog keeps its own start folder where that exists. A new run starts beside the last source.
TEST(KestrelbayApp, FileDialogsOpenWhereTheLastChoiceWasMadeOrAtHome) {
    kbtest::TempDir dir;
    // A home folder of its own, and another folder the program was started from.
    const kbtest::FolderVariable homeFolder("HOME", dir / "home");
    std::filesystem::create_directories(dir / "started-here");
    const kbtest::CurrentFolder startedHere(dir / "started-here");
    const QString home = QString::fromStdString((dir / "home").string());
    const QString media = home + QStringLiteral("/Media");
    QDir().mkpath(media + QStringLiteral("/Card"));
    QDir().mkpath(home + QStringLiteral("/Pictures"));
    QImage(4, 4, QImage::Format_RGB32).save(home + QStringLiteral("/Pictures/logo.png"));
    const auto playerStart = [](const QString& fallback) {
        return QFileInfo(QStringLiteral("/Applications")).isDir() ? QStringLiteral("/Applications")
                                                                  : fallback;
    };

    std::shared_ptr<SettingsBackend> saved = std::make_shared<MemorySettingsBackend>();
    {
        AppFixture f(false, true, saved);
        QAction* chooseSource =
            kbtest::find<QAction>(f.app->newWindow(), QStringLiteral("chooseSourceAction"));
        SettingsStore& settings = f.app->settings();
        // Nothing chosen yet (or what was chosen is gone): home.
        EXPECT_EQ(startOfModalFileDialog([&] { settings.chooseLUTFolder(); }), home);
        EXPECT_EQ(startOfModalFileDialog([&] { chooseSource->trigger(); }, media + QStringLiteral("/Card")),
                  home);
        EXPECT_EQ(f.app->scanStore().sourceURL(),
                  std::filesystem::path((media + QStringLiteral("/Card")).toStdString()));
        // Every dialog after it, whatever it is for, opens beside the chosen folder.
        EXPECT_EQ(
            startOfModalFileDialog([&] { f.app->scanStore().exportReport({ExportFormat::csv}, settings); }),
            media);
        EXPECT_EQ(startOfModalFileDialog([&] { settings.chooseLUTFolder(); }), media);
        EXPECT_EQ(startOfModalFileDialog([&] { settings.choosePlayerApp(); }), playerStart(media));
        EXPECT_EQ(startOfModalFileDialog([] { FileDialogImageOpenPanel().chooseImage(); },
                                         home + QStringLiteral("/Pictures/logo.png")),
                  media);
        EXPECT_EQ(startOfModalFileDialog([&] { settings.chooseLUTFolder(); }),
                  home + QStringLiteral("/Pictures"));
        QDir(home + QStringLiteral("/Pictures")).removeRecursively();
        EXPECT_EQ(startOfModalFileDialog([&] { chooseSource->trigger(); }), home);
    }
    // The next run remembers the source folder.
    AppFixture again(false, true, saved);
    EXPECT_EQ(startOfModalFileDialog([&] { again.app->settings().chooseLUTFolder(); }), media);
}

// With its rule on, the log says where the keyboard focus went and when a scan, its stills and an
// export ended, for a program driven from outside; without the rule it says nothing.
TEST(KestrelbayApp, TheSessionLogTellsWhereTheFocusWentAndWhenRunsEnd) {
    AppFixture f;
    kbtest::CaughtLog log;
    MainWindow* window = f.app->newWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    kbtest::find(window, QStringLiteral("sidebarRow.Issues"))->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(log.texts("kestrelbay.ui"), std::vector<std::string>{});

    log.setRules(QStringLiteral("kestrelbay.ui.info=true"));
    kbtest::find(window, QStringLiteral("sidebarRow.Scan"))->setFocus(Qt::TabFocusReason);
    ScanStore& store = f.app->scanStore();
    store.useSourceFolder(f.card({"A.mov", "B.mov"}), f.app->settings());
    while ((store.isScanning() || store.isGeneratingPreviews()) && f.pool.pending() > 0)
        f.pool.run();
    kbtest::settle();
    std::filesystem::create_directories(f.dir / "out");
    f.panel->folders.push_back(QString::fromStdString((f.dir / "out").string()));
    store.exportReport({ExportFormat::csv}, f.app->settings());
    while (store.isExporting() && f.pool.pending() > 0)
        f.pool.run();
    kbtest::settle();
    EXPECT_EQ(
        log.texts("kestrelbay.ui"),
        (std::vector<std::string>{"focus on sidebarRow.Scan in \"Reports — Kestrelbay\"",
                                  "scan finished: 2 clips", "stills finished", "export finished: 1 files"}));
}

TEST(KestrelbayApp, WindowsShareTheSessionButKeepTheirOwnSectionAndFormats) {
    AppFixture f;
    MainWindow* first = f.app->newWindow();
    f.app->finishLaunching();
    EXPECT_EQ(f.prunes, 1);
    EXPECT_GE(first->minimumWidth(), 1040);
    EXPECT_GE(first->minimumHeight(), 680);
    EXPECT_EQ(first->windowState().selectedSection(), AppSection::scan);
    EXPECT_EQ(first->windowState().exportFormats(),
              (std::set<ExportFormat>{ExportFormat::html, ExportFormat::pdf, ExportFormat::csv}));

    kbtest::find<QAction>(first, QStringLiteral("newWindowAction"))->trigger();
    ASSERT_EQ(f.app->windows().size(), 2u);
    MainWindow* second = f.app->windows().back();

    f.app->scanStore().clipModel()->setClips({f.clip("A.mov"), f.clip("B.mov")});
    f.app->scanStore().setSelectedClipIDs({f.app->scanStore().clips().front().id});
    first->windowState().setSelectedSection(AppSection::issues);
    first->windowState().setExportFormats({ExportFormat::json});
    kbtest::settle();
    EXPECT_EQ(second->windowState().selectedSection(), AppSection::scan);
    EXPECT_EQ(second->windowState().exportFormats().size(), 3u);
    EXPECT_EQ(first->content()->detail(), static_cast<QWidget*>(first->content()->issueList()));
    EXPECT_EQ(second->content()->detail(), static_cast<QWidget*>(second->content()->workspace()));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Issues & Notes — Kestrelbay"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Reports — Kestrelbay"));

    // Formats chosen in a window survive a visit to the issue list.
    first->windowState().setSelectedSection(AppSection::scan);
    EXPECT_EQ(first->windowState().exportFormats(), std::set<ExportFormat>{ExportFormat::json});
    first->windowState().setSelectedSection(std::nullopt);
    EXPECT_EQ(first->content()->detail(), static_cast<QWidget*>(first->content()->workspace()));

    second->close();
    kbtest::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.app->windows().size(), 1u);
}

namespace {

// Where each named part of a window stands, for comparing two windows' layouts.
QStringList placesOfParts(const QWidget* window) {
    QStringList places;
    for (const QWidget* part : kbtest::shownChildren<QWidget>(window))
        if (part->window() == window && !part->objectName().isEmpty()) { // not a combo box's popup
            const QPoint at = part->mapTo(window, QPoint());
            places << QStringLiteral("%1 at %2,%3 %4x%5")
                          .arg(part->objectName())
                          .arg(at.x())
                          .arg(at.y())
                          .arg(part->width())
                          .arg(part->height());
        }
    places.sort();
    return places;
}

} // namespace

// A window opened with Ctrl+N after a scan is laid out as the first one: the clips' long names in
// its sidebar do not make the sidebar wider.
TEST(KestrelbayApp, AWindowOpenedAfterAScanIsLaidOutAsTheFirst) {
    AppFixture f;
    MainWindow* first = f.app->newWindow();
    f.app->finishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    ScanStore& store = f.app->scanStore();
    store.useSourceFolder(
        f.card({"A001C001_230615_R2EF_EXTERIOR_NIGHT_TAKE_01.mov", "A001C002_230615_R2EF.mov"}),
        f.app->settings());
    while (store.isScanning() && f.pool.pending() > 0)
        f.pool.run();
    store.showDetails(store.clips().front().id);
    kbtest::settle();

    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    MainWindow* second = f.app->windows().back();
    ASSERT_NE(second, first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    kbtest::settle();
    EXPECT_EQ(second->content()->sizes(), first->content()->sizes());
    const QStringList inFirst = placesOfParts(first), inSecond = placesOfParts(second);
    QStringList differences;
    for (const QString& place : inFirst)
        if (!inSecond.contains(place))
            differences << QStringLiteral("first window only: ") + place;
    for (const QString& place : inSecond)
        if (!inFirst.contains(place))
            differences << QStringLiteral("new window only: ") + place;
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
}

TEST(KestrelbayApp, SettingsWindowOpensBeforeAnyScanAndStaysOne) {
    AppFixture f;
    QWidget* settings = f.app->showSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_GE(settings->minimumWidth(), 720);
    EXPECT_FALSE(f.app->scanStore().sourceURL());
    EXPECT_EQ(f.app->showSettings(), settings);
}

// Every window carries the application's icon, drawn in the sizes a desktop asks for.
TEST(KestrelbayApp, WindowsCarryTheApplicationIcon) {
    AppFixture f;
    MainWindow* window = f.app->newWindow();
    QWidget* settings = f.app->showSettings();
    for (QWidget* shown : {static_cast<QWidget*>(window), settings}) {
        const QIcon icon = shown->windowIcon();
        ASSERT_FALSE(icon.isNull()) << shown->objectName().toStdString();
        for (int size : {16, 32, 48, 256})
            EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        EXPECT_EQ(icon.pixmap(48, 48).size(), QSize(48, 48));
    }
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("kestrelbay"));
}

// New main windows and the settings window open on the main window's screen, centred on the
// window in front, and inside the screen's free area even when that window sits at its edge.
TEST(KestrelbayApp, NewWindowsOpenCentredOnTheWindowInFront) {
    AppFixture f;
    MainWindow* first = f.app->newWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    const QRect screen = first->screen()->availableGeometry();
    const auto inside = [&](const QWidget* window) { return screen.contains(window->frameGeometry()); };
    const auto centreDistance = [](const QWidget* a, const QWidget* b) {
        return (a->frameGeometry().center() - b->frameGeometry().center()).manhattanLength();
    };
    first->move(screen.center() - QPoint(first->width() / 2, first->height() / 2) + QPoint(200, 100));
    kbtest::settle();
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));

    QWidget* settings = f.app->showSettings();
    kbtest::settle();
    EXPECT_LE(centreDistance(settings, first), 4);
    EXPECT_TRUE(inside(settings));
    settings->close();

    // At the screen's corner: as near the centre as the screen allows, never partly off it.
    first->move(screen.topLeft() +
                QPoint(screen.width() - first->width(), screen.height() - first->height()));
    kbtest::settle();
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    MainWindow* second = f.app->newWindow();
    kbtest::settle();
    EXPECT_EQ(second->screen(), first->screen());
    EXPECT_TRUE(inside(second));
    settings = f.app->showSettings();
    kbtest::settle();
    EXPECT_TRUE(inside(settings));
}

// The session's quick preview opens the application's preview window on the clips' stills; the arrow
// keys step through the previewed clips.
TEST(KestrelbayApp, QuickPreviewShowsTheClipsStillsInThePreviewWindow) {
    kbtest::TempDir dir;
    const std::filesystem::path still = dir / "still.png";
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(still.string())));
    std::vector<ClipMetadata> clips = {kbtest::clipAt("/card/A.mov"), kbtest::clipAt("/card/B.mov")};
    clips[0].thumbnailPaths = {still.string()};

    AppFixture f(true);
    ScanStore& store = f.app->scanStore();
    store.clipModel()->setClips(clips);
    store.setSelectedClipIDs({clips[0].id, clips[1].id});
    store.quickLookSelection();

    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "quickLookPanel")
            window = w;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("A.mov — Kestrelbay"));
    const auto* picture = window->findChild<QLabel*>("quickLookImage");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());

    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(window, &right);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("B.mov — Kestrelbay"));
    EXPECT_EQ(picture->text(), "No preview available");
}
