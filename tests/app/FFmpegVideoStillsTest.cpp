// ffmpeg video stills: the command line, the retry at 0 s, the fill-up, the missing tool, the
// cached probe, and a run of the real ffmpeg.
#include "Services/Stills/FFmpegVideoStills.h"

#include "Fixtures.h"
#include "StillTestEnvironment.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

TEST(FFmpegVideoStills, CommandLine) {
    const auto args = FFmpegVideoStills::arguments("/m/Take%d.mov", 5.05, "/s/Take%d-ffmpeg-1.jpg");
    const std::vector<std::string> expected{"-v",        "error",
                                            "-ss",       "5.050",
                                            "-i",        "/m/Take%d.mov",
                                            "-frames:v", "1",
                                            "-vf",       "scale=640:-2:flags=lanczos,format=yuv420p",
                                            "-q:v",      "2",
                                            "-y",        "-update",
                                            "1",         "/s/Take%d-ffmpeg-1.jpg"};
    EXPECT_EQ(args, expected);
    EXPECT_EQ(FFmpegVideoStills::arguments("/a.mov", -3, "/o.jpg")[3], "0.000");
    EXPECT_EQ(FFmpegVideoStills::arguments("/a.mov", std::nan(""), "/o.jpg")[3], "0.000");
}

TEST(FFmpegVideoStills, RetriesAtZeroAndFillsUpWithCopiesOfTheFirst) {
    kbtest::StillTestEnvironment t;
    // Call 1 writes the first still; call 2 (second still) exits 0 without a file, call 3 (its
    // retry at 0 s) fails too; the third still and its retry write nothing either.
    t.addFake("ffmpeg", "1");
    t.addFake("ffprobe", "none", 0, R"({"format":{"duration":"10.0"}})");
    kbtest::TempDir out;
    const auto stills = FFmpegVideoStills::generate(t.env(), "/media/A001.mov", out / "s", 3, 2);
    ASSERT_EQ(stills.size(), 3u);
    const auto runs = t.runs("ffmpeg");
    ASSERT_EQ(runs.size(), 5u);
    std::vector<std::string> seeks;
    for (const auto& r : runs)
        seeks.push_back(r[3]);
    EXPECT_EQ(seeks, (std::vector<std::string>{"2.000", "5.000", "0.000", "8.000", "0.000"}));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(stills[size_t(n - 1)], out / "s" / ("A001-ffmpeg-" + std::to_string(n) + ".jpg"));
        EXPECT_EQ(kbtest::readFile(stills[size_t(n - 1)]), kbtest::readFile(stills[0]));
    }
}

TEST(FFmpegVideoStills, FailedMiddleStillKeepsTheLaterOneAndCopiesIntoItsOwnSlot) {
    kbtest::StillTestEnvironment t;
    t.addFake("ffmpeg", "1 4"); // still 1 works, still 2 and its retry fail, still 3 works
    kbtest::TempDir out;
    const auto stills = FFmpegVideoStills::generate(t.env(), "/media/B.mov", out.path(), 3, 0);
    ASSERT_EQ(stills.size(), 3u);
    EXPECT_EQ(stills[0].filename(), "B-ffmpeg-1.jpg");
    EXPECT_EQ(stills[1].filename(), "B-ffmpeg-3.jpg");
    EXPECT_EQ(stills[2].filename(), "B-ffmpeg-2.jpg");
}

TEST(FFmpegVideoStills, NothingWithoutFFmpegOrWhenEveryStillFails) {
    kbtest::StillTestEnvironment none;
    kbtest::TempDir out;
    EXPECT_TRUE(FFmpegVideoStills::generate(none.env(), "/media/A.mov", out / "absent", 3, 0).empty());
    EXPECT_FALSE(fs::exists(out / "absent"));

    kbtest::StillTestEnvironment failing;
    failing.addFake("ffmpeg", "all", 1); // writes a file but exits 1: the file is removed
    const auto stills = FFmpegVideoStills::generate(failing.env(), "/media/A.mov", out / "s", 2, 0);
    EXPECT_TRUE(stills.empty());
    EXPECT_TRUE(fs::is_empty(out / "s"));
}

TEST(FFmpegVideoStills, CachedProbeRunsFFprobeOnce) {
    kbtest::StillTestEnvironment t;
    t.addFake("ffprobe", "none", 0, R"({"streams":[]})");
    kbtest::TempDir media;
    const auto clip = kbtest::writeFile(media / "c.mxf", "x");
    const auto env = t.env();
    const auto ffprobe = env.toolPath(ExternalTool::ffprobe).value();
    EXPECT_EQ(FFmpegVideoStills::cachedPreviewFFprobeJSON(env, ffprobe, clip), R"({"streams":[]})");
    EXPECT_EQ(FFmpegVideoStills::cachedPreviewFFprobeJSON(env, ffprobe, clip), R"({"streams":[]})");
    EXPECT_EQ(t.runs("ffprobe").size(), 1u);
}

TEST(FFmpegVideoStills, RealFFmpegMakesStillsOfAClipUpToItsLastFrame) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg not installed";
    kbtest::TempDir dir;
    // One second of red, then one of blue; the name holds a '%' that ffmpeg's image writer would
    // otherwise read as a frame-number pattern.
    const auto clip = dir / "Take%1.mp4";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                  "color=c=red:s=1280x720:r=24:d=1[a];color=c=blue:s=1280x720:r=24:d=1[b];"
                                  "[a][b]concat=n=2:v=1:a=0",
                                  "-c:v", "libx264", "-pix_fmt", "yuv420p", clip.string()}),
              0);
    kbtest::StillTestEnvironment t({"ffmpeg", "ffprobe"});
    const auto stills = FFmpegVideoStills::generate(t.env(), clip, dir / "stills", 3, 0);
    ASSERT_EQ(stills.size(), 3u);
    for (const auto& s : stills)
        EXPECT_EQ(QImage(QString::fromStdString(s.string())).size(), QSize(640, 360)) << s;
    EXPECT_EQ(stills[0].filename(), "Take%1-ffmpeg-1.jpg");
    // The last still time is the full duration: it shows the last frame, not the first.
    const QColor first = QImage(QString::fromStdString(stills[0].string())).pixelColor(320, 180);
    const QColor last = QImage(QString::fromStdString(stills[2].string())).pixelColor(320, 180);
    EXPECT_GT(first.red(), 200);
    EXPECT_GT(last.blue(), 200);
    EXPECT_LT(last.red(), 60);
}
