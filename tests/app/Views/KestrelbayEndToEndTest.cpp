// Kestrelbay driven as a user would, headless: a folder chosen from the menu, scanned with the real
// tools, rows selected, an override applied from the menu bar, a report exported from the window,
// a setting changed in the settings window, and the stores started again from what was saved; files
// cut short or unread, and the words every window shows for them; and the program itself on an X
// server, by keyboard alone, from choosing a folder to quitting, and on screens from 800 by 600 to
// 3840 by 2160 at twice the scale, where every window it places lies on the screen, framed.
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
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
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

// One bound on a whole run on the X server: it only stops a test that hangs. Every wait in the run is
// for a state (a window mapped, the focus on the control the next key is for, a scan ended), so a
// slow or loaded machine, or a sanitizer's build, only makes the run slower.
constexpr int runMilliseconds = 6 * 60'000;

// A program's run to its end: its exit code and what it printed; -1 when it had to be stopped.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

ProgramRun run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               int milliseconds) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProgramRun result;
    if (!process.waitForFinished(std::max(milliseconds, 1000))) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// An X server of its own for one test, with a screen of each of `screens` ("<width>x<height>x<depth>",
// numbered from 0). The server chooses a free display itself and names it once it takes connections:
// tests run side by side never share one, nor meet one that is not up yet.
class XServer {
public:
    explicit XServer(const QDeadlineTimer& deadline,
                     const QStringList& screens = {QStringLiteral("1600x1000x24")}) {
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1")};
        for (int screen = 0; screen < screens.size(); ++screen)
            arguments << QStringLiteral("-screen") << QString::number(screen) << screens[screen];
        server_.start(QStringLiteral("Xvfb"),
                      arguments << QStringLiteral("-nolisten") << QStringLiteral("tcp"));
        if (!server_.waitForStarted())
            return;
        QByteArray number;
        while (!number.contains('\n') && server_.state() == QProcess::Running && !deadline.hasExpired())
            if (server_.waitForReadyRead(100))
                number += server_.readAllStandardOutput();
        if (number.contains('\n') && server_.state() == QProcess::Running)
            display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    ~XServer() {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
    }
    const QString& display() const { return display_; }
    // The environment of a program on this server (on its screen `screen`), with its configuration,
    // cache and data folders in `dir`.
    QProcessEnvironment programEnvironment(const fs::path& dir, int screen = 0) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_ + QLatin1Char('.') + QString::number(screen));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            env.insert(QString::fromLatin1(variable), QString::fromStdString((dir / variable).string()));
        return env;
    }

private:
    QProcess server_;
    QString display_;
};

// The program under test, started with its session log on: what it prints, read as it comes, and
// the states the log reports (SessionLog.h).
class LoggedProgram {
public:
    LoggedProgram(QProcessEnvironment env, const fs::path& workingFolder, const QDeadlineTimer& deadline)
        : deadline_(deadline) {
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestrelbay.ui.info=true"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
        process_.start(QString::fromStdString((kbtest::buildDir() / "bin" / "kestrelbay").string()));
    }
    ~LoggedProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool started() { return process_.waitForStarted(); }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    const QProcess& process() const { return process_; }
    // All the program printed so far.
    QString output() const { return QString::fromLocal8Bit(printed_); }

    // Reads what the program prints until `done` holds (true), or until the run's deadline passes or
    // the program ends without it (false).
    bool until(const std::function<bool()>& done) {
        for (;;) {
            take();
            if (done())
                return true;
            if (deadline_.hasExpired())
                return false;
            if (!running()) {
                take();
                return done();
            }
            process_.waitForReadyRead(100);
        }
    }

    // The session log's lines so far, without the category.
    QStringList logLines() const {
        QStringList lines;
        for (const QString& line : output().split(u'\n'))
            if (line.startsWith(QLatin1String(prefix)))
                lines << line.mid(qsizetype(std::strlen(prefix)));
        return lines;
    }
    // The last line of the session log that starts with `start`; empty when there is none yet.
    QString last(const QString& start) const {
        const QStringList lines = logLines();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->startsWith(start))
                return *line;
        return {};
    }
    // Where the program last said the keyboard focus went: `control in "window title"`.
    QString focus() const { return last(QStringLiteral("focus on ")).mid(9); }
    bool focusIn(const QString& window) const { return focus().endsWith(QLatin1Char('"') + window + u'"'); }
    static QString on(const QString& control, const QString& window) {
        return control + QStringLiteral(" in \"") + window + u'"';
    }

private:
    static constexpr const char* prefix = "kestrelbay.ui: ";
    void take() { printed_ += process_.readAll(); }

    QProcess process_;
    QDeadlineTimer deadline_;
    QByteArray printed_;
};

// A user at the X server's keyboard: each step waits for the state it needs, as the server tells of
// its windows and the program in its session log.
class KeyboardUser {
public:
    KeyboardUser(QProcessEnvironment env, LoggedProgram& app, const QDeadlineTimer& deadline)
        : env_(std::move(env)), app_(app), deadline_(deadline) {}

    ProgramRun xdotool(const QStringList& arguments) const {
        return run(QStringLiteral("xdotool"), arguments, env_, int(deadline_.remainingTime()));
    }
    // The id of the mapped window of this title, once there is one; empty when there is none by the
    // deadline or the program ended.
    QString window(const QString& title) const {
        QString id;
        app_.until([&] {
            const ProgramRun found =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
            if (found.exitCode == 0)
                id = found.output.split(u'\n').first().trimmed();
            return !id.isEmpty();
        });
        return id;
    }
    // Waits until no window of this title is mapped; false when one still is by the deadline.
    bool closed(const QString& title) const {
        return app_.until([&] {
            return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"),
                            QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
                       .exitCode != 0;
        });
    }
    // Gives the window the server's input focus and waits until the program says which control of
    // it has the keyboard focus: the focus that the next key goes to.
    bool focusOn(const QString& id, const QString& title) const {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        return app_.until([&] { return app_.focusIn(title); });
    }
    // Waits until the program says the keyboard focus is on this control of this window.
    bool focusIs(const QString& control, const QString& title) const {
        return app_.until([&] { return app_.focus() == LoggedProgram::on(control, title); });
    }
    void key(const QString& key) const { xdotool({QStringLiteral("key"), key}); }
    // Presses the key once for each of `stops`; after each the program must say that the focus went
    // on to that stop.
    bool keysThrough(const QString& key, const QStringList& stops, const QString& title) const {
        for (const QString& stop : stops) {
            this->key(key);
            if (!focusIs(stop, title))
                return false;
        }
        return true;
    }
    // Types the text and Return.
    void type(const QString& text) const {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
        key(QStringLiteral("Return"));
    }

private:
    QProcessEnvironment env_;
    LoggedProgram& app_;
    QDeadlineTimer deadline_;
};

} // namespace

// The program on an X server, by keyboard alone: Ctrl+O and a folder typed relative to the home
// folder, where the dialog opens (not the folder the program was started from), scan a card (a wave
// file's poster is drawn on a worker thread); Shift+Tab reaches the Report button from the first
// control, Return on it asks for the export folder as Space does (and scans nothing), Space exports,
// the export folder is typed relative to the card's folder, where the next dialog opens; Return on a
// clip row of the sidebar and on a row of the table opens and previews the clip, and never scans the
// card again; and Ctrl+Q quits without a warning, also under qt6ct, whose theme gives Quit no key.
// Each key waits for the state it is meant for, as the program reports it in its session log and
// the server its windows: a slow or loaded machine, or a sanitizer's build, makes the run no less sure.
TEST(KestrelbayEndToEnd, TheProgramByKeyboardOnAnXServer) {
    if (const auto tool =
            kbtest::missingTool({"Xvfb", "xdotool", "ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    const QDeadlineTimer deadline(runMilliseconds);
    kbtest::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path card = home / "Media" / "Card";
    kbtest::makeClip(card / "A001C001.mov", h264, 1.0, "320x180", 25, true);
    kbtest::makeClip(card / "A001C002.mov", h264, 1.0, "320x180", 25, true);
    kbtest::makeClip(card / "A001S001.wav", {"-vn", "-c:a", "pcm_s16le"}, 1.0, "320x180", 25, true);
    fs::create_directories(home / "Media" / "out");
    // Where the program is started from holds an empty card of the same name: a dialog opened there
    // would scan nothing.
    const fs::path startedFrom = dir / "started-here";
    fs::create_directories(startedFrom / "Media" / "Card");
    fs::create_directories(startedFrom / "Media" / "out");

    XServer x(deadline);
    ASSERT_FALSE(x.display().isEmpty()) << "no X server started";
    QProcessEnvironment env = x.programEnvironment(dir.path());
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    const bool qt6ct = QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                     QStringLiteral("/platformthemes/libqt6ct.so"));
    if (qt6ct)
        env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));

    LoggedProgram app(env, startedFrom, deadline);
    ASSERT_TRUE(app.started());
    const KeyboardUser user(env, app, deadline);
    const QString mainTitle = QStringLiteral("Reports — Kestrelbay");
    const QString sourceTitle = QStringLiteral("Choose Source Folder — Kestrelbay");
    const QString exportTitle = QStringLiteral("Choose Export Folder — Kestrelbay");
    // A file dialog takes typed paths in its file name field, which has the focus when it opens.
    const QString typedPath = QStringLiteral("fileNameEdit");

    const QString main = user.window(mainTitle);
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
    user.key(QStringLiteral("ctrl+o"));
    const QString chooser = user.window(sourceTitle);
    ASSERT_FALSE(chooser.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(user.focusOn(chooser, sourceTitle)) << app.output().toStdString();
    ASSERT_TRUE(user.focusIs(typedPath, sourceTitle)) << app.output().toStdString();
    user.type(QStringLiteral("Media/Card"));
    // Scanned, and each clip has its stills.
    ASSERT_TRUE(app.until([&] { return !app.last(QStringLiteral("scan finished")).isEmpty(); }))
        << app.output().toStdString();
    ASSERT_EQ(app.last(QStringLiteral("scan finished")), QStringLiteral("scan finished: 3 clips"))
        << "the dialog opened at home, not where the program was started";
    ASSERT_TRUE(app.until([&] { return !app.last(QStringLiteral("stills finished")).isEmpty(); }))
        << app.output().toStdString();
    std::error_code error;
    int stills = 0;
    for (fs::recursive_directory_iterator entry(dir / "XDG_CACHE_HOME" / "Kestrelbay" / "Previews", error),
         end;
         !error && entry != end; entry.increment(error))
        stills += entry->path().extension() == ".jpg";
    EXPECT_GE(stills, 7); // three stills a movie, a poster for the wave file

    // The dialog gave the focus back to the first control; from there Shift+Tab wraps to Contact
    // Sheet, then Report.
    ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
    ASSERT_EQ(app.focus(), LoggedProgram::on(QStringLiteral("sidebarRow.Scan"), mainTitle));
    ASSERT_TRUE(user.keysThrough(
        QStringLiteral("shift+Tab"),
        {QStringLiteral("exportContactSheetButton"), QStringLiteral("exportReportButton")}, mainTitle))
        << app.output().toStdString();
    // Return presses the focused button as Space does, and starts no scan: the export asks for its
    // folder, and Escape puts the dialog away with the focus back on the button.
    user.key(QStringLiteral("Return"));
    const QString firstChooser = user.window(exportTitle);
    ASSERT_FALSE(firstChooser.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(user.focusOn(firstChooser, exportTitle)) << app.output().toStdString();
    ASSERT_TRUE(user.focusIs(typedPath, exportTitle)) << app.output().toStdString();
    user.key(QStringLiteral("Escape"));
    ASSERT_TRUE(user.closed(exportTitle)) << app.output().toStdString();
    ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
    ASSERT_EQ(app.focus(), LoggedProgram::on(QStringLiteral("exportReportButton"), mainTitle));
    user.key(QStringLiteral("space"));
    const QString exportChooser = user.window(exportTitle);
    ASSERT_FALSE(exportChooser.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(user.focusOn(exportChooser, exportTitle)) << app.output().toStdString();
    ASSERT_TRUE(user.focusIs(typedPath, exportTitle)) << app.output().toStdString();
    // Beside the card chosen before: "out" is the one in Media.
    user.type(QStringLiteral("out"));
    ASSERT_TRUE(app.until([&] { return !app.last(QStringLiteral("export")).isEmpty(); }))
        << app.output().toStdString();
    EXPECT_EQ(app.last(QStringLiteral("export")), QStringLiteral("export finished: 3 files"));
    // The whole CSV, put in place at once: a heading and a row a clip.
    const fs::path csv = home / "Media" / "out" / "Card" / "Card.csv";
    ASSERT_TRUE(fs::is_regular_file(csv)) << app.output().toStdString();
    std::ifstream report(csv);
    std::vector<std::string> rows;
    for (std::string row; std::getline(report, row);)
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 4u);
    for (const std::string clip : {"A001C001.mov", "A001C002.mov", "A001S001.wav"})
        EXPECT_EQ(
            std::ranges::count_if(rows, [&](const std::string& row) { return row.find(clip) != row.npos; }),
            1)
            << clip;

    // Return on a clip row of the sidebar (one Tab stop for all its rows) opens the clip in the
    // inspector, whose hide button Tab reaches after the table; Return on the table's row previews
    // the clip in a window of its name, which Escape closes. Neither scans the card again.
    ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
    ASSERT_TRUE(user.focusIs(QStringLiteral("exportReportButton"), mainTitle)) << app.output().toStdString();
    ASSERT_TRUE(user.keysThrough(QStringLiteral("Tab"),
                                 {QStringLiteral("exportContactSheetButton"),
                                  QStringLiteral("sidebarRow.Scan"), QStringLiteral("sidebarClipRow")},
                                 mainTitle))
        << app.output().toStdString();
    user.key(QStringLiteral("Return"));
    ASSERT_TRUE(user.keysThrough(QStringLiteral("Tab"),
                                 {QStringLiteral("productionPresetCombo"), QStringLiteral("openFolderButton"),
                                  QStringLiteral("scanButton"), QStringLiteral("clipTable"),
                                  QStringLiteral("hideDetailsButton")},
                                 mainTitle))
        << "Return on the clip row did not open the inspector:\n"
        << app.output().toStdString();
    ASSERT_TRUE(user.keysThrough(QStringLiteral("shift+Tab"), {QStringLiteral("clipTable")}, mainTitle))
        << app.output().toStdString();
    user.key(QStringLiteral("Return"));
    const QString previewTitle = QStringLiteral("A001C001.mov — Kestrelbay");
    const QString preview = user.window(previewTitle);
    ASSERT_FALSE(preview.isEmpty()) << "Return on the table's row previewed nothing:\n"
                                    << app.output().toStdString();
    // The preview takes its keys itself: no control of it has the focus to tell of.
    user.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), preview});
    user.key(QStringLiteral("Escape"));
    ASSERT_TRUE(user.closed(previewTitle)) << app.output().toStdString();
    ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
    EXPECT_EQ(app.focus(), LoggedProgram::on(QStringLiteral("clipTable"), mainTitle));
    const auto count = [&](const QString& start) {
        return std::ranges::count_if(app.logLines(),
                                     [&](const QString& line) { return line.startsWith(start); });
    };
    EXPECT_EQ(count(QStringLiteral("scan finished")), 1) << app.output().toStdString();
    EXPECT_EQ(count(QStringLiteral("stills finished")), 1) << app.output().toStdString();

    ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
    user.key(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(app.until([&] { return !app.running(); })) << (qt6ct ? "Ctrl+Q under qt6ct" : "Ctrl+Q");
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("QThreadStorage"))) << app.output().toStdString();
}

namespace {

// A screen of the X server the program is tried on: its size in pixels, how many of them a logical
// pixel takes (the scale the program's environment asks for), and the program's font.
struct TriedScreen {
    const char* name;
    int width, height;
    double scale;
    QString fontDpi, scaleFactor; // QT_FONT_DPI and QT_SCALE_FACTOR; empty: unset
    int fontPoints = 0;           // the desktop's font through the GTK platform theme; 0: the platform's
};

// Whether frames can be drawn and read: openbox draws them, X11's xprop and xwininfo read them.
bool framesCanBeRead() {
    return !kbtest::missingTool({"openbox", "xprop", "xwininfo"});
}

// A window manager that draws frames on one screen of the X server, up once it says it manages it.
// None where frames cannot be drawn and read: the windows are then checked with room kept for a
// title bar.
class FramingWindowManager {
public:
    FramingWindowManager(const QProcessEnvironment& env, const QDeadlineTimer& deadline) {
        if (!framesCanBeRead())
            return;
        manager_.setProcessEnvironment(env);
        manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager_.setStandardOutputFile(QProcess::nullDevice());
        manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!manager_.waitForStarted())
            return;
        while (!deadline.hasExpired() && manager_.state() == QProcess::Running) {
            const ProgramRun check =
                run(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, env, 5000);
            if (check.exitCode == 0 && check.output.contains(QStringLiteral("window id"))) {
                up_ = true;
                return;
            }
            QTest::qWait(50);
        }
    }
    ~FramingWindowManager() {
        if (manager_.state() != QProcess::NotRunning) {
            manager_.terminate();
            if (!manager_.waitForFinished(5000))
                manager_.kill();
        }
    }
    bool up() const { return up_; }

private:
    QProcess manager_;
    bool up_ = false;
};

// Where a window lies on its screen as the server has it: its client area and, where a window
// manager frames it, the frame round it.
struct PlacedWindow {
    QRect client, frame;
    bool framed = false;
};

PlacedWindow placed(const QString& id, const QProcessEnvironment& env) {
    PlacedWindow window;
    if (!framesCanBeRead()) {
        // No frames: the window's own geometry is all there is.
        std::map<QString, int> geometry;
        const QString shell =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, env, 5000)
                .output;
        for (const QString& line : shell.split(u'\n'))
            if (const qsizetype equals = line.indexOf(u'='); equals > 0)
                geometry[line.left(equals)] = line.mid(equals + 1).toInt();
        window.client = window.frame =
            QRect(geometry[QStringLiteral("X")], geometry[QStringLiteral("Y")],
                  geometry[QStringLiteral("WIDTH")], geometry[QStringLiteral("HEIGHT")]);
        return window;
    }
    const QString wininfo = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, env, 5000).output;
    const auto number = [&](const QString& key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QRegularExpression::escape(key) + QStringLiteral(":\\s+(-?\\d+)"))
                .match(wininfo);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    window.client = QRect(number(QStringLiteral("Absolute upper-left X")),
                          number(QStringLiteral("Absolute upper-left Y")), number(QStringLiteral("Width")),
                          number(QStringLiteral("Height")));
    window.frame = window.client;
    const QString extents = run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}, env, 5000)
                                .output;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
    if (m.hasMatch()) {
        window.framed = true;
        window.frame.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
                            m.captured(4).toInt());
    }
    return window;
}

// The screen as drawn, taken with FFmpeg's X11 grabber.
QImage screenshot(const QProcessEnvironment& env, const TriedScreen& screen, const fs::path& file) {
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
         QStringLiteral("%1x%2").arg(screen.width).arg(screen.height), QStringLiteral("-i"),
         env.value(QStringLiteral("DISPLAY")), QStringLiteral("-frames:v"), QStringLiteral("1"),
         QString::fromStdString(file.string())},
        env, 30'000);
    return QImage(QString::fromStdString(file.string()));
}

// Where the card's magenta stills are drawn inside `area`: the left edge of the leftmost (the clip
// table's first column), how wide the still there is drawn, and how much is drawn well to its right
// (the inspector's picture).
struct Stills {
    int left = -1, width = 0, rightOfTable = 0;
};

Stills stillsIn(const QImage& shot, const QRect& area, double scale) {
    const auto magenta = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return c.red() > 180 && c.green() < 90 && c.blue() > 180;
    };
    Stills found;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (magenta(x, y) && (found.left < 0 || x < found.left))
                found.left = x;
    if (found.left < 0)
        return found;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int run = 0;
        for (int x = found.left; x <= inside.right() && magenta(x, y); ++x)
            ++run;
        found.width = std::max(found.width, run);
        for (int x = found.left + int(100 * scale); x <= inside.right(); ++x)
            found.rightOfTable += magenta(x, y);
    }
    return found;
}

} // namespace

// The program on the screens a camera assistant meets, all on one X server with a window manager
// that frames the windows (openbox, where it is installed): 800 by 600; 1024 by 768 at 144 dpi (QT_FONT_DPI,
// which scales every window by 1.5); 1366 by 768 with an 18-point desktop font; 1920 by 1080; and 3840 by
// 2160 at twice the scale. On each, by keyboard: the main window before and after a scan of a typed folder,
// the folder chooser, the quick preview, the settings window and the custom desqueeze prompt all lie inside
// the screen with their frames, each over the main window; the main window opens larger than its least size
// where the screen has room; and the inspector opened beside the clip table, or Tab into the table beside it,
// leaves the table where it was, its first column's stills drawn whole.
TEST(KestrelbayEndToEnd, TheWindowsFitEveryScreenOnAnXServer) {
    if (const auto tool =
            kbtest::missingTool({"Xvfb", "xdotool", "ffmpeg", "ffprobe", "mediainfo", "exiftool"}))
        GTEST_SKIP() << *tool << " not installed";
    const QDeadlineTimer deadline(runMilliseconds);
    kbtest::TempDir dir;
    const fs::path card = dir / "media" / "Card_A001_Day_01";
    fs::create_directories(card);
    for (const char* name : {"A001C001.mov", "A001C002.mov"})
        ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "color=c=0xff00ff:size=320x180:rate=25:duration=1", "-c:v", "libx264",
                                      "-pix_fmt", "yuv420p", (card / name).string()}),
                  0);
    const bool gtkTheme = QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                        QStringLiteral("/platformthemes/libqgtk3.so"));
    const TriedScreen screens[] = {
        {"800x600", 800, 600, 1.0, {}, {}},
        {"1024x768 at 144 dpi", 1024, 768, 1.5, QStringLiteral("144"), {}},
        {"1366x768 with an 18-point font", 1366, 768, 1.0, {}, {}, 18},
        {"1920x1080", 1920, 1080, 1.0, {}, {}},
        {"3840x2160 at 2x", 3840, 2160, 2.0, {}, QStringLiteral("2")},
    };
    QStringList sizes;
    for (const TriedScreen& screen : screens)
        sizes << QStringLiteral("%1x%2x24").arg(screen.width).arg(screen.height);
    XServer x(deadline, sizes);
    ASSERT_FALSE(x.display().isEmpty()) << "no X server started";

    const QString mainTitle = QStringLiteral("Reports — Kestrelbay");
    for (int number = 0; number < int(std::size(screens)); ++number) {
        const TriedScreen& screen = screens[number];
        SCOPED_TRACE(screen.name);
        if (screen.fontPoints > 0 && !gtkTheme) {
            std::cout << "[ NOTE ] " << screen.name
                      << ": not tried, Qt's GTK platform theme is not installed\n";
            continue;
        }
        const fs::path home = dir / ("screen" + std::to_string(number));
        QProcessEnvironment env = x.programEnvironment(home, number);
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.remove(QStringLiteral("QT_FONT_DPI"));
        if (!screen.fontDpi.isEmpty())
            env.insert(QStringLiteral("QT_FONT_DPI"), screen.fontDpi);
        if (!screen.scaleFactor.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), screen.scaleFactor);
        if (screen.fontPoints > 0) {
            // The desktop's font as GNOME keeps it, read by Qt's GTK theme (whose file chooser is GTK's).
            fs::create_directories(home / "XDG_CONFIG_HOME" / "gtk-3.0");
            std::ofstream(home / "XDG_CONFIG_HOME" / "gtk-3.0" / "settings.ini")
                << "[Settings]\ngtk-font-name=Sans " << screen.fontPoints << "\n";
            env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
        }
        const FramingWindowManager manager(env, deadline);
        if (number == 0 && !manager.up())
            std::cout << "[ NOTE ] openbox, xprop or xwininfo is not installed: the windows are checked "
                         "without frames\n";
        LoggedProgram app(env, dir.path(), deadline);
        ASSERT_TRUE(app.started());
        const KeyboardUser user(env, app, deadline);
        const QRect area(0, 0, screen.width, screen.height);
        // Where no window manager draws a frame, room is kept for a title bar: two lines of the font.
        const int titleBar =
            int(2 * (screen.fontPoints > 0 ? screen.fontPoints : 10) * 96 / 72.0 * screen.scale);
        const auto expectInside = [&](const PlacedWindow& window, const char* what) {
            SCOPED_TRACE(what);
            ASSERT_GT(window.client.width(), 0);
            EXPECT_TRUE(area.contains(window.frame)) << window.frame.x() << "," << window.frame.y() << " "
                                                     << window.frame.width() << "x" << window.frame.height();
            if (!window.framed) {
                EXPECT_LE(window.client.height() + titleBar, screen.height);
            }
        };
        const auto expectOver = [&](const QString& id, const QString& mainId, const char* what) {
            const PlacedWindow window = placed(id, env), main = placed(mainId, env);
            expectInside(window, what);
            EXPECT_TRUE(window.frame.contains(main.frame.center())) << what << " is not over the main window";
        };
        const auto focusMoves = [&] {
            const QStringList lines = app.logLines();
            return std::ranges::count_if(
                lines, [](const QString& line) { return line.startsWith(QStringLiteral("focus on ")); });
        };
        const auto focusOnTable = [&] {
            // Tab until the table has the keyboard, having left it first if it had it; each Tab is told
            // of as a move of the focus, also from one row of a list to the next.
            bool left = !app.focus().startsWith(QStringLiteral("clipTable "));
            for (int press = 0; press < 80; ++press) {
                const auto before = focusMoves();
                user.key(QStringLiteral("Tab"));
                if (!app.until([&] { return focusMoves() > before; }))
                    return false;
                if (app.focus().startsWith(QStringLiteral("clipTable ")) && left)
                    return true;
                left = left || !app.focus().startsWith(QStringLiteral("clipTable "));
            }
            return false;
        };

        const QString main = user.window(mainTitle);
        ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
        const PlacedWindow opened = placed(main, env);
        expectInside(opened, "the start screen");
        // Larger than its least size (1040 by 680) where the screen has room for more.
        if (screen.width / screen.scale > 1040 + 40) {
            EXPECT_GT(opened.client.width() / screen.scale, 1040 + 1);
        }

        ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
        user.key(QStringLiteral("ctrl+o"));
        const QString sourceTitle = QStringLiteral("Choose Source Folder — Kestrelbay");
        const QString chooser = user.window(sourceTitle);
        ASSERT_FALSE(chooser.isEmpty()) << app.output().toStdString();
        // Qt's own chooser is placed by Qt; GTK's, by GTK and the window manager, which keeps it on
        // the screen (without one it opens at its own size).
        if (screen.fontPoints == 0 || manager.up())
            expectInside(placed(chooser, env), "the folder chooser");
        if (screen.fontPoints == 0) {
            ASSERT_TRUE(user.focusOn(chooser, sourceTitle)) << app.output().toStdString();
            ASSERT_TRUE(user.focusIs(QStringLiteral("fileNameEdit"), sourceTitle))
                << app.output().toStdString();
        } else {
            // GTK's chooser opens its location field for a typed path; it takes keys once it has the
            // server's input focus.
            user.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser});
            ASSERT_TRUE(app.until([&] {
                return user.xdotool({QStringLiteral("getwindowfocus")}).output.trimmed() == chooser;
            }));
        }
        user.type(QString::fromStdString(card.string()) + u'/');
        ASSERT_TRUE(app.until([&] { return !app.last(QStringLiteral("stills finished")).isEmpty(); }))
            << app.output().toStdString();
        EXPECT_EQ(app.last(QStringLiteral("scan finished")), QStringLiteral("scan finished: 2 clips"));
        const PlacedWindow scanned = placed(main, env);
        expectInside(scanned, "the scanned card with the report bar");

        // The table's stills before the inspector opens, after it opened and after Tab into the table.
        ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
        ASSERT_TRUE(focusOnTable()) << app.output().toStdString();
        const auto shot = [&](const char* name) {
            return stillsIn(screenshot(env, screen, home / (std::string(name) + ".png")), scanned.client,
                            screen.scale);
        };
        ASSERT_TRUE(app.until([&] { return shot("table").width > 0; }));
        const Stills table = shot("table");
        EXPECT_GE(table.width, int(72 * screen.scale) - 3);
        EXPECT_EQ(table.rightOfTable, 0);
        user.key(QStringLiteral("Down"));
        user.key(QStringLiteral("alt+e"));
        user.key(QStringLiteral("d")); // Show Clip Details
        for (const char* step : {"the inspector opened", "Tab into the table beside it"}) {
            SCOPED_TRACE(step);
            if (std::string_view(step) != "the inspector opened") {
                ASSERT_TRUE(focusOnTable()) << app.output().toStdString();
            }
            Stills beside;
            ASSERT_TRUE(app.until([&] {
                beside = shot("inspector");
                return beside.rightOfTable > int(100 * 50 * screen.scale * screen.scale);
            })) << "no inspector with the clip's still";
            EXPECT_EQ(beside.left, table.left) << "the table moved sideways";
            EXPECT_GE(beside.width, int(72 * screen.scale) - 3);
        }

        // The quick preview from the table, the settings window and the custom desqueeze prompt: each
        // opened by its keys, over the main window, and put away with Escape.
        const struct {
            const char* what;
            QStringList keys;
            QString title;
        } placedWindows[] = {
            {"the quick preview", {QStringLiteral("space")}, QStringLiteral("A001C001.mov — Kestrelbay")},
            {"the settings window", {QStringLiteral("ctrl+comma")}, QStringLiteral("Settings — Kestrelbay")},
            {"the custom desqueeze prompt", // Edit, Set Desqueeze, Custom...
             {QStringLiteral("alt+e"), QStringLiteral("e"), QStringLiteral("c")},
             QStringLiteral("Custom Desqueeze — Kestrelbay")},
        };
        ASSERT_TRUE(focusOnTable()) << app.output().toStdString();
        for (const auto& opened : placedWindows) {
            ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
            for (const QString& key : opened.keys)
                user.key(key);
            const QString id = user.window(opened.title);
            ASSERT_FALSE(id.isEmpty()) << opened.what << "\n" << app.output().toStdString();
            expectOver(id, main, opened.what);
            user.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
            user.key(QStringLiteral("Escape"));
        }

        ASSERT_TRUE(user.focusOn(main, mainTitle)) << app.output().toStdString();
        user.key(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(app.until([&] { return !app.running(); }));
        EXPECT_EQ(app.process().exitCode(), 0) << app.output().toStdString();
    }
}
