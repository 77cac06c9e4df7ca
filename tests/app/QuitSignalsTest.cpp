// SIGTERM, SIGINT and SIGHUP end the application through its quit path, and no tool it started
// outlives it, also when it is killed outright.
#include "Fixtures.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A program run with its standard output on a pipe.
struct Running {
    pid_t pid = -1;
    int out = -1;
    ~Running() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
    // The next line of its output, or nothing at its end.
    std::optional<std::string> line() {
        std::string text;
        char c;
        while (::read(out, &c, 1) == 1) {
            if (c == '\n')
                return text;
            text += c;
        }
        return std::nullopt;
    }
    // Its wait status.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

void start(Running& running, const std::vector<std::string>& argv) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&running.pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    running.out = fds[0];
}

// Gone, or a zombie nobody has collected yet.
bool isGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool becomesGone(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (isGone(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(QuitSignals, ApplicationWithAnExifToolSessionLeavesNoChild) {
    if (!kbtest::haveTool("exiftool") || !kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "exiftool or ffmpeg not installed";
    kbtest::TempDir dir;
    const fs::path clip = kbtest::makeClip(dir / "clip.mov", {"-c:v", "mpeg4"});
    const std::string exiftool = "/usr/bin/exiftool";

    // A quit signal: the event loop ends, the application returns from main and its session ends.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Running app;
        start(app, {QUIT_SIGNAL_APP, exiftool, clip.string()});
        const auto pid = app.line();
        ASSERT_TRUE(pid.has_value());
        const pid_t session = std::stoi(*pid);
        ASSERT_GT(session, 0);
        ASSERT_FALSE(isGone(session));
        ::kill(app.pid, signal);
        EXPECT_EQ(app.line(), "quit");
        const int status = app.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(becomesGone(session));
    }

    // Killed outright: nothing runs the quit path, the session dies with its parent.
    Running app;
    start(app, {QUIT_SIGNAL_APP, exiftool, clip.string()});
    const auto pid = app.line();
    ASSERT_TRUE(pid.has_value());
    const pid_t session = std::stoi(*pid);
    ASSERT_GT(session, 0);
    ::kill(app.pid, SIGKILL);
    app.wait();
    EXPECT_TRUE(becomesGone(session));
}

#ifdef KESTRELBAY_APP
// True once the process has a handler for `signal` (the SigCgt mask in /proc).
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Quit as soon as the handler is in, a few times over: the cache pruning the program starts at
// launch (here over a stills cache with some folders) is then still running while it ends.
TEST(QuitSignals, TheProgramQuitsOnSigterm) {
    kbtest::TempDir dir;
    const kbtest::EnvironmentVariable configHome("XDG_CONFIG_HOME", (dir / "XDG_CONFIG_HOME").string());
    const kbtest::EnvironmentVariable cacheHome("XDG_CACHE_HOME", (dir / "XDG_CACHE_HOME").string());
    const kbtest::EnvironmentVariable dataHome("XDG_DATA_HOME", (dir / "XDG_DATA_HOME").string());
    for (int i = 0; i < 300; ++i)
        kbtest::writeFile(dir / "XDG_CACHE_HOME" / "Kestrelbay" / "Previews" / ("clip-" + std::to_string(i)) /
                              "still-1.jpg",
                          "jpeg");
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        Running app;
        start(app, {KESTRELBAY_APP, "-platform", "offscreen"});
        for (int i = 0; i < 600 && !catches(app.pid, SIGTERM); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(catches(app.pid, SIGTERM));
        ::kill(app.pid, SIGTERM);
        const int status = app.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}
#endif
