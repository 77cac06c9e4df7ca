// The application object: windows that share one session, the settings window, launch work.
#include "ViewStores.h"

#include "App/KestrelbayApp.h"
#include "Views/ContentView.h"
#include "Views/IssueListView.h"
#include "Views/MainWindow.h"
#include "Views/ScanWorkspaceView.h"
#include "Views/WindowState.h"

#include <QAction>
#include <QTest>

using namespace kb;

namespace {

struct AppFixture : kbtest::ViewStores {
    int prunes = 0;
    std::unique_ptr<KestrelbayApp> app;

    AppFixture() {
        KestrelbayAppEnvironment env;
        env.settings.defaults = std::make_shared<MemorySettingsBackend>();
        env.settings.pruneCaches = [](std::int64_t) {};
        env.scan = viewEnvironment();
        env.updaterSettings = std::make_shared<MemorySettingsBackend>();
        env.startUpdater = false;
        env.pruneCaches = [this] { ++prunes; };
        app = std::make_unique<KestrelbayApp>(std::move(env));
    }
};

} // namespace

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
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Issues & Notes"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Reports"));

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

TEST(KestrelbayApp, SettingsWindowOpensBeforeAnyScanAndStaysOne) {
    AppFixture f;
    QWidget* settings = f.app->showSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_GE(settings->minimumWidth(), 720);
    EXPECT_FALSE(f.app->scanStore().sourceURL());
    EXPECT_EQ(f.app->showSettings(), settings);
}
