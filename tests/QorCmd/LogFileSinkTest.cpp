// Tests of the log file sink: what it opens, and its rotation over every mix of what stands at the rotated
// names (nothing, a log, a user's file, a link to one).
#include "QorCmd/LogFileSink.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using QorCmd::LogFileSink;

namespace {

std::string logLine(const std::string& text) {
    return "[2024-05-01 10:00:00.000] [default] [info] " + text + "\n";
}

// Every entry of `folder` with what it holds; a link as "-> " and its target.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found[entry.path().filename().string()] = entry.is_symlink()
                                                      ? "-> " + fs::read_symlink(entry.path()).string()
                                                      : kbtest::readFile(entry.path());
    return found;
}

// Writes one line through a logger over the sink.
void logThrough(const std::shared_ptr<LogFileSink>& sink, const std::string& text) {
    spdlog::logger logger("default", sink);
    logger.info(text);
}

} // namespace

TEST(LogFileSinkTest, OpensOnlyWhatIsALogOrNothing) {
    const struct {
        const char* name;
        std::string existing; // empty: nothing there
        bool opened;
    } cases[] = {
        {"none", "", true},
        {"empty", std::string(), true},
        {"ours", logLine("an earlier run"), true},
        // A clip at the path, a user's note, another program's log and lines in another logger's name.
        {"clip", std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01", 8) + std::string(20000, '\0'), false},
        {"notes", "a user's notes\n", false},
        {"other", "2024-05-01 10:00:00 INFO started\n", false},
        {"named", "[2024-05-01 10:00:00.000] [render] [info] x\n", false},
        {"short", "[2024-05-01 10:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kbtest::TempDir dir;
        const fs::path path = dir / "qor.log";
        if (std::string(c.name) != "none")
            kbtest::writeFile(path, c.existing);
        try {
            logThrough(std::make_shared<LogFileSink>(path, "default", 1000, 3), "appended");
            EXPECT_TRUE(c.opened);
            const std::string text = kbtest::readFile(path);
            EXPECT_EQ(text.rfind(c.existing, 0), 0u) << text;
            EXPECT_NE(text.find("] [default] [info] appended\n"), std::string::npos) << text;
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.opened) << e.what();
            EXPECT_STREQ(e.what(), "it is not a log of qor-cmd");
            EXPECT_EQ(kbtest::readFile(path), c.existing);
        }
        EXPECT_EQ(contents(dir.path()).size(), 1u);
    }

    // Never opened: a folder, and a FIFO, which would hold the run until someone reads it.
    kbtest::TempDir dir;
    fs::create_directory(dir / "folder.log");
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0644), 0);
    for (const auto& [name, why] : {std::pair{"folder.log", "it is a folder, not a file"},
                                    std::pair{"fifo.log", "it is a FIFO (named pipe), not a file"}}) {
        try {
            LogFileSink sink(dir / name, "default", 1000, 3);
            ADD_FAILURE() << name << " was opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), why);
        }
    }
}

// Every mix of what stands at the three rotated names, and a rotation: the files that are no logs, and the
// files links lead to, are as they were; the logs move one name on as far as the first name that is held,
// the oldest of them dropped; with the first name held the log starts over.
TEST(LogFileSinkTest, RotatesOverLogsOnlyWhateverStandsAtTheRotatedNames) {
    enum Slot { Nothing, Log, UsersFile, LinkToUsersFile };
    constexpr std::size_t kMaxSize = 300;
    const std::string oldLines = logLine("old run " + std::string(200, 'o'));
    for (int mix = 0; mix < 4 * 4 * 4; ++mix) {
        const Slot slots[3] = {Slot(mix % 4), Slot(mix / 4 % 4), Slot(mix / 16)};
        SCOPED_TRACE("mix " + std::to_string(slots[0]) + std::to_string(slots[1]) + std::to_string(slots[2]));
        kbtest::TempDir dir;
        fs::create_directory(dir / "logs");
        const fs::path path = dir / "logs/clip.mxf"; // a log path named like a clip, as users give them
        kbtest::writeFile(dir / "elsewhere.mxf", "the user's clip elsewhere");
        std::map<std::string, std::string> expected{{"clip.mxf", oldLines}};
        for (std::size_t i = 1; i <= 3; ++i) {
            const fs::path at = LogFileSink::rotatedPath(path, i);
            const std::string name = at.filename().string();
            switch (slots[i - 1]) {
            case Nothing:
                break;
            case Log:
                expected[name] = logLine("rotated " + std::to_string(i));
                kbtest::writeFile(at, expected[name]);
                break;
            case UsersFile:
                expected[name] = "the user's " + name;
                kbtest::writeFile(at, expected[name]);
                break;
            case LinkToUsersFile:
                fs::create_symlink(dir / "elsewhere.mxf", at);
                expected[name] = "-> " + (dir / "elsewhere.mxf").string();
                break;
            }
        }
        kbtest::writeFile(path, oldLines);

        // The model: the logs move up to the first held name; the one at the last free name is dropped.
        std::size_t kept = 0;
        while (kept < 3 && (slots[kept] == Nothing || slots[kept] == Log))
            ++kept;
        std::map<std::string, std::string> after = expected;
        const auto nameOf = [&](std::size_t i) {
            return LogFileSink::rotatedPath(path, i).filename().string();
        };
        for (std::size_t i = kept; i > 0; --i) {
            if (after.count(nameOf(i - 1)) == 0)
                continue;
            after[nameOf(i)] = after[nameOf(i - 1)];
            after.erase(nameOf(i - 1));
        }
        after["clip.mxf"] = "new line";

        logThrough(std::make_shared<LogFileSink>(path, "default", kMaxSize, 3), "new line");
        std::map<std::string, std::string> found = contents(dir / "logs");
        ASSERT_EQ(found.count("clip.mxf"), 1u);
        EXPECT_NE(found["clip.mxf"].find("] [default] [info] new line\n"), std::string::npos);
        EXPECT_LE(found["clip.mxf"].size(), kMaxSize);
        found["clip.mxf"] = "new line";
        EXPECT_EQ(found, after);
        EXPECT_EQ(kbtest::readFile(dir / "elsewhere.mxf"), "the user's clip elsewhere");
    }
}

// Within a run, the log rotates on at each limit and keeps its three older files.
TEST(LogFileSinkTest, RotatesOnWithinOneRun) {
    kbtest::TempDir dir;
    const fs::path path = dir / "qor.log";
    kbtest::writeFile(dir / "qor.3.log", logLine("oldest"));
    spdlog::logger logger("default", std::make_shared<LogFileSink>(path, "default", 500, 3));
    for (int i = 0; i < 40; ++i)
        logger.info("line {} {}", i, std::string(100, 'x'));
    const auto found = contents(dir.path());
    EXPECT_EQ(found.size(), 4u);
    for (const char* name : {"qor.log", "qor.1.log", "qor.2.log", "qor.3.log"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(found.count(name), 1u);
        EXPECT_LE(found.at(name).size(), 500u);
    }
    EXPECT_NE(found.at("qor.log").find("line 39 "), std::string::npos);
    EXPECT_EQ(found.at("qor.3.log").find("oldest"), std::string::npos);
}
