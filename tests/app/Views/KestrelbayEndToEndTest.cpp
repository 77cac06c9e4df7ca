// Kestrelbay driven as a user would, headless: a folder chosen from the menu, scanned with the real
// tools, rows selected, an override applied from the menu bar, a report exported from the window,
// a setting changed in the settings window, and the stores started again from what was saved; files
// cut short or unread, and the words every window shows for them; and the program itself on an X
// server, by keyboard alone, from choosing a folder to quitting, and on a small screen with a large
// font, where its windows leave room for a title bar.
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
#include "Views/WindowState.h"

#include <QAbstractItemView>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <deque>
#include <fstream>
#include <map>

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

// The windows headless, refreshed at once, with the caches and data folders in `dir`.
void prepareHeadlessApp(const kbtest::TempDir& dir) {
    kbtest::prepareViews();
    kb::RefreshCoalescer::setDefaultInterval(0);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
}

const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};

} // namespace

TEST(KestrelbayEndToEnd, ScanOverrideExportAndSettingsSurviveARestart) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    prepareHeadlessApp(dir);
    const fs::path card = dir / "Card" / "A001";
    fs::create_directories(card);
    fs::create_directories(dir / "out");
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

namespace {

// Every text a window shows or keeps for a user: labels, buttons, tool tips, menu items and the
// cells of its lists and tables.
QStringList everyText(QWidget* window) {
    QStringList texts;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets << window;
    for (const QWidget* widget : widgets) {
        texts << kbtest::textOf(widget) << widget->toolTip() << widget->windowTitle();
        for (const QAction* action : widget->actions())
            texts << kbtest::shownTitle(action);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model())
            for (int row = 0; row < view->model()->rowCount(); ++row)
                for (int column = 0; column < view->model()->columnCount(); ++column)
                    for (int role = Qt::DisplayRole; role <= Qt::UserRole + 8; ++role) {
                        const QVariant value = view->model()->index(row, column).data(role);
                        texts << value.toString() << value.toStringList();
                    }
    }
    for (const QMenu* menu : window->findChildren<QMenu*>())
        for (const QAction* action : menu->actions())
            texts << kbtest::shownTitle(action);
    texts.removeAll(QString());
    return texts;
}

// A movie whose header is whole and whose pictures are cut away: FFmpeg reads what it holds but
// finds no frame.
std::filesystem::path headerOnlyMovie(const std::filesystem::path& file) {
    std::vector<std::string> arguments = h264;
    arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    kbtest::makeClip(file, arguments, 1.0, "320x180", 25, false);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The top-level boxes in order: ftyp, moov, ...; cut just after moov.
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const auto size =
            std::size_t(std::uint8_t(bytes[at])) << 24 | std::size_t(std::uint8_t(bytes[at + 1])) << 16 |
            std::size_t(std::uint8_t(bytes[at + 2])) << 8 | std::size_t(std::uint8_t(bytes[at + 3]));
        const bool moov = bytes.compare(at + 4, 4, "moov") == 0;
        at += size;
        if (moov || size == 0)
            break;
    }
    fs::resize_file(file, at + 100);
    return file;
}

} // namespace

// Files FFmpeg cannot open or read are named with what failed before the library's own text; an
// MXF file is said to be read by the external tools, and no window names a macOS framework.
TEST(KestrelbayEndToEnd, FailuresNameTheFileAndNoWindowSpeaksOfMacOS) {
    if (const auto tool = kbtest::missingTool({"ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    prepareHeadlessApp(dir);
    const fs::path card = dir / "Card";
    // Colour tags make the inspector name where the colour was found.
    std::vector<std::string> tagged = h264;
    tagged.insert(tagged.end(), {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
    kbtest::makeClip(card / "A001C001.mov", tagged, 1.0, "320x180", 25, false);
    kbtest::makeClip(card / "A001C002.mov", h264, 1.0, "320x180", 25, false);
    fs::resize_file(card / "A001C002.mov", 3000);
    const fs::path latin1 = card / std::string("Caf\xe9.mp4"); // a name that is not UTF-8
    fs::copy_file(card / "A001C001.mov", latin1);
    fs::resize_file(latin1, 40);
    headerOnlyMovie(card / "A001C003.mov");
    kbtest::makeClip(card / "A001C004.mxf", {"-c:v", "mpeg2video", "-f", "mxf"}, 1.0, "320x180", 25, false);

    auto panel = std::make_shared<ListedFolders>();
    panel->answers = {card};
    auto app = startApp(dir / "settings.cbor", panel);
    MainWindow* window = app->newWindow();
    ScanStore& store = app->scanStore();
    child<QAction>(window, "chooseSourceAction")->trigger();
    ASSERT_TRUE(waitFor([&] { return store.hasCompletedScan() && !store.isGeneratingPreviews(); }, 240'000))
        << store.progressText().toStdString();

    std::map<std::string, std::string> errors;
    for (const ScanErrorItem& error : store.errors())
        errors[fs::path(error.path).filename().string()] = error.message;
    const struct {
        std::string file;
        std::string start;
    } unopened[] = {{"A001C002.mov", "Cannot open the media file A001C002.mov: "},
                    {latin1.filename().string(), "Cannot open the media file Caf\uFFFD.mp4: "}};
    for (const auto& c : unopened) {
        ASSERT_TRUE(errors.count(c.file)) << c.file;
        const std::string& message = errors[c.file];
        EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
        EXPECT_GT(message.size(), c.start.size()) << "the library's text follows";
    }
    std::map<std::string, std::vector<std::string>> warnings;
    for (const ClipMetadata& clip : store.clips())
        warnings[clip.fileName] = clip.warnings;
    const auto hasWarningStarting = [&](const std::string& file, const std::string& start) {
        for (const std::string& warning : warnings[file])
            if (warning.rfind(start, 0) == 0 && warning.size() > start.size())
                return true;
        return false;
    };
    EXPECT_TRUE(hasWarningStarting("A001C003.mov", "Thumbnail failed: Cannot grab a frame from "))
        << ::testing::PrintToString(warnings["A001C003.mov"]);
    EXPECT_TRUE(hasWarningStarting("A001C004.mxf", "FFmpeg support for .mxf is limited here; "))
        << ::testing::PrintToString(warnings["A001C004.mxf"]);

    // Every text of the windows (the empty state's among them, hidden now), with the tagged clip and the
    // MXF clip in the inspector, the issue list shown, and each tab of the settings window; "Quick Look" is
    // the command's name, not a framework.
    const QStringList frameworks{"AVFoundation", "AVAsset",      "CoreMedia", "Core Media",
                                 "ImageIO",      "VideoToolbox", "Finder",    "Metal",
                                 "AppKit",       "Cocoa",        "Spotlight"};
    QStringList texts;
    for (const ClipMetadata& clip : store.clips())
        if (clip.fileName == "A001C001.mov" || clip.fileName == "A001C004.mxf") {
            store.showDetails(clip.id);
            kbtest::settle();
            texts << everyText(window);
        }
    window->windowState().setSelectedSection(AppSection::issues);
    kbtest::settle();
    texts << everyText(window);
    SettingsWindow* settings = app->showSettings();
    for (const SettingsTab tab : allSettingsTabs) {
        QTest::mouseClick(child<QWidget>(settings, ("settingsTab." + title(tab).toStdString()).c_str()),
                          Qt::LeftButton);
        kbtest::settle();
        texts << everyText(settings);
    }
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("FFmpeg support for .mxf is limited here")));
    for (const QString& text : texts)
        for (const QString& name : frameworks)
            EXPECT_FALSE(text.contains(name)) << text.toStdString();
}

namespace {

// A program's run to its end: its exit code and what it printed; -1 when it had to be stopped.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

ProgramRun run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               int milliseconds = 30'000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProgramRun result;
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// An X server of its own for one test, on the first free display from :90, with one screen of
// `screen` ("<width>x<height>x<depth>").
class XServer {
public:
    explicit XServer(const QString& screen = QStringLiteral("1600x1000x24")) {
        for (int number = 90; number < 140; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            server_.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                           screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (server_.waitForStarted() &&
                waitFor([&] { return QFile::exists(socket) || server_.state() != QProcess::Running; },
                        10'000) &&
                server_.state() == QProcess::Running) {
                display_ = QStringLiteral(":%1").arg(number);
                return;
            }
            server_.kill();
            server_.waitForFinished();
        }
    }
    ~XServer() {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
    }
    const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

} // namespace

// The program on an X server, by keyboard alone: Ctrl+O and a typed folder scan a card (a wave
// file's poster is drawn on a worker thread), Shift+Tab reaches the Report button from the first
// control, Space exports, and Ctrl+Q quits without a warning, also under qt6ct, whose theme gives
// Quit no key. The windows' titles are read from the server.
TEST(KestrelbayEndToEnd, TheProgramByKeyboardOnAnXServer) {
    if (const auto tool =
            kbtest::missingTool({"Xvfb", "xdotool", "ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    const fs::path card = dir / "Card";
    kbtest::makeClip(card / "A001C001.mov", h264, 1.0, "320x180", 25, true);
    kbtest::makeClip(card / "A001C002.mov", h264, 1.0, "320x180", 25, true);
    kbtest::makeClip(card / "A001S001.wav", {"-vn", "-c:a", "pcm_s16le"}, 1.0, "320x180", 25, true);
    fs::create_directories(dir / "out");

    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server started";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(variable), QString::fromStdString((dir / variable).string()));
    const bool qt6ct = QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                     QStringLiteral("/platformthemes/libqt6ct.so"));
    if (qt6ct)
        env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    const auto xdotool = [&](const QStringList& arguments) {
        return run(QStringLiteral("xdotool"), arguments, env, 20'000);
    };
    // Waits for a window of this title; its id.
    const auto window = [&](const QString& title) {
        const ProgramRun found =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                     QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        return found.exitCode == 0 ? found.output.split(u'\n').first().trimmed() : QString();
    };
    const auto keys = [&](const QString& id, const QStringList& sequence) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
                sequence);
    };
    const auto type = [&](const QString& id, const fs::path& path) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                 QString::fromStdString(path.string())});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    };

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QString::fromStdString((kbtest::buildDir() / "bin" / "kestrelbay").string()));
    ASSERT_TRUE(app.waitForStarted());
    const QString main = window(QStringLiteral("Reports — Kestrelbay"));
    ASSERT_FALSE(main.isEmpty()) << app.readAll().toStdString();

    keys(main, {QStringLiteral("ctrl+o")});
    const QString chooser = window(QStringLiteral("Choose Source Folder — Kestrelbay"));
    ASSERT_FALSE(chooser.isEmpty());
    type(chooser, card);
    // Scanned once each clip has its stills.
    const fs::path previews = dir / "XDG_CACHE_HOME" / "Kestrelbay" / "Previews";
    ASSERT_TRUE(waitFor(
        [&] {
            // Still folders come and go while they are written: a vanished one only ends this count.
            std::error_code error;
            int stills = 0;
            for (fs::recursive_directory_iterator entry(previews, error), end; !error && entry != end;
                 entry.increment(error))
                stills += entry->path().extension() == ".jpg";
            return stills >= 7; // three stills a movie, a poster for the wave file
        },
        120'000));
    kbtest::settle(); // the scan store's last answers
    QTest::qWait(1000);

    // From the first control Shift+Tab wraps to Contact Sheet, then Report.
    keys(main, {QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("space")});
    const QString exportChooser = window(QStringLiteral("Choose Export Folder — Kestrelbay"));
    ASSERT_FALSE(exportChooser.isEmpty());
    type(exportChooser, dir / "out");
    const fs::path csv = dir / "out" / "Card" / "Card.csv";
    ASSERT_TRUE(waitFor([&] { return fs::exists(csv); }, 120'000));
    QTest::qWait(1000);

    keys(main, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(app.waitForFinished(20'000)) << (qt6ct ? "Ctrl+Q under qt6ct" : "Ctrl+Q");
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(app.readAll());
    EXPECT_FALSE(output.contains(QStringLiteral("QThreadStorage"))) << output.toStdString();
    std::ifstream report(csv);
    std::string header;
    EXPECT_TRUE(std::getline(report, header) && !header.empty());
}

// The program on a 1024 by 768 X screen with the font at 1.5 times (QT_FONT_DPI=144, which scales
// every window by 1.5): the main window before and after a scan of a typed folder, and the settings
// window, each lie on the screen with room above them for a title bar of two 10-point lines.
TEST(KestrelbayEndToEnd, TheWindowsFitASmallScreenWithALargeFontOnAnXServer) {
    if (const auto tool =
            kbtest::missingTool({"Xvfb", "xdotool", "ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    kbtest::TempDir dir;
    const fs::path card = dir / "media" / "Card_A001_Day_01";
    kbtest::makeClip(card / "A001C001.mov", h264, 1.0, "320x180", 25, true);
    kbtest::makeClip(card / "A001C002.mov", h264, 1.0, "320x180", 25, true);

    XServer x(QStringLiteral("1024x768x24"));
    ASSERT_FALSE(x.display().isEmpty()) << "no X server started";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("144"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(variable), QString::fromStdString((dir / variable).string()));
    const auto xdotool = [&](const QStringList& arguments) {
        return run(QStringLiteral("xdotool"), arguments, env, 20'000);
    };
    const auto window = [&](const QString& title) {
        const ProgramRun found =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                     QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        return found.exitCode == 0 ? found.output.split(u'\n').first().trimmed() : QString();
    };
    const auto keys = [&](const QString& id, const QString& sequence) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        xdotool({QStringLiteral("key"), sequence});
    };
    // The window's place and size as the server has them, inside the screen with the room.
    const int titleBar = 2 * 10 * 144 / 72;
    const auto expectFits = [&](const QString& id, const char* what) {
        SCOPED_TRACE(what);
        std::map<QString, int> geometry;
        for (const QString& line :
             xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                 .output.split(u'\n'))
            if (const qsizetype equals = line.indexOf(u'='); equals > 0)
                geometry[line.left(equals)] = line.mid(equals + 1).toInt();
        ASSERT_GT(geometry[QStringLiteral("WIDTH")], 0);
        EXPECT_GE(geometry[QStringLiteral("X")], 0);
        EXPECT_GE(geometry[QStringLiteral("Y")], 0);
        EXPECT_LE(geometry[QStringLiteral("X")] + geometry[QStringLiteral("WIDTH")], 1024);
        EXPECT_LE(geometry[QStringLiteral("Y")] + geometry[QStringLiteral("HEIGHT")], 768);
        EXPECT_LE(geometry[QStringLiteral("HEIGHT")] + titleBar, 768);
    };

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QString::fromStdString((kbtest::buildDir() / "bin" / "kestrelbay").string()));
    ASSERT_TRUE(app.waitForStarted());
    const QString main = window(QStringLiteral("Reports — Kestrelbay"));
    ASSERT_FALSE(main.isEmpty()) << app.readAll().toStdString();
    expectFits(main, "the start screen");

    keys(main, QStringLiteral("ctrl+o"));
    const QString chooser = window(QStringLiteral("Choose Source Folder — Kestrelbay"));
    ASSERT_FALSE(chooser.isEmpty());
    expectFits(chooser, "the folder chooser");
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
             QString::fromStdString(card.string())});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const fs::path previews = dir / "XDG_CACHE_HOME" / "Kestrelbay" / "Previews";
    ASSERT_TRUE(waitFor(
        [&] {
            std::error_code error;
            int stills = 0;
            for (fs::recursive_directory_iterator entry(previews, error), end; !error && entry != end;
                 entry.increment(error))
                stills += entry->path().extension() == ".jpg";
            return stills >= 6; // three stills a movie
        },
        120'000));
    QTest::qWait(1000); // the scan's last answers and the report bar
    expectFits(main, "the scanned card with the report bar");

    keys(main, QStringLiteral("ctrl+comma"));
    const QString settings = window(QStringLiteral("Settings — Kestrelbay"));
    ASSERT_FALSE(settings.isEmpty());
    expectFits(settings, "the settings window");

    keys(main, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(app.waitForFinished(20'000));
    EXPECT_EQ(app.exitCode(), 0);
}
