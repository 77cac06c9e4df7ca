// Kit stills: frame numbers from the kit's metadata, request options, file names and a failure
// in the middle of the frames.
#include "Services/Stills/KitStills.h"

#include "GenericRawKit/MockRawLibrary.h"
#include "TempDir.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Drives KitStills with a mock RAW library in place of a vendor SDK, so the metadata alone decides
// which frames are asked for. The mock records the options of each request, then throws or answers
// a solid red 1600x900 JPEG made in memory by this helper. The tests check the chosen frame
// numbers, then the recorded requests together with the names and sizes of the files written to a
// temporary folder.
std::vector<std::uint8_t> encoded(int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

// A kit that answers a picture per frame and fails at one frame.
class FrameKit : public MockRawLibrary {
public:
    std::optional<std::int64_t> failAt;
    // Mutable because generatePreview is const in the interface yet has to log its calls; a
    // failing request is logged too.
    mutable std::vector<RawPreviewOptions> requests;

    explicit FrameKit(kit::RawClipMetadata metadata)
        : MockRawLibrary("r3dkit", "R3D", {"r3d"}, {}, RawLibraryAvailability::available,
                         std::move(metadata)) {}

    RawPreviewImage generatePreview(const fs::path&, const RawPreviewOptions& options) const override {
        requests.push_back(options);
        // Both sides are optional, so while failAt is unset a request that names a frame never
        // matches it.
        if (options.targetFrame == failAt)
            throw RawKitError(RawKitError::Kind::toolFailed, "decode failed");
        RawPreviewImage image;
        image.imageData = encoded(1600, 900, "JPEG");
        image.sourceLibrary = "R3D SDK";
        return image;
    }
};

} // namespace

TEST(KitStills, FrameNumbers) {
    struct Case {
        std::optional<double> recording, playback, timecode, duration;
        std::int64_t count;
        double offset;
        std::vector<std::int64_t> frames;
    };
    // The recording rate comes before playback, and playback before timecode. In the first case 10
    // s at 24 fps ends at frame 240, with 121 halfway from 2. Offset 2 at 30 fps trims both ends:
    // 2 x 30 = 60 and 8 x 30 = 240. Without a rate or a duration, with a recording rate of 0, or
    // for one still, the answer is frame 0.
    for (const auto& c :
         {Case{24, 25, 30, 10, 3, 0, {2, 121, 240}}, Case{std::nullopt, 25, 30, 10, 2, 0, {3, 250}},
          Case{std::nullopt, std::nullopt, 30, 10, 3, 2, {60, 150, 240}},
          Case{24, std::nullopt, std::nullopt, std::nullopt, 3, 0, {0}},
          Case{std::nullopt, std::nullopt, std::nullopt, 10, 3, 0, {0}}, Case{0, 25, 30, 10, 3, 0, {0}},
          Case{24, 25, 30, 10, 1, 0, {0}}}) {
        kit::RawClipMetadata m;
        m.recordingFPS = c.recording;
        m.playbackFPS = c.playback;
        m.timecodeFPS = c.timecode;
        m.duration = c.duration;
        const FrameKit kit(m);
        EXPECT_EQ(KitStills::frameIndices(kit, "/c/a.r3d", c.count, c.offset), c.frames);
    }
}

TEST(KitStills, PerFrameStillsAndAFailureInTheMiddle) {
    kit::RawClipMetadata m;
    m.recordingFPS = 24;
    m.duration = 10;
    FrameKit kit(m);
    kbtest::TempDir dir;
    // Nine stills are asked for and six come back, the upper limit.
    const auto stills = KitStills::generatePerFrame(kit, "/c/A001.R3D", dir / "s", 9, 0);
    ASSERT_EQ(stills.size(), 6u);
    EXPECT_EQ(stills[0], dir / "s" / "A001-R3D SDK-1.jpg");
    EXPECT_EQ(QImageReader(QString::fromStdString(stills[0].string())).size(), QSize(640, 360));
    EXPECT_EQ(kit.requests[0], KitStills::perFrameOptions(2));
    EXPECT_EQ(kit.requests[0].maxWidth, 640);
    EXPECT_FALSE(kit.requests[0].targetTime);

    // Frame 121 is the second of three at 24 fps over 10 s, so one still is already written when
    // the kit throws.
    kit.failAt = 121;
    kbtest::TempDir other;
    EXPECT_THROW(KitStills::generatePerFrame(kit, "/c/A001.R3D", other.path(), 3, 0), RawKitError);
    EXPECT_TRUE(fs::exists(other / "A001-R3D SDK-1.jpg")); // earlier stills stay
}

TEST(KitStills, SingleStillNamesAndOptions) {
    EXPECT_EQ(KitStills::singleOptions(2.5).targetTime, 2.5);
    // Time 0 leaves the target time unset instead of asking for second 0.
    EXPECT_FALSE(KitStills::singleOptions(0).targetTime);
    EXPECT_FALSE(KitStills::singleOptions(2.5).targetFrame);
    kbtest::TempDir dir;
    RawPreviewImage png;
    png.imageData = encoded(1280, 720, "PNG");
    png.imageFormat = RawPreviewImageFormat::png;
    png.sourceLibrary = "canon/raw";
    const auto written = KitStills::writeRawPreview(png, "/c/B002.CRM", dir.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename(), "B002-canon_raw.png"); // stays one file name in the folder
    EXPECT_EQ(QImageReader(QString::fromStdString(written[0].string())).format(), "png");
}
