// The R3D SDK stand-in: start-up, clip files and the synthesised eighth-size decode.
#include "DecoderLibrary.h"
#include "R3DSDK.h"
#include "StandinClipWriter.h"
#include "TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class StandinSdk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(R3DSDK::InitializeSdk(KB_R3D_LIBRARY_DIR, 0), 0); }
    void TearDown() override { R3DSDK::FinalizeSdk(); }
    kbtest::TempDir dir;
};

TEST(StandinSdkStartUp, NeedsALoadableDecoderLibrary) {
    kbtest::TempDir dir;
    EXPECT_EQ(R3DSDK::InitializeSdk(dir.path().c_str(), 0), R3DSDK::ISLibraryNotFound);
    EXPECT_EQ(R3DSDK::InitializeSdk(nullptr, 0), R3DSDK::ISLibraryNotFound);
    kbtest::writeFile(dir / "REDR3D.so", "not a shared object");
    EXPECT_EQ(R3DSDK::InitializeSdk(dir.path().c_str(), 0), R3DSDK::ISLibraryNotLoaded);
    R3DSDK::FinalizeSdk();  // harmless after a failed start

    R3DSDK::Clip clip;
    EXPECT_EQ(clip.LoadFrom("/nonexistent"), R3DSDK::LSSdkNotInitialized);
}

TEST_F(StandinSdk, LoadsEveryClipFact) {
    r3dtest::StandinClip c;
    c.rmdPath = "";
    c.edgeTimecode.reset();
    c.clipSettings = "2 9 2 1600 3200.5 -1.5";
    c.metadata = {{"Camera", "RED"}, {"Odd\tkey", std::string("a\x01\xff", 3)}};
    auto path = r3dtest::writeStandinClip(dir / "a.R3D", c);

    R3DSDK::Clip clip;
    ASSERT_EQ(clip.LoadFrom(path.c_str()), 0);
    EXPECT_EQ(clip.Width(), 8192u);
    EXPECT_EQ(clip.Height(), 4320u);
    EXPECT_EQ(clip.VideoFrameCount(), 100u);
    EXPECT_FLOAT_EQ(clip.VideoAudioFramerate(), 23.976f);
    EXPECT_STREQ(clip.AbsoluteTimecode(0), "01:00:00:00");
    EXPECT_EQ(clip.EdgeTimecode(0), nullptr);
    ASSERT_NE(clip.GetRmdPath(), nullptr);
    EXPECT_STREQ(clip.GetRmdPath(), "");
    R3DSDK::ImageProcessingSettings s;
    ASSERT_TRUE(clip.GetClipImageProcessingSettings(s));
    EXPECT_EQ(s.ColorVersion, 2);
    EXPECT_EQ(s.GammaCurve, 9);
    EXPECT_EQ(s.ISO, 1600u);
    EXPECT_FLOAT_EQ(s.Kelvin, 3200.5f);
    EXPECT_FLOAT_EQ(s.Tint, -1.5f);
    ASSERT_EQ(clip.MetadataCount(), 2u);
    EXPECT_EQ(clip.MetadataItemKey(1), "Odd\tkey");
    EXPECT_EQ(clip.MetadataItemAsString(1), std::string("a\x01\xff", 3));
    EXPECT_EQ(clip.MetadataItemKey(7), "");
}

TEST_F(StandinSdk, RefusesFilesThatAreNotClips) {
    struct Case { const char* content; int status; } cases[] = {
        {"hello\n", R3DSDK::LSNotAnR3DFile},
        {"", R3DSDK::LSNotAnR3DFile},
        {"R3DSDK-STANDIN-CLIP 1\nwidth -5\n", R3DSDK::LSMalformedFile},
        {"R3DSDK-STANDIN-CLIP 1\nmeta no-tab\n", R3DSDK::LSMalformedFile},
        {"R3DSDK-STANDIN-CLIP 1\nmeta k\t\\x4\n", R3DSDK::LSMalformedFile},
        {"R3DSDK-STANDIN-CLIP 1\nclip-settings 1 2\n", R3DSDK::LSMalformedFile},
    };
    for (const auto& c : cases) {
        auto path = kbtest::writeFile(dir / "bad.R3D", c.content);
        R3DSDK::Clip clip;
        EXPECT_EQ(clip.LoadFrom(path.c_str()), c.status) << c.content;
    }
    R3DSDK::Clip clip;
    EXPECT_EQ(clip.LoadFrom((dir / "missing.R3D").c_str()), R3DSDK::LSFileNotFound);
}

TEST_F(StandinSdk, DecodesADeterministicEighthSizePicture) {
    r3dtest::StandinClip c;
    c.width = 20;
    c.height = 9;  // eighth size: 3 x 2
    c.frames = 4;
    c.failDecodeAt = {2};
    auto path = r3dtest::writeStandinClip(dir / "small.R3D", c);
    R3DSDK::Clip clip;
    ASSERT_EQ(clip.LoadFrom(path.c_str()), 0);

    std::vector<std::uint8_t> buffer(3 * 2 * 4);
    R3DSDK::VideoDecodeJob job;
    job.Mode = R3DSDK::DECODE_EIGHT_RES_GOOD;
    job.PixelType = R3DSDK::PixelType_8Bit_BGRA_Interleaved;
    job.OutputBuffer = buffer.data();
    job.OutputBufferSize = buffer.size();
    ASSERT_EQ(clip.DecodeVideoFrame(1, job), 0);
    std::uint8_t expected[4];
    R3DSDK::standinPixel(2, 1, 1, expected);
    EXPECT_EQ(0, std::memcmp(buffer.data() + (1 * 3 + 2) * 4, expected, 4));

    EXPECT_EQ(clip.DecodeVideoFrame(2, job), R3DSDK::DSDecodeFailed);
    EXPECT_EQ(clip.DecodeVideoFrame(4, job), R3DSDK::DSRequestOutOfRange);
    job.OutputBufferSize = buffer.size() - 1;
    EXPECT_EQ(clip.DecodeVideoFrame(0, job), R3DSDK::DSOutputBufferInvalid);
}

} // namespace
