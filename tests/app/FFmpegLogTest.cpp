// FFmpeg's messages in the program's log: the category's default shows FFmpeg's fatal messages only,
// a rule shows the rest at their own levels, and lines written in pieces by many threads at once
// arrive whole.
#include "Support/FFmpegLog.h"

#include "CaughtLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kb;
using kbtest::CaughtLog;

// Sends messages through av_log once FFmpegLog::install() has run, and reads what reached Qt's log
// from a CaughtLog built with the logging rules of the case. The first test sends one message for
// each row of a table of levels and rules. The second lets several threads write at once and
// checks that no line is lost, mixed with another or out of its writer's order.
TEST(FFmpegLog, TheDefaultShowsFatalMessagesOnlyAndARuleTheRestAtTheirLevels) {
    const QString all = QStringLiteral("kestrelbay.ffmpeg*=true");
    const struct {
        int level;
        QString rules;
        // nullopt means that nothing may arrive; even with the rule on, this holds for
        // AV_LOG_TRACE and AV_LOG_QUIET.
        std::optional<QtMsgType> logged;
    } cases[] = {
        {AV_LOG_PANIC, {}, QtCriticalMsg},   {AV_LOG_FATAL, {}, QtCriticalMsg},
        {AV_LOG_ERROR, {}, std::nullopt},    {AV_LOG_WARNING, {}, std::nullopt},
        {AV_LOG_INFO, {}, std::nullopt},     {AV_LOG_ERROR, all, QtWarningMsg},
        {AV_LOG_WARNING, all, QtWarningMsg}, {AV_LOG_INFO, all, QtInfoMsg},
        {AV_LOG_VERBOSE, all, QtDebugMsg},   {AV_LOG_DEBUG, all, QtDebugMsg},
        {AV_LOG_TRACE, all, std::nullopt},   {AV_LOG_QUIET, all, std::nullopt},
    };
    FFmpegLog::install();
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " under \"" + c.rules.toStdString() + "\"");
        // Made anew for each row, so that the count below sees this row's message alone.
        CaughtLog log(c.rules);
        av_log(nullptr, c.level, "moov atom not found\n");
        const std::vector<CaughtLog::Message> logged = log.take();
        ASSERT_EQ(logged.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(logged[0].type, *c.logged);
            EXPECT_EQ(logged[0].category, "kestrelbay.ffmpeg");
            // The newline that ended the message is not part of the logged text.
            EXPECT_EQ(logged[0].text, "moov atom not found");
        }
    }
}

TEST(FFmpegLog, LinesWrittenInPiecesByManyThreadsArriveWhole) {
    FFmpegLog::install();
    CaughtLog log(QStringLiteral("kestrelbay.ffmpeg*=true"));
    constexpr int threads = 8, lines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < lines; ++i) {
                // Only the third piece ends in a newline, and other threads may write between the
                // calls. Pieces collected in one shared buffer could join one writer's start to
                // another's number.
                av_log(nullptr, AV_LOG_WARNING, "writer %d ", t);
                av_log(nullptr, AV_LOG_WARNING, "line %d", i);
                av_log(nullptr, AV_LOG_WARNING, " ends here\n");
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    const std::vector<CaughtLog::Message> logged = log.take();
    ASSERT_EQ(logged.size(), std::size_t(threads * lines));
    std::vector<int> next(threads, 0);
    for (const CaughtLog::Message& line : logged) {
        int writer = -1, number = -1;
        // sscanf returns 2 once both numbers are read, even if the words after them differ, so the
        // whole text is compared as well.
        ASSERT_EQ(std::sscanf(line.text.c_str(), "writer %d line %d ends here", &writer, &number), 2)
            << line.text;
        ASSERT_TRUE(writer >= 0 && writer < threads) << line.text;
        EXPECT_EQ(line.text,
                  "writer " + std::to_string(writer) + " line " + std::to_string(number) + " ends here");
        // next[w] is the number expected from writer w, from 0 up; a repeated or swapped line
        // breaks the sequence.
        EXPECT_EQ(number, next[std::size_t(writer)]++) << "each writer's lines in its own order";
    }
}
