// The MXF library guard: counted initialisation and shut-down, refused initialisation, the log bridge.
#include "ErrorCapture.h"

#include "Logger.h"
#include "MxfTestSource.h"
#include "Utils/MxfInitializer.h"

#include "zorvmxf/zorvmxf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace QorLib;

namespace {

// Exercises the counted guard around the MXF library: how the live count follows guards being made
// and destroyed, what a refused start leaves behind, and which library messages arrive at the
// global log listener. The log tests install a LogCapture, let guards and holds end in an inner
// scope, then detach the listener before they judge the collected lines. The count is shared by
// the whole process, so a test that left a guard alive would upset the next one.
struct LogCapture : ILogListener {
    std::vector<std::pair<LogLevel, std::string>> lines;
    void log(LogLevel level, const char* message, const char*, std::int32_t) override {
        lines.emplace_back(level, message);
    }
};

TEST(MxfInitializerTest, CountsGuardsAndInitialisesAgainAfterTheLastIsGone) {
    ASSERT_EQ(MxfInitializer::liveCount(), 0);
    {
        // Held in an optional so that reset() can destroy it at a chosen point; std::in_place
        // builds the guard inside the optional without a move or copy.
        std::optional<MxfInitializer> first(std::in_place);
        EXPECT_EQ(MxfInitializer::liveCount(), 1);
        {
            MxfInitializer second;
            EXPECT_EQ(MxfInitializer::liveCount(), 2);
        }
        EXPECT_EQ(MxfInitializer::liveCount(), 1);
        first.reset();
        EXPECT_EQ(MxfInitializer::liveCount(), 0);
    }
    MxfInitializer third;
    EXPECT_EQ(MxfInitializer::liveCount(), 1);
}

TEST(MxfInitializerTest, RefusedInitialisationIsNotCountedAndTheNextGuardTriesAgain) {
    // A live static block makes the library refuse a second initialisation.
    const mxftest::LibraryConfig library;
    const zorvmxf_config_t staticMode{1 << 20, 16384, 65536, 1, 1, 100};
    // Started directly and not through a guard, so the live count knows nothing of it and has to
    // read 0 after the refused attempt.
    ASSERT_EQ(zorvmxf_init(&staticMode), ZORVMXF_OK);
    // The constructor throws, so no destructor will run for this guard: had it been counted,
    // nothing would ever take it off again.
    const ErrorValue error = Testing::catchError([] { MxfInitializer guard; });
    EXPECT_EQ(error.errorCode(), ErrorCode::MXF_ERROR);
    EXPECT_EQ(std::string(error.msg()),
              std::string("zorvmxf_init fails with: ") + zorvmxf_strerror(ZORVMXF_ERR_ALREADY_INITIALIZED));
    EXPECT_EQ(MxfInitializer::liveCount(), 0);

    // Ends the direct initialisation; otherwise the next guard would be refused just as the first
    // was.
    zorvmxf_exit();
    MxfInitializer guard;
    EXPECT_EQ(MxfInitializer::liveCount(), 1);
}

TEST(MxfInitializerTest, OnlyLibraryErrorsReachTheLogListener) {
    LogCapture capture;
    setGlobalLogListener(&capture);
    {
        MxfInitializer guard;
        zorvmxf_log(ZORVMXF_LOG_WARNING, "a warning %d", 1);
        zorvmxf_log(ZORVMXF_LOG_INFO, "some information");
        zorvmxf_log(ZORVMXF_LOG_TRACE, "a trace");
        // The listener must get the finished text, with 42 already put in for %d.
        zorvmxf_log(ZORVMXF_LOG_ERROR, "broken partition at %d", 42);
    }
    // The listener is a pointer to a local object, so it is detached before capture goes out of
    // scope.
    setGlobalLogListener(nullptr);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].first, LogLevel::Error);
    EXPECT_EQ(capture.lines[0].second, "[QorLib] MXF Lib error: broken partition at 42");
}

// A hold keeps this thread's library errors back until it ends: then they are logged in their order, as
// errors, or at debug level when dropped; the innermost hold takes them, and other threads are not held.
TEST(MxfInitializerTest, HeldLibraryErrorsAreLoggedAtTheHoldsEnd) {
    LogCapture capture;
    setGlobalLogListener(&capture);
    {
        MxfInitializer guard;
        // Declared after the guard and therefore destroyed before it: the held messages are logged
        // while the library is still initialised.
        MxfMessageHold outer;
        zorvmxf_log(ZORVMXF_LOG_ERROR, "first");
        {
            MxfMessageHold inner;
            zorvmxf_log(ZORVMXF_LOG_ERROR, "explained");
            // Joined at once, so this line is certain to be logged before the inner hold ends and
            // comes first in the expected list.
            std::thread([] { zorvmxf_log(ZORVMXF_LOG_ERROR, "another thread"); }).join();
            inner.drop();
        }
        zorvmxf_log(ZORVMXF_LOG_WARNING, "a warning");
        zorvmxf_log(ZORVMXF_LOG_ERROR, "second");
        // These are the other thread's error and the dropped one; "first" and "second" still wait
        // for the outer hold.
        EXPECT_EQ(capture.lines.size(), 2u);
    }
    setGlobalLogListener(nullptr);
    const std::vector<std::pair<LogLevel, std::string>> expected{
        {LogLevel::Error, "[QorLib] MXF Lib error: another thread"},
        {LogLevel::Debug, "[QorLib] MXF Lib error: explained"},
        {LogLevel::Error, "[QorLib] MXF Lib error: first"},
        {LogLevel::Error, "[QorLib] MXF Lib error: second"},
    };
    EXPECT_EQ(capture.lines, expected);
}

} // namespace
