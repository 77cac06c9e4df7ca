// The still view: which colour treatment a still gets, the frame it is drawn in, and what makes it
// load again.
#include "ClipViewFixtures.h"

#include "Views/ClipStillImage.h"
#include "Views/ClipThumbnailView.h"

#include <QPainter>
#include <QSignalSpy>

using namespace kb;
using kbtest::ClipSession;

namespace {

// Checks how a still is loaded, coloured and framed. Loading is asynchronous: setSource() hands
// over path, LUT and colour, and imageLoaded reports the end, so most tests go through loaded(),
// which waits and returns the image. Colour treatment is judged from a sampled pixel. Framing is
// tested apart from loading, through StillFrame::of(), fittedFrame() and paintStill(), which need
// no file.
ClipColorInfo signal(VideoSignalType type) {
    ClipColorInfo info;
    info.signalType = type;
    return info;
}

// Loads the still into a shown view and answers its image (null when it could not be read).
QImage loaded(ClipStillImage& view, const std::string& path, const std::optional<std::string>& lut,
              const ClipColorInfo& colour) {
    // The spy is connected before the source is set, so that the signal cannot be missed.
    QSignalSpy done(&view, &ClipStillImage::imageLoaded);
    view.setSource(QString::fromStdString(path), lut, colour);
    if (!view.isVisible())
        view.show();
    // The signal is expected after a failed load too; the missing-still test relies on that and
    // then finds a null image.
    EXPECT_TRUE(done.wait(5000));
    return view.image();
}

} // namespace

TEST(ClipStillImage, ALUTThatParsesWinsOtherwiseLogAndRawGetTheDisplayTransform) {
    ClipSession s;
    const QColor grey(100, 100, 100);
    // Mid-grey 100 keeps the outcomes apart: untouched it stays 100, inverted it becomes 255 - 100
    // = 155.
    const auto still = s.still("still.jpg", grey);
    const auto invert = s.cube("invert.CUBE");
    const auto threeDL = kbtest::writeFile(s.dir / "look.3dl", "3DMESH\n").string();
    // A cube of size 2 needs 2 x 2 x 2 = 8 entries; with two it does not parse.
    const auto broken = kbtest::writeFile(s.dir / "broken.cube", "LUT_3D_SIZE 2\n0 0 0\n1 1 1\n").string();
    enum Look { plain, inverted, transformed };
    struct Case {
        const char* name;
        std::optional<std::string> lut;
        VideoSignalType signal;
        Look look;
    };
    // A LUT that cannot be used counts as none: the signal type then decides, so the same broken
    // file gives a transformed log still and a plain Rec.709 one.
    const Case cases[] = {
        {"capitals .CUBE on Rec.709", invert, VideoSignalType::rec709, inverted},
        {"log without LUT", std::nullopt, VideoSignalType::log, transformed},
        {"raw without LUT", std::nullopt, VideoSignalType::raw, transformed},
        {"Rec.709 without LUT", std::nullopt, VideoSignalType::rec709, plain},
        {"HDR without LUT", std::nullopt, VideoSignalType::hdr, plain},
        {"unknown without LUT", std::nullopt, VideoSignalType::unknown, plain},
        {".3dl on log", threeDL, VideoSignalType::log, transformed},
        {"too few entries on log", broken, VideoSignalType::log, transformed},
        {"too few entries on Rec.709", broken, VideoSignalType::rec709, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipStillImage view;
        const QImage image = loaded(view, still, c.lut, signal(c.signal));
        ASSERT_FALSE(image.isNull());
        // The checks on this value allow a difference of 3, as JPEG does not keep colours exactly.
        const int red = qRed(image.pixel(5, 5));
        switch (c.look) {
        case plain:
            EXPECT_NEAR(red, 100, 3);
            break;
        case inverted:
            EXPECT_NEAR(red, 155, 3);
            break;
        case transformed:
            // Only a clear change is required, so the transform's exact curve is not fixed here.
            EXPECT_GT(std::abs(red - 100), 5);
            break;
        }
    }
}

TEST(ClipStillImage, AMissingStillLeavesTheBackgroundAlone) {
    ClipSession s;
    ClipStillImage view;
    EXPECT_TRUE(loaded(view, (s.dir / "gone.jpg").string(), std::nullopt, {}).isNull());
    // The length is given explicitly: four escaped bytes and twelve characters make 16.
    const auto corrupt =
        kbtest::writeFile(s.dir / "half.jpg", std::string("\xff\xd8\xff\xe0 half a jpeg", 16));
    EXPECT_TRUE(loaded(view, corrupt.string(), std::nullopt, {}).isNull());
}

TEST(ClipStillImage, FrameFollowsTheClipsDisplayAspect) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> width, height;
        std::optional<double> desqueeze;
        double aspect, stretch;
    };
    // The aspect is width / height times the factor: 1920 / 1080 x 2 = 32:9. Without both sizes it
    // falls back to 16:9 unmultiplied, though the factor of 2 is kept for drawing. A factor of 500
    // is out of range and counts as 1.
    for (const Case& c :
         {Case{"no size", std::nullopt, std::nullopt, std::nullopt, 16.0 / 9, 1},
          Case{"no height", 1920, std::nullopt, 2.0, 16.0 / 9, 2},
          Case{"anamorphic", 1920, 1080, 2.0, 32.0 / 9, 2}, Case{"4:3", 1440, 1080, std::nullopt, 4.0 / 3, 1},
          Case{"damaged factor", 1920, 1080, 500.0, 16.0 / 9, 1}}) {
        SCOPED_TRACE(c.name);
        ClipMetadata clip;
        clip.width = c.width;
        clip.height = c.height;
        clip.desqueezeFactor = c.desqueeze;
        const StillFrame frame = StillFrame::of(clip);
        EXPECT_NEAR(frame.aspectRatio, c.aspect, 1e-9);
        EXPECT_DOUBLE_EQ(frame.desqueezeFactor, c.stretch);
    }

    ClipStillImage view;
    view.setFrame({32.0 / 9, 2});
    // 320 / (32 / 9) = 90. Centred in a square of 320, that leaves (320 - 90) / 2 = 115 above the
    // frame.
    EXPECT_EQ(view.heightForWidth(320), 90);
    EXPECT_EQ(ClipStillImage::fittedFrame(QRectF(0, 0, 320, 320), 32.0 / 9), QRectF(0, 115, 320, 90));
}

TEST(ClipStillImage, AnAnamorphicStillFillsItsWideFrame) {
    // A 16:9 picture of a 2x desqueezed clip is drawn twice as wide and fills the 32:9 frame.
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QImage canvas(320, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Blue is neither the picture's colour nor the canvas's, so a gap inside the frame cannot pass
    // for red.
    ClipStillImage::paintStill(painter, QRectF(0, 0, 320, 200), picture, {32.0 / 9, 2}, 0, Qt::blue);
    painter.end();
    // The frame starts at y = 55. The samples at x = 2 and 317 would miss an unstretched picture,
    // which would cover only x = 80 to 240.
    const int top = (200 - 90) / 2;
    EXPECT_EQ(canvas.pixelColor(2, top + 45), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(317, top + 45), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(160, top - 5), QColor(Qt::white)); // outside the frame
}

TEST(ClipStillImage, LoadKeyChangesReloadAndFrameChangesDoNot) {
    ClipSession s;
    const auto still = s.still("still.jpg", Qt::gray);
    ClipStillImage view;
    ClipColorInfo colour = signal(VideoSignalType::rec709);
    loaded(view, still, std::nullopt, colour);
    EXPECT_EQ(view.loadCount(), 1);

    view.setFrame({32.0 / 9, 2});
    // The same path, LUT and colour as before: the source is set again, but nothing is loaded.
    view.setSource(QString::fromStdString(still), std::nullopt, colour);
    EXPECT_EQ(view.loadCount(), 1);
    // The new frame takes effect even though the still was not reloaded.
    EXPECT_DOUBLE_EQ(view.shownDesqueezeFactor(), 2);

    struct Change {
        const char* name;
        std::optional<std::string> lut;
        ClipColorInfo colour;
    };
    ClipColorInfo conversion = colour;
    conversion.appliedConversion = "LUT: Day";
    ClipColorInfo renamed = colour;
    renamed.signalType = VideoSignalType::log;
    for (const Change& c :
         {Change{"LUT path", s.cube("a.cube"), colour}, Change{"colour name", std::nullopt, renamed},
          Change{"applied conversion", std::nullopt, conversion}}) {
        SCOPED_TRACE(c.name);
        // A fresh view for each change starts its count at zero, so 2 means one first load and one
        // reload.
        ClipStillImage fresh;
        loaded(fresh, still, std::nullopt, colour);
        loaded(fresh, still, c.lut, c.colour);
        EXPECT_EQ(fresh.loadCount(), 2);
    }
}

TEST(ClipThumbnailView, ShowsAPlaceholderUntilTheClipHasAStill) {
    ClipSession s;
    ClipThumbnailView view;
    view.resize(72, 40);
    view.show();
    ClipMetadata clip = kbtest::clipAt("/card/A.MOV");
    view.setClip(clip);
    // The still view does not exist until the clip has a thumbnail path, so callers have to expect
    // null.
    EXPECT_EQ(view.stillImage(), nullptr);
    clip.thumbnailPath = s.still("thumb.jpg", Qt::green, {1920, 1080});
    view.setClip(clip);
    ASSERT_NE(view.stillImage(), nullptr);
    QSignalSpy done(view.stillImage(), &ClipStillImage::imageLoaded);
    // The spy can only be attached once setClip() has created the still view, so an image that is
    // already there counts as well.
    ASSERT_TRUE(done.wait(5000) || !view.stillImage()->image().isNull());
    EXPECT_LE(view.stillImage()->image().width(), 72); // decoded at the thumbnail's size
}
