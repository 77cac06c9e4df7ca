// qor-cmd stills with a fake qor-cmd: the command line, the retry one frame earlier, the TIFF
// choice, the fill-up and the scratch folder gone on every way out.
#include "Services/Stills/QormarkToolStills.h"

#include "StillTestEnvironment.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;
namespace Q = QormarkToolStills;

namespace {

bool hasWorkFolder(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("zorv-qorcmd-"))
            return true;
    return false;
}

} // namespace

TEST(QormarkToolStills, FrameNumbers) {
    struct Case {
        double rate, seconds;
        std::int64_t frame;
    };
    for (const auto& c :
         {Case{0.5, 3.7, 3}, Case{1, 3.7, 3}, Case{24, 0.1, 2}, Case{25, 0, 0}, Case{24, -2, 0},
          Case{24, std::nan(""), 0}, Case{1e300, 1e300, std::numeric_limits<std::int64_t>::max()}})
        EXPECT_EQ(Q::frameNumber(c.rate, c.seconds), c.frame) << c.rate << " " << c.seconds;
}

TEST(QormarkToolStills, RendersEachStillAndRetriesOneFrameEarlier) {
    kbtest::StillTestEnvironment t;
    t.addFake("qor-cmd", "1 3"); // the second still renders only at the retry
    const auto env = t.env();
    const auto qorCmd = Q::toolPath(env).value();
    kbtest::TempDir dir;
    const auto stills = Q::generate(qorCmd, "/cards/Take_01.mxf", dir / "s", {0.1, 5.0}, 24);
    ASSERT_EQ(stills.size(), 2u);
    EXPECT_EQ(stills[1], dir / "s" / "Take_01-zorv-qorcmd-2.jpg");
    EXPECT_EQ(QImageReader(QString::fromStdString(stills[1].string())).size(), QSize(640, 360));
    const auto runs = t.runs("qor-cmd");
    ASSERT_EQ(runs.size(), 3u);
    const auto work = fs::path(runs[0][14]).parent_path();
    const std::vector<std::string> first{"process",
                                         "--render-platform",
                                         "cpu",
                                         "--input",
                                         "/cards/Take_01.mxf",
                                         "--start",
                                         "2",
                                         "--duration",
                                         "1",
                                         "--target-colorspace",
                                         "Rec.709/D65/BT.1886",
                                         "--output-width",
                                         "640",
                                         "--output",
                                         (work / "frame-0-%07d.tif").string(),
                                         "--logpath",
                                         "",
                                         "--verbose",
                                         "error"};
    EXPECT_EQ(runs[0], first);
    EXPECT_EQ(runs[1][6], "120");
    EXPECT_EQ(runs[2][6], "119");
    EXPECT_EQ(runs[2][14], (work / "frame-1-%07d.tif").string());
    EXPECT_EQ(work.parent_path(), dir / "s");
    EXPECT_EQ(work.filename().string().size(), std::string("zorv-qorcmd-").size() + 36);
    EXPECT_FALSE(fs::exists(work));
}

TEST(QormarkToolStills, FillsUpAndLeavesNoScratchFolder) {
    kbtest::StillTestEnvironment t;
    t.addFake("qor-cmd", "1");
    kbtest::TempDir dir;
    const auto qorCmd = Q::toolPath(t.env()).value();
    const auto stills = Q::generate(qorCmd, "/c/A.mxf", dir.path(), {0.1, 1, 2}, 24);
    ASSERT_EQ(stills.size(), 3u);
    EXPECT_EQ(kbtest::readFile(stills[2]), kbtest::readFile(stills[0]));
    EXPECT_EQ(t.runs("qor-cmd").size(), 5u); // 1, then 2 and 2 for the failing positions
    EXPECT_FALSE(hasWorkFolder(dir.path()));
    EXPECT_TRUE(Q::generate(qorCmd, "/c/A.mxf", dir / "empty", {}, 24).empty());
    EXPECT_FALSE(hasWorkFolder(dir / "empty"));
}

TEST(QormarkToolStills, UnreadableTiffFailsAndStillRemovesTheScratchFolder) {
    kbtest::StillTestEnvironment t;
    t.tools.add("qor-cmd",
                "prev=\nfor a in \"$@\"; do [ \"$prev\" = --output ] && out=\"$a\"; prev=\"$a\"; done\n"
                "echo garbage > \"$(echo \"$out\" | sed 's/%07d/0000001/')\"\n");
    kbtest::TempDir dir;
    EXPECT_ANY_THROW(Q::generate(Q::toolPath(t.env()).value(), "/c/A.mxf", dir.path(), {1}, 24));
    EXPECT_FALSE(hasWorkFolder(dir.path()));
}

TEST(QormarkToolStills, TiffChoice) {
    kbtest::TempDir work;
    kbtest::writeFile(work / "frame-10-0000100.tif", "");
    EXPECT_EQ(Q::firstRenderedTIFF(work.path(), 1), std::nullopt);
    kbtest::writeFile(work / "frame-1-0000002.TIFF", "");
    kbtest::writeFile(work / "frame-1-0000001.tif", "");
    kbtest::writeFile(work / "FRAME-1-0000000.tif", "");
    kbtest::writeFile(work / "frame-1-0000000.png", "");
    EXPECT_EQ(Q::firstRenderedTIFF(work.path(), 1), work / "frame-1-0000001.tif");
}

TEST(QormarkToolStills, SearchOrderWithoutTheWorkingFolder) {
    kbtest::TempDir res;
    const auto bundled = res / "QormarkTool" / "bin" / "qor-cmd";
    kbtest::writeFile(bundled, "#!/bin/sh\n"); // present but not executable: skipped
    StillEnvironment env;
    env.resourcesFolder = res.path();
    env.qorCmdSearch = [bundled]() -> std::optional<fs::path> { return bundled; };
    const auto list = Q::candidates(env);
    ASSERT_EQ(list.size(), 6u); // the tool search's answer equals the bundled path: listed once
    EXPECT_EQ(list[0], (res.path() / "../../libexec/kestrelbay/qor-cmd").lexically_normal());
    EXPECT_EQ(list[1], bundled);
    EXPECT_EQ(list[2], "/Applications/Qormark CMD/qor-cmd");
    for (const auto& c : list)
        EXPECT_FALSE(c.string().starts_with(fs::current_path().string()) && c != bundled) << c;
    EXPECT_EQ(Q::toolPath(env), std::nullopt);
    fs::permissions(bundled, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(Q::toolPath(env), bundled.string());
}
