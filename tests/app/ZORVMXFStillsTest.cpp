// The camera maker's MXF stills with fake ffprobe, ffmpeg and qor-cmd: both ffmpeg attempts, the
// qor-cmd fallback and the missing tools.
#include "Services/Stills/ZORVMXFStills.h"

#include "StillTestEnvironment.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

// The last parameter switches the colour filter on; without it the list has 14 arguments, with the
// time written to three decimals.
TEST(ZORVMXFStills, AttemptArguments) {
    const std::vector<std::string> plain{
        "-v",    "error",     "-ss", "2.500", "-i", "/c/A.mxf", "-map",
        "0:v:0", "-frames:v", "1",   "-q:v",  "2",  "-y",       "/s/A-zorv-mxf-1.jpg"};
    EXPECT_EQ(ZORVMXFStills::arguments("/c/A.mxf", 2.5, "/s/A-zorv-mxf-1.jpg", false), plain);
    auto filtered = plain;
    // Index 10 is the place of -q:v, so the filter and its value go between the frame count and
    // the quality, which makes 16 arguments.
    filtered.insert(filtered.begin() + 10,
                    {"-vf", "setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709,"
                            "scale=640:-2:flags=lanczos,format=yuv420p"});
    EXPECT_EQ(ZORVMXFStills::arguments("/c/A.mxf", 2.5, "/s/A-zorv-mxf-1.jpg", true), filtered);
}

TEST(ZORVMXFStills, SecondAttemptWithTheColourFilterAndTheRewrite) {
    kbtest::StillTestEnvironment t;
    t.addFake("ffprobe", "none", 0, R"({"format":{"duration":"10"}})");
    t.addFake("ffmpeg", "2"); // the first attempt exits 0 without a file
    kbtest::TempDir dir;
    // The extension is in capitals here, and the still keeps the clip's stem with its case.
    const auto clip = kbtest::writeFile(dir / "c" / "Take_01.MXF", "mxf");
    const auto stills = ZORVMXFStills::generate(t.env(), clip, dir.path(), 1, 0);
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_EQ(stills[0], dir / "Take_01-zorv-mxf-1.jpg");
    EXPECT_EQ(QImageReader(QString::fromStdString(stills[0].string())).size(), QSize(640, 360));
    const auto runs = t.runs("ffmpeg");
    ASSERT_EQ(runs.size(), 2u);
    // The recorded runs leave out the program's name: 14 arguments are the plain attempt, 16 the
    // one with the filter, and index 3 is the time after -ss.
    EXPECT_EQ(runs[0].size(), 14u);
    EXPECT_EQ(runs[1].size(), 16u);
    EXPECT_EQ(runs[1][3], "1.000");
}

TEST(ZORVMXFStills, QorCmdWhenFFmpegMakesNothing) {
    kbtest::StillTestEnvironment t;
    // The clip is shorter than the 0.1 s of the first try, and the answer has a duration but no
    // frame rate.
    t.addFake("ffprobe", "none", 0, R"({"format":{"duration":"0.04"}})");
    t.addFake("ffmpeg", "none");
    t.addFake("qor-cmd");
    kbtest::TempDir dir;
    const auto stills =
        ZORVMXFStills::generate(t.env(), kbtest::writeFile(dir / "c" / "A.mxf", "mxf"), dir.path(), 0, 0);
    // The fallback gives a single still, and its file name tells which tool made it.
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_EQ(stills[0].filename(), "A-zorv-qorcmd-1.jpg");
    EXPECT_EQ(t.runs("ffmpeg").size(), 4u); // two attempts at 0.1 s, two at 0 s
    const auto runs = t.runs("qor-cmd");
    ASSERT_EQ(runs.size(), 1u);
    // 0.1 s times 24 is 2.4, which gives frame 2 whether it is rounded or cut.
    EXPECT_EQ(runs[0][6], "2"); // 24 frames per second when ffprobe gave none, at 0.1 s
}

// The order matters: the fake ffmpeg is added only after the first call, which must give up
// although qor-cmd is there. The second call has the tools but a .mov clip, and must stop before
// it runs ffmpeg. Neither may create the output folder.
TEST(ZORVMXFStills, NothingWithoutToolsOrForOtherExtensions) {
    kbtest::StillTestEnvironment t;
    t.addFake("ffprobe", "none", 0, "{}");
    t.addFake("qor-cmd");
    kbtest::TempDir dir;
    EXPECT_TRUE(ZORVMXFStills::generate(t.env(), "/c/A.mxf", dir / "s", 3, 0).empty()); // no ffmpeg
    EXPECT_TRUE(t.runs("qor-cmd").empty());
    t.addFake("ffmpeg");
    EXPECT_TRUE(ZORVMXFStills::generate(t.env(), "/c/A.mov", dir / "s", 3, 0).empty());
    EXPECT_TRUE(t.runs("ffmpeg").empty());
    EXPECT_FALSE(fs::exists(dir / "s"));
}
