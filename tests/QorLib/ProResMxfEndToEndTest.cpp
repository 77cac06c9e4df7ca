// ProRes in MXF written through the sink registry, then read by ffprobe and mediainfo and decoded by ffmpeg.
#include "Fixtures.h"
#include "HostMemBlock.h"
#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Output/ClipSinkFactory/ClipSinkFactory.h"
#include "Output/ProResWriter.h"
#include "TempDir.h"
#include "Y416Pictures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Output;

namespace {

// Frame count that the writing loop, ffprobe's decoded count and the reread source's frameCount
// must all agree on. Frame 3 is read back on its own later, so the count has to stay above 3.
constexpr int kFrames = 10;
constexpr std::size_t kChannels = 4;
// Samples per channel in one picture: 48000 / 25 = 1920, with no remainder. It must agree with the
// 25/1 timebase and the 48000 sample rate set in renderedClip, or sound and picture would no
// longer cover the same time.
constexpr std::size_t kSamplesPerFrame = 48000 / 25;

StaticMetadata renderedClip(std::uint32_t width, std::uint32_t height) {
    StaticMetadata m;
    // Has to come first: color, sensorDevice and texture are dereferenced further down and need
    // their sets in place.
    addEmptyCameraSets(m);
    m.application.pixelFormat = PixelFormat::AycbcrUShortInterleaved;
    m.projectRate.timebase = "25/1";
    m.clipInfo.clipCreationTime = "2026-12-16T21:30:00.000Z";
    // Sizes are given height first. For the plain case this is {72, 128}, and both rectangles
    // start at 0, 0 and cover the whole picture.
    m.imageSize.storedSize = {height, width};
    m.imageSize.sampledRect = {height, 0, 0, width};
    m.imageSize.displayRect = {"16/9", height, 0, 0, width};
    m.color->sceneColorEncoding = {Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::BT1886};
    m.sensorDevice->sensorName = "SENVA III";
    m.texture->textureGen1.emplace();
    // 24 bits a sample is what makes the blocks of soundOf three bytes per sample.
    m.audio = Recording::Audio{24, kChannels, "AES3", std::nullopt, 48000};
    return m;
}

// The bytes depend on frame and channel alone, so the test can rebuild them for comparison after
// rereading. The channel sets the step and the frame the start: frame 3, channel 2 gives 3, 6, 9
// and so on, and byte 42 wraps to (42 * 3 + 3) & 0x7F = 1. A block is 1920 * 3 = 5760 bytes.
std::vector<std::uint8_t> soundOf(int frame, std::size_t channel) {
    std::vector<std::uint8_t> bytes(kSamplesPerFrame * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * (channel + 1) + frame) & 0x7F);
    return bytes;
}

// Writes kFrames frames of a ramp picture with a tone per channel; scaled to the output size when one is
// given.
void writeClip(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t outWidth = 0,
               std::uint32_t outHeight = 0) {
    // The sink is chosen by this display name, and the reread below expects the matching
    // ProRes422HQ codec, so the two change together.
    auto writer = ClipSinkFactory::instance().open(path, "Apple ProRes 422 HQ");
    auto* prores = dynamic_cast<ProResWriter*>(writer.get());
    // The fatal assertion expands to a plain return, which is why this helper returns void.
    ASSERT_NE(prores, nullptr);
    // Set before open, because the metadata handed on by open already carries the output size.
    // Zero for both leaves the clip's own size.
    prores->setOutputScaling(outWidth, outHeight);
    const StaticMetadata m = renderedClip(width, height);
    writer->open(m);
    // One picture serves every frame, so only the sound tells frames apart. A row is four 16-bit
    // components per pixel, 8 bytes: 128 pixels take 1024 bytes.
    auto picture = Testing::makeY416Picture(width, height, width * 8);
    std::vector<std::vector<std::uint8_t>> channels(kChannels,
                                                    std::vector<std::uint8_t>(kSamplesPerFrame * 3));
    for (int frame = 0; frame < kFrames; ++frame) {
        for (std::size_t c = 0; c < kChannels; ++c)
            channels[c] = soundOf(frame, c);
        // Rebuilt for each frame after the channels are filled: assigning a new vector to a
        // channel replaces its buffer, and spans from the frame before would point at freed
        // memory.
        std::vector<span<const std::uint8_t>> spans(channels.begin(), channels.end());
        DynamicMetadata dynamic;
        dynamic.pitch = width * 8;
        writer->push(frame, std::make_shared<const HostMemBlock>(picture.data(), picture.size()),
                     {spans.data(), spans.size()}, dynamic, m);
    }
    // The tools open the file by path, so writing has to be finished before any of them runs.
    writer->close();
}

// The -count_frames option makes ffprobe decode the streams and report nb_read_frames, so the
// count comes from real frames and not from the header.
nlohmann::json probe(const std::string& path) {
    std::string out;
    EXPECT_EQ(kbtest::runProgram(
                  {"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", path}, &out),
              0);
    // With exceptions off, bad JSON gives a discarded value instead of a throw. It contains no
    // "streams" key, so the caller's assertion reports it.
    return nlohmann::json::parse(out, nullptr, false);
}

} // namespace

TEST(ProResMxfEndToEndTest, OutsideToolsReadAndDecodeTheClip) {
    if (!kbtest::haveTool("ffprobe") || !kbtest::haveTool("ffmpeg") || !kbtest::haveTool("mediainfo"))
        GTEST_SKIP() << "ffprobe, ffmpeg or mediainfo missing";
    struct Case {
        const char* name;
        std::uint32_t width, height, outWidth, outHeight;
        std::uint32_t expectedWidth, expectedHeight;
    };
    // Both cases must end at 128x72: the first keeps its size, the second is halved from 256x144
    // on the way out.
    const Case cases[] = {{"plain", 128, 72, 0, 0, 128, 72}, {"scaled", 256, 144, 128, 72, 128, 72}};
    kbtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / (std::string(c.name) + ".mxf")).string();
        writeClip(path, c.width, c.height, c.outWidth, c.outHeight);

        const nlohmann::json info = probe(path);
        ASSERT_TRUE(info.contains("streams")) << info.dump();
        // Channels are summed over the sound streams, so one stream of four channels and four
        // streams of one both pass.
        int videoStreams = 0, soundStreams = 0, soundChannels = 0;
        for (const auto& stream : info["streams"]) {
            if (stream["codec_type"] == "video") {
                ++videoStreams;
                EXPECT_EQ(stream["codec_name"], "prores");
                EXPECT_EQ(stream["width"], c.expectedWidth);
                EXPECT_EQ(stream["height"], c.expectedHeight);
                EXPECT_EQ(stream["r_frame_rate"], "25/1");
                // ffprobe prints this count and the sample rate as JSON strings, but width, height
                // and channels as numbers, hence the different comparisons.
                EXPECT_EQ(stream["nb_read_frames"], std::to_string(kFrames));
            } else if (stream["codec_type"] == "audio") {
                ++soundStreams;
                soundChannels += stream["channels"].get<int>();
                EXPECT_EQ(stream["sample_rate"], "48000");
                EXPECT_EQ(stream["codec_name"], "pcm_s24le");
            }
        }
        EXPECT_EQ(videoStreams, 1);
        EXPECT_GE(soundStreams, 1);
        EXPECT_EQ(soundChannels, static_cast<int>(kChannels));

        std::string mediainfo;
        EXPECT_EQ(kbtest::runProgram({"mediainfo", "--Output=JSON", path}, &mediainfo), 0);
        const auto media = nlohmann::json::parse(mediainfo, nullptr, false);
        ASSERT_TRUE(media.contains("media")) << mediainfo;
        bool sawMxf = false, sawProRes = false;
        for (const auto& track : media["media"]["track"]) {
            if (track["@type"] == "General")
                sawMxf = track.value("Format", "") == "MXF";
            if (track["@type"] == "Video") {
                // A missing key falls back to an empty string, so the test fails on the comparison
                // instead of throwing.
                sawProRes = track.value("Format", "") == "ProRes";
                EXPECT_EQ(track.value("Width", ""), std::to_string(c.expectedWidth));
                EXPECT_EQ(track.value("Height", ""), std::to_string(c.expectedHeight));
            }
        }
        EXPECT_TRUE(sawMxf);
        EXPECT_TRUE(sawProRes);

        // All streams are decoded and the result thrown away. With -xerror a decoding error ends
        // ffmpeg with a non-zero code, which is what the check relies on.
        EXPECT_EQ(kbtest::runProgram(
                      {"ffmpeg", "-v", "error", "-xerror", "-i", path, "-map", "0", "-f", "null", "-"}),
                  0);

        // Our own MXF source opens it again: ProRes frames that decode at the written size, and the sound.
        auto source = Input::ClipSourceFactory::instance().open(path);
        ASSERT_EQ(source->frameCount(), static_cast<std::uint64_t>(kFrames));
        EXPECT_EQ(source->imageEssenceType(), ImageEssenceType::ProRes);
        StaticMetadata reread;
        source->staticMetadata(reread);
        EXPECT_EQ(reread.clipInfo.videoCodec, Clip::VideoCodec::ProRes422HQ);
        EXPECT_EQ(reread.imageSize.storedSize.width, c.expectedWidth);
        // Compressed frames differ in length, so the buffer is sized for the very frame that is
        // then read.
        std::vector<std::uint8_t> frame(source->imageDataSize(3));
        source->imageData(3, frame);
        Input::ProResDecoderImpl decoder(Clip::VideoCodec::ProRes422HQ);
        EXPECT_NO_THROW(
            decoder.decodeFrame(c.expectedWidth, c.expectedHeight, HostMemBlock(frame.data(), frame.size())));
        // Fatal, because channel 2 is read next.
        ASSERT_EQ(source->audioTrackCount(), kChannels);
        std::vector<std::uint8_t> sound(source->audioDataSize(3, 2));
        source->audioData(3, 2, sound);
        // Matches only if both indices are honoured: channel 2 of frame 3 starts 3, 6, 9, while
        // channel 1 would start 3, 5, 7 and frame 2 would start 2, 5, 8.
        EXPECT_EQ(sound, soundOf(3, 2));
    }
}
