// Image sequences: the sequence key, the members and their order, the even choice, and DPX stills
// through the real ffmpeg.
#include "Services/Stills/ImageSequenceStills.h"

#include "Fixtures.h"
#include "StillTestEnvironment.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;
namespace S = ImageSequenceStills;

TEST(ImageSequenceStills, SequenceKeys) {
    EXPECT_EQ(S::sequencePattern("/Volumes/A/Reel1/Shot_0101_left.dpx"),
              "/Volumes/A/Reel1|shot_|4|_left|dpx");
    EXPECT_EQ(S::sequencePattern("/Volumes/A/Reel1/Shot_0102_LEFT.DPX"),
              "/Volumes/A/Reel1|shot_|4|_left|dpx");
    EXPECT_EQ(S::sequencePattern("/Volumes/A/Reel1/Shot_102_left.dpx"), "/Volumes/A/Reel1|shot_|3|_left|dpx");
    EXPECT_EQ(S::sequencePattern("/Volumes/A/Reel1/Shot_0101_v2.dpx"), "/Volumes/A/Reel1|shot_0101_v|1||dpx");
    EXPECT_EQ(S::sequencePattern("/a/plate.exr"), std::nullopt);
}

TEST(ImageSequenceStills, Selection) {
    struct Case {
        int m, n;
        std::vector<int> indices;
    };
    for (const auto& c : {Case{100, 6, {0, 20, 40, 59, 79, 99}}, Case{10, 6, {0, 2, 4, 5, 7, 9}},
                          Case{3, 5, {0, 1, 1, 2, 2}}, Case{2, 6, {0, 0, 0, 1, 1, 1}}, Case{7, 3, {0, 3, 6}},
                          Case{5, 1, {0}}, Case{1, 4, {0}}, Case{0, 4, {}}}) {
        std::vector<fs::path> members;
        for (int i = 0; i < c.m; ++i)
            members.push_back(std::to_string(i));
        std::vector<int> chosen;
        for (const auto& p : S::selectedMembers(members, c.n))
            chosen.push_back(std::stoi(p.string()));
        EXPECT_EQ(chosen, c.indices) << c.m << " " << c.n;
    }
}

TEST(ImageSequenceStills, MembersInNumericOrder) {
    kbtest::TempDir dir;
    for (const char* name : {"Shot_1000.dpx", "Shot_0999.dpx", "shot_0998.DPX", "Shot_999.dpx",
                             "Shot_0997.exr", "Other_0001.dpx"})
        kbtest::writeFile(dir / name, "");
    std::vector<std::string> names;
    for (const auto& p : S::members(dir / "Shot_0999.dpx"))
        names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"shot_0998.DPX", "Shot_0999.dpx", "Shot_1000.dpx"}));
    EXPECT_EQ(S::members(dir / "plate.dpx"), std::vector<fs::path>{dir / "plate.dpx"});
}

TEST(ImageSequenceStills, DpxSequenceThroughFFmpeg) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    kbtest::TempDir dir;
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                  "testsrc2=size=1280x720:rate=24", "-frames:v", "10",
                                  (dir / "Shot_%04d.dpx").string()}),
              0);
    kbtest::StillTestEnvironment t({"ffmpeg"});
    const auto stills = S::generate(t.env(), dir / "Shot_0003.dpx", dir / "stills", 3);
    ASSERT_EQ(stills.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(stills[size_t(n - 1)].filename(), "Shot_0003-sequence-" + std::to_string(n) + ".jpg");
        EXPECT_EQ(QImageReader(QString::fromStdString(stills[size_t(n - 1)].string())).size(),
                  QSize(640, 360));
    }
}

TEST(ImageSequenceStills, SingleImageFillsUpAndUnreadableGivesNothing) {
    kbtest::TempDir dir;
    QImage png(800, 400, QImage::Format_RGB888);
    png.fill(Qt::blue);
    // Qt reads the picture although its name says DNG; it is the only member of its sequence.
    ASSERT_TRUE(png.save(QString::fromStdString((dir / "still_1.dng").string()), "PNG"));
    kbtest::StillTestEnvironment none;
    const auto stills = S::generate(none.env(), dir / "still_1.dng", dir / "s", 3);
    ASSERT_EQ(stills.size(), 3u);
    EXPECT_EQ(QImageReader(QString::fromStdString(stills[0].string())).size(), QSize(640, 320));
    EXPECT_EQ(kbtest::readFile(stills[2]), kbtest::readFile(stills[0]));

    kbtest::writeFile(dir / "bad_1.exr", "not an image");
    EXPECT_TRUE(S::generate(none.env(), dir / "bad_1.exr", dir / "t", 3).empty());
    EXPECT_TRUE(fs::is_empty(dir / "t"));
}
