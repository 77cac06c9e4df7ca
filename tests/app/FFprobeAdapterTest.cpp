// ffprobe argument lists and runs against the real tool and failing fakes.
#include "Services/Tools/FFprobeAdapter.h"

#include "Fixtures.h"
#include "GenericRawKit/RawProcessError.h"
#include "Services/Tools/FFprobePayload.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using namespace kb;

// Checks the arguments built for the two scan modes, then what probeJSON does with a real ffprobe
// and with scripts that fail, hang or print nothing. A successful run returns the printed text
// undecoded, and FFprobePayload::decode makes sense of it in a separate step. Failures arrive as
// exceptions: RawProcessError for a bad exit status, a time-out or a refused input, and
// ProcessStartError when the program cannot be started.
TEST(FFprobeAdapter, ArgumentListsDifferOnlyByShowFrames) {
    const std::filesystem::path file = "/media/Card 1/Clip ü.mov";
    const std::vector<std::string> quick = {"-v",           "quiet",         "-read_intervals", "%+#1",
                                            "-show_format", "-show_streams", "-print_format",   "json",
                                            file.string()};
    EXPECT_EQ(ffprobeArguments(FFprobeScanMode::quick, file), quick);
    auto frames = quick;
    // Position 6 lies between -show_streams and -print_format; the comparison covers the order,
    // not just the set of arguments.
    frames.insert(frames.begin() + 6, "-show_frames");
    EXPECT_EQ(ffprobeArguments(FFprobeScanMode::frames, file), frames);
    // A relative name is passed as the absolute path a file URL holds, never as an option.
    EXPECT_EQ(ffprobeArguments(FFprobeScanMode::quick, "-i.mov").back(),
              (std::filesystem::current_path() / "-i.mov").string());
}

TEST(FFprobeAdapter, RunsFFprobeOnAGeneratedClipInBothModes) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    kbtest::TempDir dir;
    const auto clip = kbtest::makeClip(dir / "a clip.mov",
                                       {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_primaries", "bt709",
                                        "-color_trc", "bt709", "-colorspace", "bt709", "-c:a", "aac"},
                                       0.3, "320x180");
    const FFprobeAdapter quick{"/usr/bin/ffprobe", 60, FFprobeScanMode::quick};
    const auto payload = FFprobePayload::decode(quick.probeJSON(clip));
    ASSERT_TRUE(payload.streams);
    ASSERT_EQ(payload.streams->size(), 2u);
    EXPECT_EQ(payload.streams->at(0).codecName, "h264");
    EXPECT_EQ(payload.streams->at(0).colorPrimaries, "bt709");
    EXPECT_EQ(payload.streams->at(1).codecType, "audio");
    // Quick mode does not ask for frames, so the key is missing from the report and the member is
    // absent rather than empty.
    EXPECT_FALSE(payload.frames);
    ASSERT_TRUE(payload.format && payload.format->duration);

    const FFprobeAdapter frames{"/usr/bin/ffprobe", 60, FFprobeScanMode::frames};
    const auto withFrames = FFprobePayload::decode(frames.probeJSON(clip));
    ASSERT_TRUE(withFrames.frames);
    EXPECT_FALSE(withFrames.frames->empty());
}

TEST(FFprobeAdapter, FailuresReachTheCallerUnchanged) {
    kbtest::TempDir dir;
    // The script prints valid JSON before it exits with 1: the status decides, and the output does
    // not turn the run into a success. The error text keeps its final newline.
    const auto failing = kbtest::writeScript(dir / "ffprobe", "echo '{}'\necho 'Invalid data' >&2\nexit 1\n");
    try {
        FFprobeAdapter{failing.string(), 30, FFprobeScanMode::quick}.probeJSON(dir / "x.mov");
        // Reached only if nothing was thrown; without it, a probe that returned normally would
        // pass unnoticed.
        FAIL();
    } catch (const RawProcessError& e) {
        EXPECT_EQ(e, RawProcessError("ffprobe", 1, "Invalid data\n"));
    }
    // With exec, sleep takes the shell's place, so ending the started process ends the sleep
    // itself and leaves no child behind.
    const auto slow = kbtest::writeScript(dir / "slow" / "ffprobe", "exec sleep 60\n");
    try {
        FFprobeAdapter{slow.string(), 0.2, FFprobeScanMode::quick}.probeJSON(dir / "x.mov");
        FAIL();
    } catch (const RawProcessError& e) {
        // The message gives whole seconds, so the limit of 0.2 s reads as 0.
        EXPECT_EQ(e.errorDescription(), "ffprobe: Tool timed out after 0 seconds");
    }
    const FFprobeAdapter missing{(dir / "none").string(), 30, FFprobeScanMode::quick};
    EXPECT_THROW(missing.probeJSON(dir / "x.mov"), ProcessStartError);
    // Status 0 with nothing printed is a success; the decoder finds the problem.
    const auto silent = kbtest::writeScript(dir / "silent" / "ffprobe", "exit 0\n");
    const FFprobeAdapter quiet{silent.string(), 30, FFprobeScanMode::quick};
    EXPECT_EQ(quiet.probeJSON(dir / "x.mov"), "");
}

TEST(FFprobeAdapter, AFifoAmongTheMediaIsRefusedWithoutRunningFFprobe) {
    kbtest::TempDir dir;
    const auto fifo = dir / "A001.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // ffprobe would open the FIFO and wait for a writer until its time-out.
    const auto tool =
        kbtest::writeScript(dir / "ffprobe", "touch '" + (dir / "ran").string() + "'\nexec sleep 60\n");
    const auto start = std::chrono::steady_clock::now();
    try {
        FFprobeAdapter{tool.string(), 30, FFprobeScanMode::quick}.probeJSON(fifo);
        FAIL();
    } catch (const RawProcessError& e) {
        // No process ran, so there is no exit status to give and the code is nullopt.
        EXPECT_EQ(e,
                  RawProcessError("ffprobe", std::nullopt, "Not a regular file or folder: " + fifo.string()));
    }
    // The script would sleep for 60 s and the time-out is 30 s, so an end within 5 s means that
    // neither was waited for. The absent "ran" file shows that the script never started.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}
