// The in-process frame grab on ffmpeg-made clips: which frame, which way up, what size, and
// clear errors for files without a picture.
#include "GenericRawKit/MediaFrameGrabber.h"

#include "Fixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Colour of the pixel: 'r', 'g', 'b' for a clearly dominant channel, '?' otherwise.
char colourAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    if (c.red() > 160 && c.green() < 90 && c.blue() < 90)
        return 'r';
    if (c.green() > 90 && c.red() < 90 && c.blue() < 90)
        return 'g';
    if (c.blue() > 160 && c.red() < 90 && c.green() < 90)
        return 'b';
    return '?';
}

void ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(kbtest::runProgram(argv), 0);
}

class MediaFrameGrabberTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kbtest::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    kbtest::TempDir dir;
};

} // namespace

TEST_F(MediaFrameGrabberTest, TakesTheFirstFrameAtOrAfterTheTimeDecodingOnFromTheKeyFrame) {
    // 0.4 s of red, then 0.4 s of blue at 25 fps, with one key frame: frame 10 (0.40 s) is blue.
    const auto clip = dir / "redblue.mov";
    ffmpeg({"-f", "lavfi", "-i",
            "color=c=red:s=64x36:r=25:d=0.4[a];color=c=blue:s=64x36:r=25:d=0.4[b];[a][b]concat=n=2:v=1:a=0",
            "-c:v", "libx264", "-g", "100", "-pix_fmt", "yuv420p", clip.string()});
    const struct {
        double seconds;
        char colour;
    } cases[] = {{0.0, 'r'}, {0.2, 'r'}, {0.36, 'r'}, {0.39, 'b'}, {0.4, 'b'}, {0.7, 'b'}, {-3.0, 'r'}};
    for (const auto& c : cases) {
        const QImage image = MediaFrameGrabber::grabFrame(clip, c.seconds, 0, 0);
        ASSERT_EQ(image.size(), QSize(64, 36)) << c.seconds;
        EXPECT_EQ(colourAt(image, 32, 18), c.colour) << c.seconds;
    }
    EXPECT_THROW(MediaFrameGrabber::grabFrame(clip, 5.0, 0, 0), FrameGrabError);
    // At the full duration and past it, a still grab may take the last frame instead.
    for (double seconds : {0.8, 5.0})
        EXPECT_EQ(
            colourAt(MediaFrameGrabber::grabFrame(clip, seconds, 0, 0, MediaFrameGrabber::PastEnd::lastFrame),
                     32, 18),
            'b')
            << seconds;
    EXPECT_NEAR(MediaFrameGrabber::durationSeconds(clip), 0.8, 0.05);
}

TEST_F(MediaFrameGrabberTest, TurnsThePictureUprightByTheDisplayMatrixAndFitsIt) {
    // Stored: left half red, right half blue. The muxer's "rotate=90" writes a display matrix that
    // turns the picture a quarter counter-clockwise (as ffprobe's rotation=90 and ffmpeg's own
    // auto-rotation show it), so blue ends up on top.
    const auto stored = dir / "stored.mov";
    const auto clip = dir / "rotated.mov";
    ffmpeg({"-f", "lavfi", "-i",
            "color=c=red:s=32x36:r=25:d=0.5[l];color=c=blue:s=32x36:r=25:d=0.5[r];[l][r]hstack", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", stored.string()});
    ffmpeg({"-i", stored.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", clip.string()});
    const QImage upright = MediaFrameGrabber::grabFrame(clip, 0.2, 640, 360);
    ASSERT_EQ(upright.size(), QSize(36, 64));
    EXPECT_EQ(colourAt(upright, 18, 8), 'b');
    EXPECT_EQ(colourAt(upright, 18, 56), 'r');

    // The fit applies to the upright picture.
    const QImage fitted = MediaFrameGrabber::grabFrame(clip, 0.2, 100, 32);
    EXPECT_EQ(fitted.size(), QSize(18, 32));
    EXPECT_EQ(MediaFrameGrabber::grabFrame(stored, 0.2, 640, 360).size(), QSize(64, 36));
}

TEST_F(MediaFrameGrabberTest, FitsIntoTheBoxWithoutEnlarging) {
    const struct {
        int w, h, maxW, maxH;
        QSize expected;
    } cases[] = {
        {320, 240, 640, 360, {320, 240}}, {320, 240, 100, 100, {100, 75}}, {4000, 2000, 640, 360, {640, 320}},
        {320, 240, 0, 120, {160, 120}},   {320, 240, 0, 0, {320, 240}},    {1000, 1, 10, 10, {10, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaFrameGrabber::fittedSize(c.w, c.h, c.maxW, c.maxH), c.expected) << c.w << "x" << c.h;

    const auto clip =
        kbtest::makeClip(dir / "c.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 0.5, "320x240");
    EXPECT_EQ(MediaFrameGrabber::grabFrame(clip, 0.2, 100, 100).size(), QSize(100, 75));
}

TEST_F(MediaFrameGrabberTest, FilesWithoutAPictureFailClearly) {
    const auto text = kbtest::writeFile(dir / "notes.mov", "not a movie at all\n");
    const auto empty = kbtest::writeFile(dir / "empty.mov", "");
    const auto audio = dir / "audio.mov";
    ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "aac", audio.string()});
    for (const fs::path& file : {text, empty, audio, dir / "missing.mov"}) {
        try {
            MediaFrameGrabber::grabFrame(file, 0.2, 64, 64);
            ADD_FAILURE() << file << " gave a picture";
        } catch (const FrameGrabError& e) {
            EXPECT_NE(std::string(e.what()).find(file.filename().string()), std::string::npos) << e.what();
        }
    }
}
