// Image SDK start-up: started before main, stopped with its owner, SDK messages bridged into the log,
// and a failed start aborts the process before main with one line on standard error.
#include <gtest/gtest.h>

#include "Logger.h"
#include "Transform/ImageSdkInitializer.h"

#include <ZorvImageSdk/Sdk.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace QorLib;
using QorLib::Sdk::SdkInitializer;

namespace {

struct Line {
    LogLevel level;
    std::string message;
    std::string file;
    std::int32_t line;
};

// Keeps every field, to show that nothing is rewritten on the way through.
class Recorder : public ILogListener {
public:
    Recorder() { setGlobalLogListener(this); }
    ~Recorder() override { setGlobalLogListener(nullptr); }
    void log(LogLevel level, const char* message, const char* file, std::int32_t line) override {
        lines.push_back({level, message, file, line});
    }
    std::vector<Line> lines;
};

void sdkLog(std::int32_t level, const char* message) {
    ZorvImageSdk::log(static_cast<ZorvImageSdk::LogLevel>(level), message, "Decoder.cpp", 42);
}

} // namespace

TEST(ImageSdkInitializerTest, SdkLevelsFromTwoUpReachTheLogUnchanged) {
    ASSERT_TRUE(ZorvImageSdk::isInitialized());
    struct Case {
        std::int32_t sdkLevel;
        bool forwarded;
        std::uint8_t level;
    };
    const Case cases[] = {
        {-1, false, 0}, {0, false, 0}, {1, false, 0}, {2, true, 2},
        {3, true, 3},   {4, true, 4},  {8, true, 8},  {0x102, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdkLevel);
        Recorder recorder;
        sdkLog(c.sdkLevel, "frame 12: short read");
        if (!c.forwarded) {
            EXPECT_TRUE(recorder.lines.empty());
            continue;
        }
        ASSERT_EQ(recorder.lines.size(), 1u);
        EXPECT_EQ(static_cast<std::uint8_t>(recorder.lines[0].level), c.level);
        EXPECT_EQ(recorder.lines[0].message, "frame 12: short read");
        EXPECT_EQ(recorder.lines[0].file, "Decoder.cpp");
        EXPECT_EQ(recorder.lines[0].line, 42);
    }
    // With no listener installed every message is dropped quietly.
    ASSERT_EQ(globalLogListener(), nullptr);
    sdkLog(2, "nobody listens");
}

TEST(ImageSdkInitializerTest, OwnerStopsTheSdkAndTheSdkReleasesTheBridge) {
    ZorvImageSdk::uninitialize();
    {
        const SdkInitializer initializer;
        EXPECT_TRUE(ZorvImageSdk::isInitialized());
        Recorder recorder;
        sdkLog(4, "started");
        EXPECT_EQ(recorder.lines.size(), 1u);
    }
    EXPECT_FALSE(ZorvImageSdk::isInitialized());
    Recorder recorder;
    sdkLog(4, "after shut-down");
    EXPECT_TRUE(recorder.lines.empty());
    // Leave the process as it started, for the other cases.
    static const SdkInitializer restarted;
}

// Runs this test program again with a failing SDK; it must end before main with one line.
TEST(ImageSdkInitializerTest, FailedStartAbortsBeforeMainWithOneLine) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        setenv("ZORV_IMAGE_SDK_FAIL_INITIALIZE", "no licence for this host", 1);
        execl("/proc/self/exe", "ImageSdkInitializerTest", "--gtest_list_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
    // Nothing of main ran (the test list would have been printed).
    EXPECT_EQ(output, "Failed to initialize SDK: no licence for this host\n");
}
