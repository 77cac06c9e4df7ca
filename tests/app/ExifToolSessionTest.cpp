// The stay-open ExifTool session against a scripted fake (framing, markers, failures) and the
// real exiftool on generated clips.
#include "Services/Tools/ExifToolSession.h"

#include "Fixtures.h"
#include "GenericRawKit/RawMetadataParser.h"
#include "GenericRawKit/RawProcessError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace kb;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A stay-open fake: logs its start and every line it reads, and answers "-executeN" according to
// the last argument of the request. Started without "-stay_open" it acts as a one-shot run.
fs::path writeFakeExifTool(const fs::path& path, const fs::path& log) {
    return kbtest::writeScript(path, "LOG='" + log.string() + R"('
if [ "$1" != "-stay_open" ]; then
  echo "oneshot $#" >> "$LOG"
  for a in "$@"; do last="$a"; done
  printf '\n  one-shot %s  \n' "$last"
  exit 0
fi
echo "start $*" >> "$LOG"
while IFS= read -r line; do
  echo "line $line" >> "$LOG"
  case "$line" in
    -execute*)
      n=${line#-execute}
      case "$last" in
        *stall*) sleep 30 ;;
        *die*) exit 0 ;;
        *split*) printf 'part one\n{rea'; sleep 0.2; printf 'dy%s}\n' "$n" ;;
        *longer*) printf 'x {ready%s2}\n' "$n"; sleep 0.1; printf 'end\n{ready%s}\ntrailing' "$n" ;;
        *flood*) head -c 1000000 /dev/zero >&2; printf 'after flood\n{ready%s}\n' "$n" ;;
        *huge*) head -c 70000000 /dev/zero; printf '\n{ready%s}\n' "$n" ;;
        *slow*) sleep 0.2; printf 'reply to %s\n{ready%s}\n' "$last" "$n" ;;
        *) printf '  reply to %s \n\n{ready%s}\n' "$last" "$n" ;;
      esac
      last="" ;;
    False) echo "stopped" >> "$LOG"; exit 0 ;;
    *) last="$line" ;;
  esac
done
)");
}

std::vector<std::string> logLines(const fs::path& log) {
    std::vector<std::string> lines;
    std::istringstream in(fs::exists(log) ? kbtest::readFile(log) : std::string());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Kills `pid` and waits until it has exited (a zombie or gone), so the session sees it dead.
void killAndWait(pid_t pid) {
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 1000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return;
        std::this_thread::sleep_for(10ms);
    }
}

int countStarts(const fs::path& log) {
    int n = 0;
    for (const auto& l : logLines(log))
        n += l.rfind("start", 0) == 0;
    return n;
}

struct FakeSession : ::testing::Test {
    kbtest::TempDir dir;
    fs::path log = dir / "log";
    std::string fake = writeFakeExifTool(dir / "exiftool", log).string();
    ExifToolSession session;
};

} // namespace

TEST_F(FakeSession, FramesNumberedRequestsAndTrimsTheReply) {
    EXPECT_EQ(session.run(fake, {"-j", "/media/a b.mov"}, 30), "reply to /media/a b.mov");
    EXPECT_EQ(session.run(fake, {}, 30), "reply to");
    EXPECT_EQ(logLines(log),
              (std::vector<std::string>{"start -stay_open True -@ -", "line -j", "line /media/a b.mov",
                                        "line -execute1", "line -execute2"}));
    EXPECT_EQ(ExifToolSession::requestText({"-j", "/x"}, 7), "-j\n/x\n-execute7\n");
    EXPECT_EQ(session.nextRequestID(), 3);
}

TEST_F(FakeSession, FindsMarkersSplitAcrossChunksAndIgnoresLongerNumbers) {
    EXPECT_EQ(session.run(fake, {"split"}, 30), "part one");
    // Request 2: "{ready22}" stands in the reply but only "{ready2}" ends it.
    EXPECT_EQ(session.run(fake, {"longer"}, 30), "x {ready22}\nend");
    // The bytes after the marker do not leak into the next reply.
    EXPECT_EQ(session.run(fake, {"/next"}, 30), "reply to /next");
}

TEST_F(FakeSession, DrainsStandardErrorSoWarningsCannotBlockTheTool) {
    EXPECT_EQ(session.run(fake, {"flood"}, 30), "after flood");
}

TEST_F(FakeSession, AReplyBeyondTheOutputLimitFailsAndStopsTheProcess) {
    try {
        session.run(fake, {"huge"}, 60);
        FAIL() << "expected a failure";
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e, RawProcessError("exiftool", std::nullopt, "Persistent ExifTool reply exceeded 64 MB"));
    }
    EXPECT_EQ(session.processID(), std::nullopt);
    EXPECT_EQ(session.run(fake, {"ok"}, 30), "reply to ok");
}

TEST(ExifToolSessionShutdown, DestroyingTheSessionEndsAStubbornExifToolAndItsHelpers) {
    kbtest::TempDir dir;
    // Answers requests, but ignores the stop command, the end of its input and SIGTERM, and leaves
    // a helper in its process group.
    const auto fake = kbtest::writeScript(dir / "exiftool",
                                          "trap '' TERM\necho $$ > '" + (dir / "pid").string() +
                                              "'\nsleep 60 &\necho $! > '" + (dir / "helper").string() + R"('
while IFS= read -r line; do
  case "$line" in -execute*) printf 'ok\n{ready%s}\n' "${line#-execute}" ;; esac
done
while :; do sleep 0.05; done
)");
    pid_t pid = 0;
    {
        ExifToolSession session;
        EXPECT_EQ(session.run(fake.string(), {"a"}, 30), "ok");
        pid = *session.processID();
    }
    // Collected by the destructor itself: no process and no zombie left.
    EXPECT_NE(::kill(pid, 0), 0);
    std::ifstream helperFile(dir / "helper");
    pid_t helper = 0;
    ASSERT_TRUE(helperFile >> helper);
    bool helperGone = false;
    for (int i = 0; i < 100 && !helperGone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
        std::string line;
        helperGone = !std::getline(stat, line) || line.find(") Z") != std::string::npos;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(helperGone);
    ::kill(helper, SIGKILL);
}

TEST_F(FakeSession, ReusesOneProcessAndRestartsForAnotherPathOrAfterItDied) {
    session.run(fake, {"a"}, 30);
    const auto firstPid = session.processID();
    session.run(fake, {"b"}, 30);
    EXPECT_EQ(session.processID(), firstPid);
    EXPECT_EQ(countStarts(log), 1);

    const std::string other = writeFakeExifTool(dir / "other" / "exiftool", log).string();
    session.run(other, {"c"}, 30);
    EXPECT_NE(session.processID(), firstPid);
    EXPECT_EQ(countStarts(log), 2);

    // ExifTool exits on its own between requests; the next request starts a new one.
    killAndWait(*session.processID());
    EXPECT_EQ(session.run(other, {"d"}, 30), "reply to d");
    EXPECT_EQ(countStarts(log), 3);
}

TEST_F(FakeSession, TimeOutAndClosedOutputStopTheProcessAndNumbersGoOn) {
    try {
        session.run(fake, {"stall"}, 0.3);
        FAIL() << "expected a time-out";
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e,
                  RawProcessError("exiftool", std::nullopt, "Persistent ExifTool timed out after 0 seconds"));
        EXPECT_EQ(e.errorDescription(), "exiftool: Persistent ExifTool timed out after 0 seconds");
    }
    EXPECT_EQ(session.processID(), std::nullopt);
    try {
        session.run(fake, {"die"}, 30);
        FAIL() << "expected a closed output";
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e.stderrText, "Persistent ExifTool process closed stdout");
        EXPECT_EQ(e.exitCode, std::nullopt);
    }
    EXPECT_EQ(session.run(fake, {"ok"}, 30), "reply to ok");
    EXPECT_EQ(countStarts(log), 3);
    const auto lines = logLines(log);
    EXPECT_EQ(lines.back(), "line -execute3");
}

TEST_F(FakeSession, ConcurrentCallersAreServedOneAtATimeWithTheirOwnReplies) {
    std::vector<std::future<std::string>> replies;
    for (int i = 0; i < 4; ++i)
        replies.push_back(std::async(
            std::launch::async, [this, i] { return session.run(fake, {"slow" + std::to_string(i)}, 30); }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(replies[static_cast<size_t>(i)].get(), "reply to slow" + std::to_string(i));
    EXPECT_EQ(countStarts(log), 1);
    // Each request's argument line is directly followed by its own -execute line.
    const auto lines = logLines(log);
    for (size_t i = 1; i + 1 < lines.size(); i += 2)
        EXPECT_EQ(lines[i + 1].rfind("line -execute", 0), 0u) << lines[i + 1];
}

TEST_F(FakeSession, ArgumentsTheFramingCannotCarryGoToAOneShotRun) {
    // A line feed would make ExifTool read two arguments; this one would even add an option.
    const std::string evil = (dir / "a\n-overwrite_original\nb.mov").string();
    EXPECT_EQ(session.run(fake, {"-j", evil}, 30), "one-shot " + evil);
    EXPECT_EQ(session.run(fake, {"-j", " leading blank"}, 30), "one-shot  leading blank");
    EXPECT_EQ(session.processID(), std::nullopt);
    EXPECT_EQ(countStarts(log), 0);
    // What ExifTool's argument-file reading would change: blank and "#" lines are skipped, leading
    // white space dropped, and blanks around a tag assignment's "=" tidied away.
    const std::pair<const char*, bool> cases[] = {
        {"#comment", false},
        {"", false},
        {"a\rb", false},
        {"\tx", false},
        {"-Comment = x", false},
        {"-XMP:Title#= x", false},
        {"-Comment=x", true},
        {"-Comment<=/a b.txt", true},
        {"QuickTimeUTC=1", true},
        {"/media/a b #1.mov", true},
        {"/media/-a = b.mov", true},
        {"-api", true},
    };
    for (const auto& [argument, framable] : cases)
        EXPECT_EQ(ExifToolSession::canFrame(argument), framable) << argument;
}

TEST_F(FakeSession, StopEndsTheProcessAndAMissingToolFailsToStart) {
    session.run(fake, {"a"}, 30);
    const pid_t pid = *session.processID();
    session.stop();
    EXPECT_EQ(session.processID(), std::nullopt);
    // The process is asked to end (stop command, then SIGTERM) and collected.
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = ::kill(pid, 0) != 0;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
    EXPECT_THROW(session.run((dir / "missing").string(), {"a"}, 30), ProcessStartError);
    EXPECT_EQ(session.processID(), std::nullopt);
}

TEST(ExifToolSessionReal, ServesManyRequestsAndRecoversWhenExifToolDies) {
    if (!kbtest::haveTool("exiftool") || !kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "exiftool or ffmpeg missing";
    kbtest::TempDir dir;
    const auto clip = kbtest::makeClip(dir / "clip one.mov", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, 0.2);
    ExifToolSession session;
    const std::string exiftool = "/usr/bin/exiftool";
    for (int i = 0; i < 5; ++i) {
        const auto reply = session.run(exiftool, {"-G3", "-j", "-api", "QuickTimeUTC=1", clip.string()}, 60);
        const auto fields = RawMetadataParser::normalizedJSONFields(reply);
        EXPECT_EQ(RawMetadataParser::value(fields, {"SourceFile"}), clip.string());
        EXPECT_TRUE(fields.count("mainimagewidth")) << reply;
    }
    const auto pid = session.processID();
    ASSERT_TRUE(pid);
    killAndWait(*pid);
    const auto reply = session.run(exiftool, {"-j", clip.string()}, 60);
    EXPECT_NE(reply.find("\"ImageWidth\": 320"), std::string::npos) << reply;
    EXPECT_NE(session.processID(), pid);
    EXPECT_EQ(session.nextRequestID(), 7);
}
