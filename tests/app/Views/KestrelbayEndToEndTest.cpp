// Kestrelbay driven as a user would, headless: a folder chosen from the menu, scanned with the real
// tools, rows selected, an override applied from the menu bar, a report exported from the window,
// a setting changed in the settings window, and the stores started again from what was saved.
#include "ViewTestSupport.h"

#include "../ScanSessionFixtures.h"
#include "App/KestrelbayApp.h"
#include "Fixtures.h"
#include "Stores/ScanStore.h"
#include "TempDir.h"
#include "Views/ClipDesqueezeMenu.h"
#include "Views/ClipTableView.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "Views/RefreshCoalescer.h"
#include "Views/SettingsWindow.h"
#include "Views/SidebarNavigationRow.h"
#include "Views/SidebarView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <deque>

using namespace kb;
namespace fs = std::filesystem;
using kbtest::waitFor;

namespace {

// Answers folder panels from a list, in order.
class ListedFolders : public OpenPanel {
public:
    std::deque<fs::path> answers;
    std::optional<QString> chooseFolder(const QString&) override {
        if (answers.empty())
            return std::nullopt;
        const fs::path next = answers.front();
        answers.pop_front();
        return QString::fromStdString(next.string());
    }
    std::optional<QString> chooseApplication(const QString&, const QString&) override { return std::nullopt; }
};

std::unique_ptr<KestrelbayApp> startApp(const fs::path& settingsFile, std::shared_ptr<OpenPanel> panel) {
    KestrelbayAppEnvironment env;
    env.settings.defaults = std::make_shared<QSettingsBackend>(QString::fromStdString(settingsFile.string()));
    env.settings.pruneCaches = [](std::int64_t) {};
    env.scan.openPanel = std::move(panel);
    env.updaterSettings = std::make_shared<MemorySettingsBackend>();
    env.startUpdater = false;
    env.pruneCaches = [] {};
    return std::make_unique<KestrelbayApp>(std::move(env));
}

template <class T> T* child(const QObject* root, const char* name) {
    return kbtest::find<T>(root, QString::fromLatin1(name));
}

} // namespace

TEST(KestrelbayEndToEnd, ScanOverrideExportAndSettingsSurviveARestart) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::prepareViews();
    kb::RefreshCoalescer::setDefaultInterval(0);
    kbtest::TempDir dir;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const fs::path card = dir / "Card" / "A001";
    fs::create_directories(card);
    fs::create_directories(dir / "out");
    const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    kbtest::makeClip(card / "A001C001.mov", h264, 1.0, "320x180", 25, false);
    kbtest::makeClip(card / "A001C002.mp4", h264, 1.0, "320x180", 25, false);

    auto panel = std::make_shared<ListedFolders>();
    panel->answers = {dir / "Card", dir / "out"};
    const fs::path settingsFile = dir / "config" / "settings.cbor";
    auto app = startApp(settingsFile, panel);
    MainWindow* window = app->newWindow();
    app->finishLaunching();
    ScanStore& store = app->scanStore();

    // Choose the folder from the File menu; the scan starts on its own.
    child<QAction>(window, "chooseSourceAction")->trigger();
    ASSERT_TRUE(waitFor([&] { return store.hasCompletedScan() && !store.isGeneratingPreviews(); }, 240'000))
        << store.progressText().toStdString();
    auto* table = child<ClipTableView>(window, "clipTable");
    ASSERT_EQ(table->model()->rowCount(), 2);
    kbtest::settle();
    EXPECT_EQ(window->content()->sidebar()->row(AppSection::scan)->detail(), QStringLiteral("2 clips"));
    for (const ClipMetadata& clip : store.clips()) {
        EXPECT_EQ(clip.status, ClipStatus::readable) << clip.fileName;
        EXPECT_EQ(clip.width, 320) << clip.fileName;
    }

    // Select every row in the table, then set a desqueeze factor from the Edit menu.
    table->setFocus();
    table->selectAll();
    kbtest::settle();
    ASSERT_EQ(store.selectedClipIDs().size(), 2u);
    auto* desqueeze = window->menus()->editMenu()->findChild<ClipDesqueezeMenu*>();
    ASSERT_TRUE(desqueeze);
    desqueeze->popup(window->mapToGlobal(QPoint(20, 20))); // opening it brings its items up to date
    QAction* factor = nullptr;
    for (QAction* action : desqueeze->actions())
        if (kbtest::shownTitle(action) == QStringLiteral("1.5x"))
            factor = action;
    ASSERT_TRUE(factor);
    factor->trigger();
    desqueeze->hide();
    kbtest::settle();
    for (const ClipMetadata& clip : store.clips())
        EXPECT_EQ(clip.desqueezeFactor, 1.5) << clip.fileName;

    // Export the report in the window's formats (HTML, PDF and CSV) with the window's button.
    auto* report = child<QPushButton>(window, "exportReportButton");
    ASSERT_TRUE(kbtest::shown(report));
    QTest::mouseClick(report, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !store.isExporting(); }, 120'000));
    ASSERT_EQ(store.exportedURLs().size(), 3u) << store.progressText().toStdString();
    for (const fs::path& file : store.exportedURLs()) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(file.parent_path().parent_path(), dir / "out");
    }
    EXPECT_TRUE(store.errors().empty());

    // Name the report in the settings window.
    SettingsWindow* settings = app->showSettings();
    QTest::mouseClick(child<QWidget>(settings, "settingsTab.Report"), Qt::LeftButton);
    auto* name = child<QLineEdit>(settings, "reportNameField");
    ASSERT_TRUE(name);
    QTest::keyClicks(name, QStringLiteral("Day 1"));
    EXPECT_EQ(app->settings().reportName(), QStringLiteral("Day 1"));

    // Start again: the setting was saved, the session starts empty.
    app.reset();
    app = startApp(settingsFile, panel);
    EXPECT_EQ(app->settings().reportName(), QStringLiteral("Day 1"));
    EXPECT_TRUE(app->scanStore().clips().empty());
    EXPECT_FALSE(app->scanStore().sourceURL());
}
