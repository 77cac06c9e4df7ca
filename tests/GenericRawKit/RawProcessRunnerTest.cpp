// The tool runner against small fake tools: results, failures, time-outs, cancellation, limits.
#include "GenericRawKit/RawProcessRunner.h"

#include "GenericRawKit/ChildProcess.h"
#include "GenericRawKit/WaitTime.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace kb;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Running, not merely a zombie waiting for whichever parent it was left to.
bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits until `file` holds a pid and returns it.
pid_t readPid(const fs::path& file) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0)
            return pid;
        std::this_thread::sleep_for(5ms);
    }
    return 0;
}

bool waitUntilGone(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (!processAlive(pid))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return !processAlive(pid);
}

void waitForPermits(RawProcessLimiterClass cls) {
    auto& global = RawProcessRunner::globalLimiter();
    auto& limiter = RawProcessRunner::limiter(cls);
    for (int i = 0; i < 1500; ++i) {
        if (global.availablePermits() == global.maxConcurrentProcesses() &&
            limiter.availablePermits() == limiter.maxConcurrentProcesses())
            return;
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace

TEST(RawProcessRunner, LimitProfileFollowsTheProcessorCount) {
    struct Case {
        int p;
        RawProcessLimitProfile expected;
    } cases[] = {{1, {2, 2, 1, 1, 2}}, {4, {2, 2, 1, 1, 2}}, {5, {4, 3, 1, 2, 2}},
                 {8, {4, 3, 1, 2, 2}}, {9, {6, 4, 2, 3, 3}}, {64, {6, 4, 2, 3, 3}}};
    for (const auto& c : cases)
        EXPECT_EQ(RawProcessLimitProfile::forProcessorCount(c.p), c.expected) << c.p;
}

TEST(RawProcessRunner, ChoosesTheClassLimiterByNameThenByArguments) {
    using C = RawProcessLimiterClass;
    struct Case {
        const char* exe;
        std::vector<std::string> args;
        C expected;
    } cases[] = {
        {"/usr/bin/FFprobe", {}, C::metadata},
        {"/x/MediaInfo", {"--Output=JSON"}, C::metadata},
        {"/x/exiftool", {"a.RAW"}, C::metadata},
        {"/x/ffmpeg", {"-i", "/cards/A001.braw"}, C::preview},
        {"/x/qor-cmd", {}, C::preview},
        {"/x/braw-tool", {}, C::rawSDK},
        {"/x/SonyRawViewer", {}, C::rawSDK},
        {"/x/mytool", {"/media/RAW_A/clip.mov"}, C::rawSDK},
        {"/x/mytool", {"/media/clip.mov"}, C::general},
        // The folder of the executable does not count, only its file name.
        {"/raw/bin/mytool", {}, C::general},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawProcessRunner::limiterClass(c.exe, c.args), c.expected) << c.exe;
}

TEST(RawProcessRunner, ErrorDescriptionNamesToolStatusAndTrimmedStandardError) {
    EXPECT_EQ(RawProcessError("ffprobe", std::nullopt, "Tool timed out after 8 seconds").errorDescription(),
              "ffprobe: Tool timed out after 8 seconds");
    EXPECT_EQ(RawProcessError("mediainfo", 2, "").errorDescription(), "mediainfo exited with code 2");
    EXPECT_EQ(RawProcessError("mediainfo", 2, " \n\t").errorDescription(), "mediainfo exited with code 2");
    EXPECT_EQ(RawProcessError("x", 1, "  disk gone \n").errorDescription(),
              "x exited with code 1: disk gone");
    EXPECT_STREQ(RawProcessError("x", 1, "e").what(), "x exited with code 1: e");
    EXPECT_EQ(RawProcessRunner::timeoutMessage(0.5), "Tool timed out after 0 seconds");
    EXPECT_EQ(RawProcessRunner::timeoutMessage(20.9), "Tool timed out after 20 seconds");
}

TEST(RawProcessRunner, TimedOutTellsATimeOutFromEveryOtherFailure) {
    struct Case {
        RawProcessError error;
        bool timedOut;
    };
    const std::vector<Case> cases{
        {RawProcessError("ffprobe", std::nullopt, RawProcessRunner::timeoutMessage(8)), true},
        {RawProcessError("exiftool", std::nullopt, "Persistent ExifTool timed out after 8 seconds"), true},
        {RawProcessError("exiftool", std::nullopt, "Persistent ExifTool process closed stdout"), false},
        {RawProcessError("x", std::nullopt, RawProcessRunner::outputLimitMessage(false)), false},
        // A tool's own message about a time-out is its failure, not ours.
        {RawProcessError("x", 1, "upload timed out after 5 seconds"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.timedOut(), c.timedOut) << c.error.what();
}

// A tool that stands ready without a processor on a busy machine (here: beside a busy loop on the
// one processor both may use) has that wait recorded on the caller's thread, so that a timing note
// can leave the machine's load out. Only the loop and the tool are held to that processor: the tool is
// started by the runner's own thread, which keeps the processors it had (and so does this process).
TEST(RawProcessRunner, AToolsWaitForAProcessorIsRecordedOnTheCallersThread) {
    if (!fs::exists("/proc/self/schedstat"))
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    if (!fs::exists("/usr/bin/taskset"))
        GTEST_SKIP() << "taskset is not installed";
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // The loop ends with the test, also when it stops early.
    struct BusyLoop {
        pid_t pid = ::fork();
        ~BusyLoop() { stop(); }
        void stop() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }
    } busy;
    if (busy.pid == 0)
        for (;;) {
        }
    ASSERT_GT(busy.pid, 0);
    if (::sched_setaffinity(busy.pid, sizeof one, &one) != 0)
        GTEST_SKIP() << "cannot choose a processor";
    const auto before = WaitTime::onThisThread();
    const auto result =
        RawProcessRunner::runResult("/usr/bin/taskset",
                                    {"-c", std::to_string(cpu), "/bin/sh", "-c",
                                     "i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; echo done"},
                                    std::nullopt, 60);
    const auto waited = WaitTime::onThisThread() - before;
    const pid_t loop = busy.pid;
    busy.stop();
    // A collected process has no statistics left: no reading, never a wait of zero to subtract from.
    EXPECT_FALSE(WaitTime::processorWait(loop));
    EXPECT_TRUE(WaitTime::processorWait(::getpid()));
    EXPECT_EQ(result.stdoutText, "done\n");
    EXPECT_GT(waited, 20ms);
}

TEST(RawProcessRunner, ReturnsBothTextsOnSuccessAndPassesArgumentsUnsplit) {
    kbtest::TempDir dir;
    const auto tool = kbtest::writeScript(dir / "ok", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                                                      "printf 'warn\\n' >&2\nexit 0\n");
    const auto result = RawProcessRunner::runResult(tool, {"a b", "", "c\nd"}, std::nullopt, 10);
    EXPECT_EQ(result.stdoutText, "[a b][][c\nd]");
    EXPECT_EQ(result.stderrText, "warn\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(RawProcessRunner::run(tool, {"x"}, std::nullopt, 10), "[x]");
}

TEST(RawProcessRunner, NonZeroStatusKeepsStandardErrorExactlyAndDropsOutput) {
    kbtest::TempDir dir;
    const auto tool = kbtest::writeScript(dir / "failer", "echo out\nprintf '  disk gone \\n' >&2\nexit 3\n");
    try {
        RawProcessRunner::runResult(tool, {}, std::nullopt, 10);
        FAIL() << "expected a failure";
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e, RawProcessError("failer", 3, "  disk gone \n"));
        EXPECT_EQ(e.errorDescription(), "failer exited with code 3: disk gone");
    }
}

TEST(RawProcessRunner, ChildrenGetAnEmptyStandardInputAndTheGivenWorkingFolder) {
    kbtest::TempDir dir;
    const auto tool = kbtest::writeScript(dir / "stdin-reader", "cat\npwd\n");
    // With our own terminal or pipe as input, cat would wait for input until the time-out.
    const auto out = RawProcessRunner::run(tool, {}, dir.path(), 10);
    EXPECT_EQ(out, fs::canonical(dir.path()).string() + "\n");
}

TEST(RawProcessRunner, InvalidUtf8IsReplacedAndLargeOutputDoesNotStall) {
    kbtest::TempDir dir;
    const auto tool = kbtest::writeScript(
        dir / "bigout",
        "printf 'a\\377b'\nhead -c 3000000 /dev/zero | tr '\\0' x\nhead -c 3000000 /dev/zero >&2\n");
    // A stalled pipe would end in the time-out instead of a result.
    const auto result = RawProcessRunner::runResult(tool, {}, std::nullopt, 120);
    EXPECT_EQ(result.stdoutText.substr(0, 5), "a\xEF\xBF\xBD"
                                              "b");
    EXPECT_EQ(result.stdoutText.size(), 5u + 3000000u);
    EXPECT_EQ(result.stderrText.size(), 3000000u);
}

TEST(RawProcessRunner, StartFailuresAreThePlatformsAndGiveThePermitsBack) {
    // A run an earlier test cut short holds its permits until its child is collected.
    waitForPermits(RawProcessLimiterClass::general);
    kbtest::TempDir dir;
    const auto notExecutable = kbtest::writeFile(dir / "plain", "echo hi\n");
    for (const fs::path& exe : {dir / "missing-tool", notExecutable}) {
        EXPECT_THROW(RawProcessRunner::runResult(exe, {}, std::nullopt, 5), ProcessStartError) << exe;
    }
    auto& limiter = RawProcessRunner::limiter(RawProcessLimiterClass::general);
    EXPECT_EQ(limiter.availablePermits(), limiter.maxConcurrentProcesses());
    auto& global = RawProcessRunner::globalLimiter();
    EXPECT_EQ(global.availablePermits(), global.maxConcurrentProcesses());
}

TEST(RawProcessRunner, TimeOutEndsTheChildAndItsHelpersAndReportsTheTruncatedTime) {
    kbtest::TempDir dir;
    // The helper inherits the pipes: without ending the whole group the run could not finish.
    const auto tool =
        kbtest::writeScript(dir / "slowtool", "echo $$ > \"$1\"\nsleep 30 &\necho $! > \"$2\"\nwait\n");
    const auto start = Clock::now();
    auto run = std::async(std::launch::async, [&] {
        return RawProcessRunner::runResult(tool, {(dir / "pid").string(), (dir / "helper").string()},
                                           std::nullopt, 2.5);
    });
    // Both pids are known before the time-out, so the checks below cannot pass for lack of them.
    const pid_t pid = readPid(dir / "pid");
    const pid_t helper = readPid(dir / "helper");
    ASSERT_GT(pid, 0);
    ASSERT_GT(helper, 0);
    try {
        run.get();
        FAIL() << "expected a time-out";
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e, RawProcessError("slowtool", std::nullopt, "Tool timed out after 2 seconds"));
    }
    EXPECT_LT(Clock::now() - start, 20s);
    EXPECT_TRUE(waitUntilGone(pid, 10s));
    EXPECT_TRUE(waitUntilGone(helper, 10s));
    waitForPermits(RawProcessLimiterClass::general);
    auto& limiter = RawProcessRunner::limiter(RawProcessLimiterClass::general);
    EXPECT_EQ(limiter.availablePermits(), limiter.maxConcurrentProcesses());
}

TEST(RawProcessRunner, ZeroTimeOutTerminatesARunningChildAtTheFirstTest) {
    kbtest::TempDir dir;
    const auto tool = kbtest::writeScript(dir / "slow", "sleep 60\n");
    const auto start = Clock::now();
    EXPECT_THROW(RawProcessRunner::runResult(tool, {}, std::nullopt, 0), RawProcessError);
    EXPECT_LT(Clock::now() - start, 20s);
}

TEST(RawProcessRunner, CancellationEndsTheRunPromptlyAndTerminatesTheChild) {
    kbtest::TempDir dir;
    const auto tool = kbtest::writeScript(dir / "slow", "echo $$ > \"$1\"\nexec sleep 30\n");
    std::stop_source source;
    auto future = std::async(std::launch::async, [&] {
        return RawProcessRunner::runResult(tool, {(dir / "pid").string()}, std::nullopt, 60,
                                           source.get_token());
    });
    const pid_t pid = readPid(dir / "pid");
    ASSERT_GT(pid, 0);
    const auto cancelledAt = Clock::now();
    source.request_stop();
    EXPECT_THROW(future.get(), OperationCancelledError);
    // Far below the 60 s time-out; generous for a loaded machine.
    EXPECT_LT(Clock::now() - cancelledAt, 3s);
    EXPECT_TRUE(waitUntilGone(pid, 10s));
}

TEST(RawProcessRunner, AChildThatIgnoresTerminationIsKilledAndHoldsItsPermitsUntilThen) {
    kbtest::TempDir dir;
    const auto tool = kbtest::writeScript(dir / "stubborn",
                                          "trap '' TERM\necho $$ > \"$1\"\nwhile :; do sleep 0.05; done\n");
    auto& limiter = RawProcessRunner::limiter(RawProcessLimiterClass::general);
    waitForPermits(RawProcessLimiterClass::general);
    // The time-out comes only after the script has set its trap and written its pid.
    auto run = std::async(std::launch::async, [&] {
        return RawProcessRunner::runResult(tool, {(dir / "pid").string()}, std::nullopt, 3);
    });
    const pid_t pid = readPid(dir / "pid");
    ASSERT_GT(pid, 0);
    EXPECT_THROW(run.get(), RawProcessError);
    // Permits first, then liveness: a child alive now was alive when the permits were counted, so
    // its permit must still have been held then.
    const int permitsAfterTimeOut = limiter.availablePermits();
    if (processAlive(pid)) {
        EXPECT_EQ(permitsAfterTimeOut, limiter.maxConcurrentProcesses() - 1);
    }
    // SIGTERM alone would never end it.
    EXPECT_TRUE(waitUntilGone(pid, ChildProcess::kTerminationGrace + 10s));
    waitForPermits(RawProcessLimiterClass::general);
    EXPECT_EQ(limiter.availablePermits(), limiter.maxConcurrentProcesses());
}

TEST(RawProcessRunner, LimitersBoundHowManyChildrenRunAtOnce) {
    kbtest::TempDir dir;
    // Each run records its start and end in a shared log; the overlap gives the live count.
    const auto log = dir / "log";
    const auto tool = kbtest::writeScript(dir / "mytool", "echo S >> \"$1\"\nsleep 0.3\necho E >> \"$1\"\n");
    const auto& profile = RawProcessRunner::limitProfile();
    const int bound = std::min(profile.global, profile.general);
    std::vector<std::future<std::string>> runs;
    for (int i = 0; i < bound + 3; ++i)
        runs.push_back(std::async(std::launch::async, [&] {
            return RawProcessRunner::run(tool, {log.string()}, std::nullopt, 20);
        }));
    for (auto& r : runs)
        r.get();
    int live = 0;
    int most = 0;
    std::istringstream lines(kbtest::readFile(log));
    std::string line;
    while (std::getline(lines, line)) {
        live += line == "S" ? 1 : -1;
        most = std::max(most, live);
    }
    EXPECT_EQ(live, 0);
    EXPECT_LE(most, bound);
    EXPECT_GE(most, 1);
}

TEST(RawProcessRunner, AFloodOfOutputEndsTheRunWithAClearErrorLongBeforeTheTimeOut) {
    struct Case {
        const char* redirect;
        bool standardError;
    } cases[] = {{"", false}, {" >&2", true}};
    for (const auto& c : cases) {
        kbtest::TempDir dir;
        const auto tool = kbtest::writeScript(
            dir / "flood", std::string("echo $$ > \"$1\"\nexec cat /dev/zero") + c.redirect + "\n");
        const auto start = Clock::now();
        try {
            RawProcessRunner::runResult(tool, {(dir / "pid").string()}, std::nullopt, 60);
            ADD_FAILURE() << "expected a failure" << c.redirect;
        } catch (const RawProcessError& e) {
            EXPECT_EQ(e, RawProcessError("flood", std::nullopt,
                                         RawProcessRunner::outputLimitMessage(c.standardError)));
        }
        EXPECT_LT(Clock::now() - start, 20s) << c.redirect;
        EXPECT_TRUE(waitUntilGone(readPid(dir / "pid"), 10s)) << c.redirect;
    }
    EXPECT_EQ(RawProcessRunner::outputLimitMessage(false), "Tool output exceeded 64 MB on standard output");

    // Steady output below the limit still ends at the deadline.
    kbtest::TempDir dir;
    const auto steady =
        kbtest::writeScript(dir / "steady", "while :; do head -c 500000 /dev/zero >&2; sleep 0.05; done\n");
    const auto start = Clock::now();
    try {
        RawProcessRunner::runResult(steady, {}, std::nullopt, 1.0);
        ADD_FAILURE() << "expected a time-out";
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e.stderrText, "Tool timed out after 1 seconds");
    }
    EXPECT_LT(Clock::now() - start, 3s);
}

TEST(RawProcessRunner, AFailingToolsLongStandardErrorKeepsOnlyItsEnd) {
    kbtest::TempDir dir;
    // 200 KB of chatter; the reason comes last, behind a character cut in two by the limit.
    const auto tool =
        kbtest::writeScript(dir / "chatty", "head -c 200000 /dev/zero | tr '\\0' a >&2\n"
                                            "printf '\\303\\251the real reason\\n' >&2\nexit 2\n");
    try {
        RawProcessRunner::runResult(tool, {}, std::nullopt, 30);
        FAIL() << "expected a failure";
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e.exitCode, 2);
        EXPECT_LE(e.stderrText.size(), RawProcessRunner::kMaxErrorTextBytes + 3);
        EXPECT_EQ(e.stderrText.rfind("\xE2\x80\xA6", 0), 0u); // marked as cut
        EXPECT_EQ(e.stderrText.find("\xEF\xBF\xBD"), std::string::npos);
        EXPECT_TRUE(e.stderrText.ends_with("aa\xC3\xA9the real reason\n"));
    }
}

TEST(RawProcessRunner, HelpersLeftBehindNeitherHoldUpAFinishedRunNorOutliveIt) {
    struct Case {
        const char* name;
        const char* launcher; // how the tool leaves its helper behind
        const char* output;   // where the helper's output goes
        bool killed;          // a helper in the tool's own group goes with it
    } cases[] = {{"holding the pipes", "", "", true},
                 {"with its output elsewhere", "", " >/dev/null 2>&1", true},
                 {"in a session of its own", "setsid ", "", false}};
    for (const auto& c : cases) {
        kbtest::TempDir dir;
        const auto tool = kbtest::writeScript(
            dir / "leaver", std::string(c.launcher) + "sh -c 'echo $$ > \"$1\"; exec sleep 30' sh \"$1\"" +
                                c.output +
                                " &\n"
                                "while [ ! -s \"$1\" ]; do sleep 0.01; done\n"
                                "printf result\nexit 0\n");
        const auto start = Clock::now();
        const auto result = RawProcessRunner::runResult(tool, {(dir / "helper").string()}, std::nullopt, 60);
        EXPECT_EQ(result.stdoutText, "result") << c.name;
        EXPECT_LT(Clock::now() - start, 10s) << c.name;
        const pid_t helper = readPid(dir / "helper");
        ASSERT_GT(helper, 0) << c.name;
        if (c.killed) {
            EXPECT_TRUE(waitUntilGone(helper, 10s)) << c.name;
        }
        ::kill(helper, SIGKILL);
    }
}

TEST(RawProcessRunner, ShutdownEndsChildrenThatIgnoreTerminationAndTheirHelpers) {
    kbtest::TempDir dir;
    const auto tool =
        kbtest::writeScript(dir / "stubborn", "trap '' TERM\necho $$ > \"$1\"\nsleep 30 &\n"
                                              "echo $! > \"$2\"\nwhile :; do sleep 0.05; done\n");
    auto args = [&](const std::string& tag) {
        return std::vector<std::string>{(dir / (tag + "-pid")).string(), (dir / (tag + "-helper")).string()};
    };
    // One child given up after its time-out (still within its grace period), one still in its run.
    EXPECT_THROW(RawProcessRunner::runResult(tool, args("late"), std::nullopt, 0.5), RawProcessError);
    auto running = std::async(std::launch::async, [&] {
        return RawProcessRunner::runResult(tool, args("live"), std::nullopt, 60);
    });
    const pid_t pids[] = {readPid(dir / "late-pid"), readPid(dir / "late-helper"), readPid(dir / "live-pid"),
                          readPid(dir / "live-helper")};
    for (const pid_t pid : pids)
        ASSERT_GT(pid, 0);

    const auto start = Clock::now();
    RawProcessRunner::shutdown();
    EXPECT_THROW(running.get(), RawProcessError);
    // Well inside the grace period after which the reaper alone would have killed the first child.
    for (const pid_t pid : pids)
        EXPECT_TRUE(waitUntilGone(pid, 1s)) << pid;
    EXPECT_LT(Clock::now() - start, ChildProcess::kTerminationGrace);
    waitForPermits(RawProcessLimiterClass::general);
}

TEST(RawProcessRunner, NoChildOutlivesTheApplication) {
    kbtest::TempDir dir;
    const auto tool =
        kbtest::writeScript(dir / "stubborn", "trap '' TERM\necho $$ > \"$1\"\nsleep 30 &\n"
                                              "echo $! > \"$2\"\nwhile :; do sleep 0.05; done\n");
    // An application that gives a child up and exits at once, before the reaper's grace period is over.
    std::string app = RUN_AND_EXIT, script = tool.string(), pidFile = (dir / "pid").string(),
                helperFile = (dir / "helper").string();
    char* argv[] = {app.data(), script.data(), pidFile.data(), helperFile.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, app.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const pid_t child : {readPid(dir / "pid"), readPid(dir / "helper")}) {
        ASSERT_GT(child, 0);
        EXPECT_TRUE(waitUntilGone(child, 1s)) << child;
        ::kill(child, SIGKILL);
    }
}

TEST(RawProcessRunner, OnlyRegularFilesAndFoldersGoToTools) {
    kbtest::TempDir dir;
    const auto file = kbtest::writeFile(dir / "clip.mov", "x");
    const auto fifo = dir / "pipe.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "link.mov");
    fs::create_symlink(file, dir / "filelink.mov");
    struct Case {
        fs::path path;
        bool refused;
    } cases[] = {{file, false},         {dir.path(), false}, {dir / "filelink.mov", false},
                 {dir / "gone", false}, {fifo, true},        {dir / "link.mov", true},
                 {"/dev/null", true}};
    for (const auto& c : cases) {
        if (c.refused) {
            try {
                RawProcessRunner::requireFileOrFolder(c.path, "ffprobe");
                ADD_FAILURE() << c.path;
            } catch (const RawProcessError& e) {
                EXPECT_EQ(e, RawProcessError("ffprobe", std::nullopt,
                                             "Not a regular file or folder: " + c.path.string()));
            }
        } else {
            EXPECT_NO_THROW(RawProcessRunner::requireFileOrFolder(c.path, "ffprobe")) << c.path;
        }
    }
}
