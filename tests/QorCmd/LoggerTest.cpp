// Tests of qor-cmd's logger: thresholds, line layout, the log-file fallback and rotation.
#include "QorCmd/Logger.h"

#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using QorLib::LogLevel;

namespace {

// Sets the logger up, runs `body`, then drops the logger so everything is written and the file closed.
std::string runLogged(const std::string& logPath, LogLevel threshold, const std::function<void()>& body) {
    // Capture has to start before the set-up, because the warning about a log file that cannot be
    // used is expected in the returned text, and it is raised while the logger is being
    // initialized.
    testing::internal::CaptureStdout();
    QorCmd::initializeLogger(logPath, threshold);
    body();
    // This order matters: shutdown drains the queued messages and drops spdlog's own references,
    // the next line releases the one held by the adapter, and the flush pushes what is still
    // buffered into the capture. Callers read the log file right after this returns, so nothing
    // may be pending by then.
    spdlog::shutdown();
    QorCmd::qorLibLogger().setSpdLogger(nullptr);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

void logText(LogLevel level, const std::string& text) {
    // The file name and line number are fixed so that a test can search the output for them.
    QorCmd::qorLibLogger().log(level, text.c_str(), "ignored.cpp", 42);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty entry, and empty text gives an empty vector, so the size
    // equals the number of lines logged.
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(LoggerTest, ThresholdAdmitsOnlyMappedLevelsOnConsoleAndFile) {
    struct Case {
        LogLevel threshold;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // Each message is named after its numeric level. With threshold Warning, for example, msg-1
    // and msg-2 must appear and msg-4 and msg-8 must not. Level 3 has no name, and its message
    // stays hidden at every threshold, Debug included.
    const std::vector<Case> cases = {
        {LogLevel::Error, {"msg-1"}, {"msg-2", "msg-4", "msg-8", "msg-3"}},
        {LogLevel::Warning, {"msg-1", "msg-2"}, {"msg-4", "msg-8", "msg-3"}},
        {LogLevel::Info, {"msg-1", "msg-2", "msg-4"}, {"msg-8", "msg-3"}},
        {LogLevel::Debug, {"msg-1", "msg-2", "msg-4", "msg-8"}, {"msg-3"}},
        // An unnamed threshold keeps the library's default, info.
        {static_cast<LogLevel>(3), {"msg-1", "msg-2", "msg-4"}, {"msg-8", "msg-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.threshold));
        // A new folder for each case, so the file holds the lines of this threshold alone.
        kbtest::TempDir dir;
        const fs::path logFile = dir / "qor.log";
        const std::string console = runLogged(logFile.string(), c.threshold, [] {
            for (int level : {1, 2, 4, 8, 3}) {
                logText(static_cast<LogLevel>(level), "msg-" + std::to_string(level));
            }
        });
        const std::string file = kbtest::readFile(logFile);
        for (const std::string& m : c.shown) {
            EXPECT_TRUE(contains(console, m)) << m;
            EXPECT_TRUE(contains(file, m)) << m;
        }
        for (const std::string& m : c.hidden) {
            EXPECT_FALSE(contains(console, m)) << m;
            EXPECT_FALSE(contains(file, m)) << m;
        }
    }
}

TEST(LoggerTest, LinesUseDefaultLayoutAndKeepTextVerbatim) {
    kbtest::TempDir dir;
    const fs::path logFile = dir / "qor.log";
    const std::string console = runLogged(logFile.string(), LogLevel::Debug, [] {
        // Braces and a percent sign would be replaced or rejected if the text were ever used as a
        // format string instead of as an argument.
        logText(LogLevel::Error, "clip {} failed: {0} 100%");
        logText(LogLevel::Debug, "[QorLib] debug line");
    });
    const std::vector<std::string> fileLines = lines(kbtest::readFile(logFile));
    // Fatal on a mismatch, since the checks below index both lines.
    ASSERT_EQ(fileLines.size(), 2u);
    // Date, time with milliseconds, then the logger's name, anchored at the start of the line. The
    // level follows and is checked together with the text.
    const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[default\] )");
    EXPECT_TRUE(std::regex_search(fileLines[0], stamp)) << fileLines[0];
    EXPECT_TRUE(contains(fileLines[0], "] [error] clip {} failed: {0} 100%")) << fileLines[0];
    EXPECT_TRUE(contains(fileLines[1], "] [debug] [QorLib] debug line")) << fileLines[1];
    // Source file and line are never printed; standard output is no terminal, so no colour codes.
    EXPECT_FALSE(contains(console, "ignored.cpp"));
    EXPECT_FALSE(contains(console, "\x1b["));
    EXPECT_TRUE(contains(console, "clip {} failed: {0} 100%"));
}

TEST(LoggerTest, MessagesBeforeSetUpAreDroppedAndEmptyPathWritesNoFile) {
    kbtest::TempDir dir;
    // Captured by hand because runLogged would set the logger up first. It relies on runLogged
    // having detached the logger after earlier tests in the same process.
    testing::internal::CaptureStdout();
    logText(LogLevel::Error, "too early");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const std::string console = [&] {
        // With the temporary folder as the working folder, a file created under a relative name
        // would land there and fail the emptiness check below. The lambda ends this object's life
        // before that check.
        const kbtest::CurrentFolder inside(dir.path());
        return runLogged("", LogLevel::Info, [] { logText(LogLevel::Info, "console only"); });
    }();
    EXPECT_TRUE(contains(console, "[info] console only"));
    EXPECT_FALSE(contains(console, "Could not create logfile"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LoggerTest, UnwritableLogFileWarnsAndContinuesOnConsole) {
    struct Case {
        LogLevel threshold;
        bool warningShown;
    };
    // The warning passes through the threshold like other messages: Info and Warning show it,
    // Error hides it. The error message must arrive in all three cases.
    for (const Case c :
         {Case{LogLevel::Info, true}, Case{LogLevel::Warning, true}, Case{LogLevel::Error, false}}) {
        SCOPED_TRACE(static_cast<int>(c.threshold));
        kbtest::TempDir dir;
        // A regular file where a folder is needed: refused even for root.
        kbtest::writeFile(dir / "blocker", "x");
        const std::string logPath = (dir / "blocker" / "qor.log").string();
        const std::string console =
            runLogged(logPath, c.threshold, [] { logText(LogLevel::Error, "still running"); });
        const std::string warning =
            "[warning] Could not create logfile '" + logPath +
            "'. Please check if the path is writable. Continuing without logging to file.";
        EXPECT_EQ(contains(console, warning), c.warningShown) << console;
        EXPECT_TRUE(contains(console, "[error] still running"));
    }
}

TEST(LoggerTest, RotatesAtTenMebibytesKeepingThreeFilesAndLosesNothingWhenQueueIsFull) {
    kbtest::TempDir dir;
    const fs::path logFile = dir / "qor.log";
    // About 37 MiB from one burst: the 8192-entry queue overflows many times over and the file
    // rotates more than three times.
    constexpr int kMessages = 36000;
    // A line is a little over 1000 bytes, so 36000 of them need more than three files of 10 MiB
    // but fit in four. Past 40 MiB in total, rotation would delete the oldest lines and the count
    // below would fall short.
    const std::string padding(1000, 'x');
    runLogged(logFile.string(), LogLevel::Info, [&] {
        for (int i = 0; i < kMessages; ++i) {
            logText(LogLevel::Info, "n" + std::to_string(i) + " " + padding);
        }
    });
    std::size_t total = 0;
    // The active file and its three rotated predecessors.
    for (const char* name : {"qor.log", "qor.1.log", "qor.2.log", "qor.3.log"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir / name));
        EXPECT_LE(fs::file_size(dir / name), 10u * 1024 * 1024);
        // The messages hold no newline, so lines can be counted as messages.
        total += lines(kbtest::readFile(dir / name)).size();
    }
    EXPECT_FALSE(fs::exists(dir / "qor.4.log"));
    // Equality shows that neither a full queue nor a rotation dropped a message.
    EXPECT_EQ(total, static_cast<std::size_t>(kMessages));
}

// A log path that names a file other than a log (a clip, a user's notes): the file is left as it is, the
// warning says why, and the run goes on with the console only.
TEST(LoggerTest, AFileThatIsNoLogIsLeftAsItIs) {
    kbtest::TempDir dir;
    const fs::path notes = dir / "notes.txt";
    kbtest::writeFile(notes, "a user's notes\n");
    const std::string console =
        runLogged(notes.string(), LogLevel::Info, [] { logText(LogLevel::Info, "still running"); });
    EXPECT_TRUE(contains(console, "[warning] Could not create logfile '" + notes.string() +
                                      "': it is not a log of qor-cmd; the file is left as it is. Continuing "
                                      "without logging to file."))
        << console;
    EXPECT_TRUE(contains(console, "[info] still running"));
    // Compares the whole content, so appending, truncating or rotating the file would all be
    // noticed.
    EXPECT_EQ(kbtest::readFile(notes), "a user's notes\n");
    // The path as given is still reported, although the file was refused and nothing is logged to
    // it.
    EXPECT_EQ(QorCmd::logFilePath(), notes.string());
}
