// In-process frame grab stills (rotation is the frame grab's own test): names, sizes, the last
// still at the very end, broken files, and the in-memory JPEG encoder.
#include "Services/Stills/MediaFrameworkStills.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

QSize imageSize(const fs::path& file) {
    return QImageReader(QString::fromStdString(file.string())).size();
}

} // namespace

TEST(MediaFrameworkStills, ThreeStillsUpToTheLastFrame) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    kbtest::TempDir dir;
    const auto clip = kbtest::makeClip(dir / "A001.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 2.0,
                                       "1280x720", 24, true);
    // Offset 0 puts the last still at the full duration, past the last frame's start.
    const auto stills = MediaFrameworkStills::generate(clip, dir / "stills" / "deep", 3, 0);
    ASSERT_EQ(stills.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(stills[size_t(n - 1)], dir / "stills" / "deep" / ("A001-" + std::to_string(n) + ".jpg"));
        EXPECT_EQ(imageSize(stills[size_t(n - 1)]), QSize(640, 360));
    }
    // testsrc2 moves, so the last frame differs from the first.
    EXPECT_NE(kbtest::readFile(stills[0]), kbtest::readFile(stills[2]));
    EXPECT_EQ(MediaFrameworkStills::generate(clip, dir / "one", 0, 0).size(), 1u);
    EXPECT_EQ(MediaFrameworkStills::generate(clip, dir / "many", 10, 0).size(), 6u);
}

TEST(MediaFrameworkStills, BrokenFilesFailWithoutStills) {
    kbtest::TempDir dir;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"empty.mov", ""}, {"garbage.mp4", std::string(4096, '\x5a')}}) {
        SCOPED_TRACE(name);
        const auto clip = kbtest::writeFile(dir / name, bytes);
        EXPECT_ANY_THROW(MediaFrameworkStills::generate(clip, dir / "s", 3, 0));
        EXPECT_TRUE(fs::is_empty(dir / "s")); // the folder exists, no still and no half-written file
    }
}

TEST(MediaFrameworkStills, JpegDataFitsWithoutEnlarging) {
    struct Case {
        int w, h;
        QSize out;
    };
    for (const auto& c : {Case{1280, 720, {640, 360}}, Case{320, 180, {320, 180}}, Case{1000, 1, {640, 1}},
                          Case{100, 1000, {36, 360}}}) {
        QImage image(c.w, c.h, QImage::Format_RGB888);
        image.fill(Qt::green);
        const auto jpeg = MediaFrameworkStills::jpegData(image, 640, 360, 0.86);
        ASSERT_TRUE(jpeg);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(jpeg->data(), int(jpeg->size()), "JPEG"));
        EXPECT_EQ(decoded.size(), c.out) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(MediaFrameworkStills::jpegData(QImage(), 640, 360, 0.86));
}
