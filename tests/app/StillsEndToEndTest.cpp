// Stills for a generated card folder through the real generator, the real ffmpeg and the frame
// grab: movies, an MXF, a stand-in R3D clip through the built r3d-bridge, a WAV poster, a DPX
// sequence and a text file that gets nothing.
#include "GenericRawKit/R3DBridgeClient.h"
#include "Services/Stills/ThumbnailGenerator.h"

#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "ScopedEnvironment.h"
#include "StandinClipWriter.h"
#include "StillTestEnvironment.h"

#include <QGuiApplication>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

} // namespace

TEST(StillsEndToEnd, GeneratedFolder) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg not installed";
    kbtest::TempDir card;
    const std::vector<std::string> h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    kbtest::makeClip(card / "A001C001.mov", h264, 2.0, "1280x720", 24, true);
    kbtest::makeClip(card / "A001C002.mp4", h264, 2.0, "640x480", 25, false);
    kbtest::makeClip(card / "A001C003.mxf", {"-c:v", "mpeg2video", "-f", "mxf"}, 2.0, "1920x1080", 25, false);
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                  "sine=frequency=440:duration=1", (card / "Sound_01.wav").string()}),
              0);
    fs::create_directories(card / "plates");
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                  "testsrc2=size=1920x1080:rate=24", "-frames:v", "12",
                                  (card / "plates" / "Plate_%04d.dpx").string()}),
              0);
    kbtest::writeFile(card / "notes.txt", "camera notes");
    r3dtest::StandinClip red;
    red.width = 4096;
    red.height = 2160;
    r3dtest::writeStandinClip(card / "B001_C004.R3D", red);
    const kbtest::EnvironmentVariable bridge(R3DBridgeClient::bridgeVariable, R3D_BRIDGE);
    const kbtest::EnvironmentVariable sdk(R3DBridgeClient::sdkVariable, KB_R3D_LIBRARY_DIR);

    kbtest::StillTestEnvironment tools({"ffmpeg", "ffprobe", "mediainfo"});
    const ThumbnailGenerator generator(std::make_shared<DefaultStillStrategies>(tools.env()));
    kbtest::TempDir cache;
    struct Case {
        fs::path clip;
        std::vector<std::string> names;
        QSize size;
    };
    const std::vector<Case> cases{
        {card / "A001C001.mov", {"A001C001-1.jpg", "A001C001-2.jpg", "A001C001-3.jpg"}, {640, 360}},
        {card / "A001C002.mp4", {"A001C002-1.jpg", "A001C002-2.jpg", "A001C002-3.jpg"}, {480, 360}},
        {card / "A001C003.mxf", {"A001C003-1.jpg", "A001C003-2.jpg", "A001C003-3.jpg"}, {640, 360}},
        // Decoded at an eighth of 4096 x 2160; a poster would be 640 x 360.
        {card / "B001_C004.R3D",
         {"B001_C004-r3dkit-1.jpg", "B001_C004-r3dkit-2.jpg", "B001_C004-r3dkit-3.jpg"},
         {512, 270}},
        {card / "Sound_01.wav", {"Sound_01-metadata.jpg"}, {640, 360}},
        {card / "plates" / "Plate_0005.dpx",
         {"Plate_0005-sequence-1.jpg", "Plate_0005-sequence-2.jpg", "Plate_0005-sequence-3.jpg"},
         {640, 360}},
        {card / "notes.txt", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.filename().string());
        const auto folder = cache / c.clip.stem().string();
        const auto stills = generator.generateThumbnails(c.clip, folder, 3, 0);
        std::vector<std::string> names;
        for (const auto& s : stills) {
            names.push_back(s.filename().string());
            EXPECT_EQ(s.parent_path(), folder);
            EXPECT_EQ(QImageReader(QString::fromStdString(s.string())).size(), c.size);
        }
        EXPECT_EQ(names, c.names);
        if (c.names.empty()) {
            EXPECT_FALSE(fs::exists(folder));
        } else {
            // Nothing else is left in the folder: no temporary files, no scratch folders.
            EXPECT_EQ(size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())),
                      names.size());
        }
    }
    EXPECT_EQ(generator.generateThumbnail(card / "A001C001.mov", cache / "single"),
              cache / "single" / "A001C001-1.jpg");
}

TEST(StillsEndToEnd, UndecodableMovieFallsThroughToTheFrameGrabsError) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    kbtest::TempDir dir;
    const auto clip = kbtest::writeFile(dir / "broken.mov", std::string(2048, '\x11'));
    kbtest::StillTestEnvironment tools({"ffmpeg", "ffprobe"});
    const ThumbnailGenerator generator(std::make_shared<DefaultStillStrategies>(tools.env()));
    EXPECT_THROW(generator.generateThumbnails(clip, dir / "s", 3, 0), std::exception);
    EXPECT_TRUE(fs::is_empty(dir / "s"));
}
