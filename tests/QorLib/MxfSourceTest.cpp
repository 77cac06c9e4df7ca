// Camera MXF clips through the source registry: every frame's picture, sound, dynamic metadata, PTP time
// and timecode as written, static and descriptive metadata, buffer and frame checks, unfinished clips and
// their recovery, files that are not ours and why they are not read, and other writers' stereo tracks, and
// streams of any channel count in any make-up, as their channels.
#include "ErrorCapture.h"
#include "FfmpegMxf.h"
#include "Fixtures.h"
#include "LogCapture.h"
#include "MxfAssembler.h"
#include "MxfClips.h"
#include "MxfKlv.h"
#include "TempDir.h"

#include "Input/ClipSourceFactory/ClipSourceFactory.h"
#include "Input/MxfEssenceLabels.h"
#include "Input/MxfSource.h"
#include "Metadata/Converter/DescriptiveMxfConverter.h"
#include "Metadata/Converter/DynamicMxfConverter.h"
#include "Utils/MxfInitializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace QorLib;
using namespace QorLib::Input;
using QorLib::Testing::catchError;
using QorLib::Testing::LogCapture;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// One channel's samples, `width` bytes each, out of sound whose sample instants hold `channels` channels in
// turn.
std::string channelSamples(const std::string& interleaved, std::size_t width, std::size_t channels,
                           std::size_t channel) {
    std::string samples;
    for (std::size_t at = channel * width; at + width <= interleaved.size(); at += width * channels)
        samples += interleaved.substr(at, width);
    return samples;
}

DynamicMetadata frameMetadata(std::uint32_t i) {
    DynamicMetadata m{};
    addEmptyCaptureSets(m);
    m.positional.orientation = Positional::Orientation{10.0 + i, std::nullopt, -2.5};
    m.lensState.lensFocusDistanceMetric = -100 - static_cast<std::int64_t>(i);
    m.lensState.lensIris = 2800;
    m.checksumDynamic = Recording::ChecksumDynamic{0xC0FFEE00u + i, std::nullopt};
    m.sensorState->exposureIndex = 800;
    m.sensorState->exposureTime = "1/50";
    m.sensorState->sensorSampleRate = "25/1";
    m.whiteBalance->colorTemperature = 5600;
    m.filter->ndFilterDensity = 0.5;
    return m;
}

class MxfSourceTest : public ::testing::Test {
protected:
    // Keeps the library initialised between the writer and the reader.
    MxfInitializer guard;
    kbtest::TempDir dir;

    std::unique_ptr<mxfwrite::Writer> clip(mxfwrite::ClipSpec spec, const std::string& name,
                                           bool finish = true) {
        return kbtest::mxf::writeClip(spec, dir / name, finish);
    }
    std::unique_ptr<IClipSource> open(const std::string& name) {
        return ClipSourceFactory::instance().open((dir / name).string());
    }
};

mxfwrite::ClipSpec proresWithSound() {
    mxfwrite::ClipSpec spec = kbtest::mxf::cameraSpec(mxfwrite::Essence::ProRes);
    spec.frames = 5;
    spec.soundStreams = 2;
    spec.ptp = true;
    for (std::uint32_t i = 0; i < spec.frames; ++i)
        spec.states.push_back(DynamicMxfConverter::toCameraSystemState(frameMetadata(i)));
    return spec;
}

} // namespace

TEST_F(MxfSourceTest, EveryFrameComesBackAsWritten) {
    const auto written = clip(proresWithSound(), "clip.mxf");
    auto source = open("clip.mxf");
    ASSERT_NE(dynamic_cast<MxfSource*>(source.get()), nullptr);
    ASSERT_EQ(source->frameCount(), 5u);
    EXPECT_EQ(source->imageEssenceType(), ImageEssenceType::ProRes);
    EXPECT_EQ(source->audioEssenceType(), AudioEssenceType::Pcm);
    ASSERT_EQ(source->audioTrackCount(), 2);

    for (std::uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::uint8_t> image(source->imageDataSize(i));
        std::vector<std::vector<std::uint8_t>> sound;
        std::vector<span<std::uint8_t>> tracks;
        for (std::uint16_t t = 0; t < 2; ++t) {
            sound.emplace_back(source->audioDataSize(i, t));
            EXPECT_EQ(sound.back().size(), written->samples[i] * 3u); // 24-bit samples
        }
        for (auto& s : sound)
            tracks.emplace_back(s);
        DynamicMetadata metadata;
        source->frameData(i, image, tracks, metadata);
        EXPECT_EQ(image, bytesOf(written->pictures[i]));
        EXPECT_EQ(sound[0], bytesOf(written->sounds[i][0]));
        EXPECT_EQ(sound[1], bytesOf(written->sounds[i][1]));

        DynamicMetadata expected = frameMetadata(i);
        expected.frameNo = i;
        expected.ptpTimestamp = Recording::PtpTimestamp{1000u * i, 1700000000u + i};
        expected.timecode = Recording::Timecode{static_cast<std::uint8_t>(i), 0, 0, 1}; // 90000 at 25 fps
        EXPECT_EQ(metadata, expected);

        // The separate reads give the same bytes and the same record.
        std::vector<std::uint8_t> alone(image.size());
        source->imageData(i, alone);
        EXPECT_EQ(alone, image);
        std::vector<std::uint8_t> track1(sound[1].size());
        source->audioData(i, 1, track1);
        EXPECT_EQ(track1, sound[1]);
        DynamicMetadata single;
        source->dynamicMetadata(i, single);
        EXPECT_EQ(single, expected);
    }
    const auto all = source->dynamicMetadata();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3].checksumDynamic->checksumValue, 0xC0FFEE03u);
    EXPECT_EQ(source->dynamicMetadataCount(), 5u);
}

TEST_F(MxfSourceTest, FrameWithoutSoundBuffersCopiesNoSound) {
    const auto written = clip(proresWithSound(), "clip.mxf");
    auto source = open("clip.mxf");
    std::vector<std::uint8_t> image(source->imageDataSize(2));
    DynamicMetadata metadata;
    source->frameData(2, image, {}, metadata);
    EXPECT_EQ(image, bytesOf(written->pictures[2]));
}

TEST_F(MxfSourceTest, StaticAndDescriptiveMetadata) {
    StaticMetadata withSets{};
    withSets.descriptiveMetadataSets.cameraDevice =
        Camera::CameraDevice{"ZORV C1", "4021", std::nullopt, std::nullopt, std::nullopt};
    withSets.descriptiveMetadataSets.lensDevice = Optic::LensDevice{};
    withSets.descriptiveMetadataSets.lensDevice->lensModel = "Prime 50";
    const auto sets = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(withSets);
    auto spec = proresWithSound();
    spec.descriptive = sets.get();
    clip(spec, "clip.mxf");

    auto source = open("clip.mxf");
    StaticMetadata m;
    source->staticMetadata(m);
    EXPECT_EQ(m.clipInfo.videoCodec, Clip::VideoCodec::ProRes422HQ);
    EXPECT_EQ(m.clipInfo.clipDuration, 5);
    EXPECT_EQ(m.sensorState->exposureIndex, 800); // a log-curve clip takes it from frame 0
    ASSERT_TRUE(m.audio);
    EXPECT_EQ(m.audio->audioChannels, 2);
    EXPECT_EQ(m.audio->audioBitDepth, 24);
    EXPECT_EQ(m.descriptiveMetadataSets.cameraDevice, withSets.descriptiveMetadataSets.cameraDevice);
    ASSERT_TRUE(m.descriptiveMetadataSets.lensDevice);
    EXPECT_EQ(m.descriptiveMetadataSets.lensDevice->lensModel, "Prime 50");
    EXPECT_TRUE(source->hasStaticMetadata());
    EXPECT_TRUE(dynamic_cast<MxfSource&>(*source).unknownMxfLabels().empty());
}

TEST_F(MxfSourceTest, ConstantSizeCoreClipKnowsItsFrameSize) {
    const mxfwrite::ClipSpec spec = kbtest::mxf::cameraSpec(mxfwrite::Essence::ZorvcoreCbe);
    clip(spec, "core.mxf");
    auto source = open("core.mxf");
    EXPECT_EQ(source->imageEssenceType(), ImageEssenceType::ZorvCoreCbe);
    EXPECT_EQ(source->audioEssenceType(), AudioEssenceType::None);
    StaticMetadata m;
    source->staticMetadata(m);
    EXPECT_EQ(m.application.cbeImageSize, static_cast<std::int64_t>(source->imageDataSize(0)));
}

TEST_F(MxfSourceTest, MpegClipOpensButItsCodecIsRefused) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const std::string path = mxftest::makeMxf(dir.path(), "mpeg", 3, {"-c:v", "mpeg2video"}).string();
    MxfSource source(path);
    EXPECT_EQ(source.imageEssenceType(), ImageEssenceType::Unknown);
    StaticMetadata m;
    const ErrorValue e = catchError([&] { source.staticMetadata(m); });
    EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_FORMAT);
    EXPECT_EQ(std::string(e.msg()),
              "Invalid video codec. Supported are ZORVRAW, ZORVRAW HDE, ZORVCORE and ProRes; "
              "the pictures of " +
                  path + " are MPEG-2.");
}

TEST_F(MxfSourceTest, FrameAndBufferChecks) {
    clip(proresWithSound(), "clip.mxf");
    auto source = open("clip.mxf");
    const std::uint64_t size = source->imageDataSize(4);
    const std::uint64_t soundSize = source->audioDataSize(4, 0);
    std::vector<std::uint8_t> image(size), shortImage(size - 1), sound(soundSize), shortSound(soundSize - 1);
    std::vector<span<std::uint8_t>> oneTrack{span<std::uint8_t>(sound)};
    DynamicMetadata out;
    struct Case {
        const char* name;
        std::function<void()> call;
        ErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {"frame past the end", [&] { source->imageData(5, image); }, ErrorCode::INVALID_ARGUMENT,
         "MxfSource: no frame 5 could be retrieved. The clip has only 5 frames."},
        {"short image buffer", [&] { source->imageData(4, shortImage); }, ErrorCode::MXF_ERROR,
         "MxfReader: zorvmxf_get_video_frame_span() fails for frame 4: wrong buffer size " +
             std::to_string(size - 1) + ", needed " + std::to_string(size)},
        {"short image buffer, whole frame", [&] { source->frameData(4, shortImage, {}, out); },
         ErrorCode::MXF_ERROR,
         "MxfReader: image buffer size " + std::to_string(size - 1) + " is not actual image buffer size " +
             std::to_string(size)},
        {"track count", [&] { source->frameData(4, image, oneTrack, out); }, ErrorCode::MXF_ERROR,
         "MxfReader: audio track buffer size 1 does not match actual audio track count 2"},
        {"track number", [&] { source->audioData(4, 2, sound); }, ErrorCode::MXF_ERROR,
         "MxfReader: audio data track number 2 is larger than track count 2"},
        {"short track buffer", [&] { source->audioData(4, 0, shortSound); }, ErrorCode::MXF_ERROR,
         "MxfReader: audio data buffer size " + std::to_string(soundSize - 1) +
             " does not match audio sample count " + std::to_string(soundSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorValue e = catchError(c.call);
        EXPECT_EQ(e.errorCode(), c.code);
        EXPECT_EQ(std::string(e.msg()), c.message);
    }
}

TEST_F(MxfSourceTest, RegistryChoosesByExtensionAndContent) {
    clip(proresWithSound(), "clip.mxf");
    std::filesystem::copy_file(dir / "clip.mxf", dir / "upper.MXF");
    std::filesystem::copy_file(dir / "clip.mxf", dir / "clip.mov");
    kbtest::mxf::writeBytes(dir / "damaged.mxf", std::string(4096, 'x'));

    EXPECT_NE(open("upper.MXF"), nullptr);
    const auto& registry = ClipSourceFactory::instance();
    EXPECT_THROW(registry.open((dir / "clip.mov").string()), ErrorValue); // not a QuickTime movie either
    // An ".mxf" file is the MXF source's alone: the one that does not open says why.
    const ErrorValue damaged = catchError([&] { registry.open((dir / "damaged.mxf").string()); });
    EXPECT_EQ(
        std::string(damaged.msg()).rfind("MxfReader: failed to open " + (dir / "damaged.mxf").string(), 0),
        0u)
        << damaged.msg();
}

TEST_F(MxfSourceTest, OpeningErrors) {
    ErrorValue e = catchError([] { MxfSource source(""); });
    EXPECT_EQ(e.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_STREQ(e.msg(), "MxfReader: file path is empty");
    e = catchError([&] { MxfSource source((dir / "missing.mxf").string()); });
    EXPECT_EQ(e.errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_TRUE(QorLib::Testing::startsWith(e.msg(), "MxfReader: failed to open "));
}

TEST_F(MxfSourceTest, UnfinishedClipIsRecovered) {
    const auto written = clip(proresWithSound(), "cut.mxf", false);
    auto source = open("cut.mxf");
    ASSERT_NE(source, nullptr);
    auto& mxf = dynamic_cast<MxfSource&>(*source);
    ASSERT_TRUE(mxf.needsRecovery());
    EXPECT_EQ(source->frameCount(), 0u);
    std::vector<std::uint8_t> none;
    DynamicMetadata out;
    EXPECT_EQ(catchError([&] { source->frameData(0, none, {}, out); }).errorCode(),
              ErrorCode::INVALID_ARGUMENT);

    mxf.performRecovery();
    EXPECT_FALSE(mxf.needsRecovery());
    ASSERT_GT(source->frameCount(), 0u);
    const std::uint64_t last = source->frameCount() - 1;
    std::vector<std::uint8_t> image(source->imageDataSize(last));
    source->frameData(last, image, {}, out);
    EXPECT_EQ(image, bytesOf(written->pictures[last]));

    LogCapture log;
    mxf.performRecovery(); // nothing left to do
    EXPECT_TRUE(log.contains(LogLevel::Warning, "No MXF clip recovery performed"));
}

// A whole-clip metadata read that fails keeps nothing: a later call must not hand out a shortened list.
TEST_F(MxfSourceTest, FailedWholeClipReadKeepsNoPartialList) {
    const auto written = clip(proresWithSound(), "clip.mxf");
    auto source = open("clip.mxf");
    // The file loses its last frames after opening: their packages no longer read whole.
    std::filesystem::resize_file(dir / "clip.mxf", written->offsets[3] + 10);
    EXPECT_ANY_THROW(source->dynamicMetadata());
    EXPECT_ANY_THROW(source->dynamicMetadataCount()); // tried again, not answered from a partial cache
    DynamicMetadata out;
    source->dynamicMetadata(1, out); // frames before the damage still read one by one
    EXPECT_EQ(out.checksumDynamic->checksumValue, 0xC0FFEE01u);
}

// FFmpeg's MXF is not a camera clip: it is refused with a clear error or read without a crash.
TEST_F(MxfSourceTest, ForeignMxfIsHandledCleanly) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const auto foreign = mxftest::makeProResMxf(dir.path(), "ffmpeg", 3, 1);
    try {
        MxfSource source(foreign.file.string());
        StaticMetadata m;
        try {
            source.staticMetadata(m);
        } catch (const ErrorValue&) {
        }
        for (std::uint64_t i = 0; i < source.frameCount(); ++i) {
            std::vector<std::uint8_t> image(source.imageDataSize(i));
            source.imageData(i, image);
            EXPECT_EQ(image, bytesOf(foreign.videoPackets.at(i)));
        }
    } catch (const ErrorValue& e) {
        EXPECT_NE(e.errorCode(), ErrorCode::SUCCESS);
    }
}

// FFmpeg's stereo tracks (each element holds both channels, sample by sample) are handed out as mono tracks,
// one per channel, in track order, each channel's samples as FFmpeg decodes them, whether read by track or
// with the frame; the clip's sound is as many channels, each described as the mono stream it becomes.
TEST_F(MxfSourceTest, StereoTracksAreHandedOutAsTheirChannels) {
    if (!kbtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const auto mov = dir / "stereo.mov";
    const auto mxf = dir / "stereo.mxf";
    ASSERT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=25",
                                  "-frames:v", "4", "-c:v", "prores_ks", "-profile:v", "3", mov.string()}),
              0);
    std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-i", mov.string()};
    for (const char* tones : {"sin(300*2*PI*t)|0.5*sin(500*2*PI*t)", "sin(700*2*PI*t)|0.25*sin(900*2*PI*t)"})
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", std::string("aevalsrc=s=48000:c=stereo:exprs=") + tones});
    args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:a", "pcm_s24le", "-t", "0.16",
                             "-c:v", "copy", "-r", "25", "-f", "mxf", mxf.string()});
    ASSERT_EQ(kbtest::runProgram(args), 0);
    // FFmpeg's samples of channel c of track t.
    const auto channelOf = [&](int t, int c) {
        std::string interleaved;
        EXPECT_EQ(kbtest::runProgram({"ffmpeg", "-v", "error", "-i", mxf.string(), "-map",
                                      "0:a:" + std::to_string(t), "-f", "s24le", "-"},
                                     &interleaved),
                  0);
        return channelSamples(interleaved, 3, 2, static_cast<std::size_t>(c));
    };

    MxfSource source(mxf.string());
    ASSERT_EQ(source.audioTrackCount(), 4);
    StaticMetadata m;
    source.staticMetadata(m);
    ASSERT_TRUE(m.audio);
    EXPECT_EQ(m.audio->audioChannels, 4);
    ASSERT_TRUE(m.mxfMetadata);
    ASSERT_EQ(m.mxfMetadata->nativeSoundEssenceDescriptorList.size(), 4u);
    for (const auto& native : m.mxfMetadata->nativeSoundEssenceDescriptorList) {
        EXPECT_EQ(native.blockAlign, 3);
        EXPECT_EQ(native.averageBytesPerSecond, 48000u * 3);
    }
    const std::uint64_t frames = source.frameCount();
    ASSERT_EQ(frames, 4u);
    std::vector<std::string> byTrack(4), withFrame(4);
    for (std::uint64_t n = 0; n < frames; ++n) {
        std::vector<std::vector<std::uint8_t>> buffers;
        for (std::uint16_t t = 0; t < 4; ++t) {
            ASSERT_EQ(source.audioDataSize(n, t), 1920u * 3);
            buffers.emplace_back(1920 * 3);
            source.audioData(n, t, buffers.back());
            byTrack[t] += std::string(buffers.back().begin(), buffers.back().end());
        }
        std::vector<std::uint8_t> image(source.imageDataSize(n));
        std::vector<std::vector<std::uint8_t>> audio(4, std::vector<std::uint8_t>(1920 * 3));
        std::vector<span<std::uint8_t>> spans(audio.begin(), audio.end());
        DynamicMetadata d;
        source.frameData(n, image, spans, d);
        for (std::size_t t = 0; t < 4; ++t)
            withFrame[t] += std::string(audio[t].begin(), audio[t].end());
    }
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const std::string expected = channelOf(t / 2, t % 2);
        EXPECT_TRUE(byTrack[t] == expected);
        EXPECT_TRUE(withFrame[t] == expected);
    }
    EXPECT_FALSE(byTrack[0] == byTrack[1]);
}

// Other writers' sound streams of every make-up of up to three streams of one to three channels each, 16 or
// 24 bits a sample, at 25 or 29.97 frames a second: each channel is a mono track of its own, in stream order,
// described as the mono stream it becomes, and each track's samples are its channel's alone in every frame,
// whether read track by track, all tracks at once or with the frame's picture.
TEST_F(MxfSourceTest, EveryStreamMakeUpIsHandedOutChannelByChannel) {
    std::vector<std::vector<std::uint32_t>> layouts;
    for (std::size_t streams = 1; streams <= 3; ++streams) {
        std::vector<std::uint32_t> channels(streams, 1);
        for (;;) {
            layouts.push_back(channels);
            std::size_t s = 0;
            while (s < streams && channels[s] == 3)
                channels[s++] = 1;
            if (s == streams)
                break;
            ++channels[s];
        }
    }
    ASSERT_EQ(layouts.size(), 3u + 9u + 27u);
    const std::filesystem::path file = dir / "layout.mxf";
    for (const auto& channels : layouts)
        for (const std::uint32_t bits : {16u, 24u})
            for (const bool ntsc : {false, true}) {
                std::string name;
                for (const std::uint32_t c : channels)
                    name += std::to_string(c) + " ";
                SCOPED_TRACE(name + std::to_string(bits) + " bits" + (ntsc ? " 29.97" : " 25"));
                mxftest::ClipSpec spec;
                spec.frames = 5;
                spec.soundStreams = static_cast<int>(channels.size());
                spec.streamChannels = [channels](int s) { return channels[static_cast<std::size_t>(s)]; };
                spec.quantizationBits = bits;
                if (ntsc) {
                    spec.rateNum = 30000;
                    spec.rateDen = 1001;
                    spec.samples = [](int n) { return n % 5 % 2 == 0 ? 1602u : 1601u; };
                } else {
                    spec.samples = [](int) { return 1920u; };
                }
                // A ZORVCORE picture, so that the clip opens as one the reader serves.
                spec.extraHeader = [&spec](mxftest::HeaderBuilder&, auto& picture) {
                    for (auto& [item, value] : picture)
                        if (std::string(item) == "Picture Essence Coding")
                            value = mxftest::ulOf(zorvmxf_key_zorvcore_vbe_standard_profile);
                    picture.emplace_back("File Descriptor Essence Container", mxftest::ulOf(spec.container));
                };
                kbtest::writeFile(file, mxftest::assembleClip(spec).file);
                // Each track's samples in each frame, taken apart from its stream's interleaved ones.
                const std::uint32_t width = bits / 8;
                std::vector<std::vector<std::string>> expected(static_cast<std::size_t>(spec.frames));
                for (int n = 0; n < spec.frames; ++n)
                    for (std::size_t s = 0; s < channels.size(); ++s) {
                        const std::string element = mxftest::soundPayload(
                            n, static_cast<int>(s), spec.samples(n) * width * channels[s]);
                        for (std::uint32_t c = 0; c < channels[s]; ++c)
                            expected[static_cast<std::size_t>(n)].push_back(
                                channelSamples(element, width, channels[s], c));
                    }
                const std::size_t tracks = expected[0].size();

                MxfSource source(file.string());
                ASSERT_EQ(source.audioTrackCount(), tracks);
                StaticMetadata m;
                source.staticMetadata(m);
                ASSERT_TRUE(m.audio);
                EXPECT_EQ(m.audio->audioChannels, static_cast<std::int64_t>(tracks));
                ASSERT_TRUE(m.mxfMetadata);
                ASSERT_EQ(m.mxfMetadata->nativeSoundEssenceDescriptorList.size(), tracks);
                for (const auto& native : m.mxfMetadata->nativeSoundEssenceDescriptorList) {
                    EXPECT_EQ(native.blockAlign, width);
                    EXPECT_EQ(native.averageBytesPerSecond, 48000u * width);
                }
                ASSERT_EQ(source.frameCount(), static_cast<std::uint64_t>(spec.frames));
                for (int n = 0; n < spec.frames; ++n) {
                    SCOPED_TRACE("frame " + std::to_string(n));
                    const auto frame = static_cast<std::uint64_t>(n);
                    const std::vector<std::string>& want = expected[frame];
                    std::vector<std::vector<std::uint8_t>> all;
                    for (std::uint16_t t = 0; t < tracks; ++t) {
                        ASSERT_EQ(source.audioDataSize(frame, t), want[t].size()) << "track " << t;
                        std::vector<std::uint8_t> one(want[t].size());
                        source.audioData(frame, t, one);
                        EXPECT_TRUE(std::string(one.begin(), one.end()) == want[t]) << "track " << t;
                        all.emplace_back(want[t].size());
                    }
                    std::vector<span<std::uint8_t>> spans(all.begin(), all.end());
                    source.audioData(frame, spans);
                    for (std::size_t t = 0; t < tracks; ++t)
                        EXPECT_TRUE(std::string(all[t].begin(), all[t].end()) == want[t])
                            << "all, track " << t;
                    std::vector<std::vector<std::uint8_t>> withFrame;
                    for (std::size_t t = 0; t < tracks; ++t)
                        withFrame.emplace_back(want[t].size());
                    std::vector<span<std::uint8_t>> frameSpans(withFrame.begin(), withFrame.end());
                    std::vector<std::uint8_t> image(source.imageDataSize(frame));
                    DynamicMetadata d;
                    source.frameData(frame, image, frameSpans, d);
                    for (std::size_t t = 0; t < tracks; ++t)
                        EXPECT_TRUE(std::string(withFrame[t].begin(), withFrame[t].end()) == want[t])
                            << "with the frame, track " << t;
                }
            }
}

namespace {

// A header partition pack (closed and complete) with the given labels, Body SID and header byte count,
// behind `runIn` bytes.
std::string headerPartitionPack(const std::vector<std::string>& labels, std::uint32_t bodySid,
                                std::size_t runIn, std::uint64_t headerBytes = 0) {
    std::string value(88, '\0');
    value[2] = 1;
    kbtest::putBigEndian(value, 32, 8, headerBytes);
    kbtest::putBigEndian(value, 60, 4, bodySid);
    kbtest::putBigEndian(value, 80, 4, labels.size());
    value[87] = 16;
    for (const std::string& label : labels)
        value += label;
    std::string bytes(runIn, '\x5a');
    bytes += kbtest::kPartitionPackPrefix + std::string("\x02\x04\x00", 3); // header, closed and complete
    std::string length("\x83\0\0\0", 4);
    kbtest::putBigEndian(length, 1, 3, value.size());
    return bytes + length + value;
}

} // namespace

// Why a clip the MXF library refuses is not read, from the essence container labels of its header partition
// pack: every kind of label, behind a run-in, and packs that say nothing or are cut short.
TEST(MxfEssenceLabels, TheHeaderPartitionPackSaysWhyAClipIsNotRead) {
    const auto generic = [](std::uint8_t mapping, std::uint8_t kind = 0x01) {
        return std::string("\x06\x0e\x2b\x34\x04\x01\x01\x0d\x0d\x01\x03\x01\x02", 13) +
               static_cast<char>(mapping) + static_cast<char>(kind) + '\0';
    };
    const std::string privateLabel("\x06\x0e\x2b\x34\x04\x01\x01\x0d\x0e\x15\x00\x04\x02\x10\x00\x00", 16);
    const auto pack = [](const std::vector<std::string>& labels, std::uint32_t bodySid, std::size_t runIn) {
        return headerPartitionPack(labels, bodySid, runIn) + std::string(64, '\0');
    };
    const std::string supported = " (clips of ZORVRAW, ZORVCORE or ProRes pictures are read)";
    struct Case {
        const char* name;
        std::string head;
        std::string reason;
    };
    const std::string uncompressed = pack({generic(0x05), generic(0x06, 0x03)}, 1, 0);
    const Case cases[] = {
        {"uncompressed pictures with sound", uncompressed,
         "this clip's picture coding, uncompressed, is not supported" + supported},
        {"the same behind a run-in", pack({generic(0x05), generic(0x06, 0x03)}, 1, 60000),
         "this clip's picture coding, uncompressed, is not supported" + supported},
        {"several wrappings and VC-3", pack({generic(0x7f), generic(0x11)}, 0, 0),
         "this clip's picture coding, DNxHD (VC-3), is not supported" + supported},
        {"sound and ancillary data", pack({generic(0x06), generic(0x0e)}, 1, 0),
         "this clip has no picture track; it holds sound only"},
        {"timed text only", pack({generic(0x13)}, 1, 0), "this clip has no picture track"},
        {"a label no table knows", pack({generic(0x06), privateLabel}, 1, 0),
         "this clip's essence container label 060e2b34.0401010d.0e150004.02100000 is none this reader "
         "knows" +
             supported},
        {"ProRes in the header partition", pack({generic(0x1c), generic(0x06)}, 1, 0),
         "this clip keeps its essence in the header partition, a layout that is not read"},
        {"ProRes in body partitions", pack({generic(0x1c), generic(0x06)}, 0, 0), ""},
        {"no labels", pack({}, 1, 0), ""},
        {"no partition pack", std::string(4096, '\0'), ""},
        {"a run-in of 64 KiB", pack({generic(0x05)}, 1, 65537), ""},
        {"the label batch cut short", uncompressed.substr(0, uncompressed.size() - 64 - 8), ""},
        {"the pack's length cut short", uncompressed.substr(0, 18), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unreadableMxfReason(bytesOf(c.head)), c.reason);
    }
}

// A file that ends inside its header partition pack or header metadata is named as cut short, with where it
// ends; one that reaches past its header metadata, or is no MXF file, is left to the library's words.
TEST(MxfEssenceLabels, AFileCutShortInItsHeaderIsNamedSo) {
    // The pack's 20 bytes of key and length and 104 of value (one label), then 5000 bytes of header metadata.
    const std::string whole =
        headerPartitionPack({std::string(16, '\x01')}, 0, 0, 5000) + std::string(5000, '\0');
    const std::string cut = ": it was cut short before its first frame and holds no frame to recover";
    struct Case {
        const char* name;
        std::string head;
        std::uint64_t fileSize;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", 0, "the file is empty"},
        {"within the key", whole.substr(0, 10), 10,
         "the file ends at byte 10, inside its header partition pack" + cut},
        {"within the length", whole.substr(0, 18), 18,
         "the file ends at byte 18, inside its header partition pack" + cut},
        {"within the pack", whole.substr(0, 90), 90,
         "the file ends at byte 90, inside its header partition pack" + cut},
        {"at the pack's end", whole.substr(0, 124), 124,
         "the file ends at byte 124, inside its header metadata (which runs to byte 5124)" + cut},
        {"a byte short of the metadata's end", whole.substr(0, 5123), 5123,
         "the file ends at byte 5123, inside its header metadata (which runs to byte 5124)" + cut},
        {"the head of a longer file", whole.substr(0, 2000), 5123,
         "the file ends at byte 5123, inside its header metadata (which runs to byte 5124)" + cut},
        {"the header whole", whole, 5124, ""},
        {"no header byte count", headerPartitionPack({}, 0, 0), 108, ""},
        {"the head of a longer file within its pack", whole.substr(0, 90), 200000, ""},
        {"no partition pack", std::string(100, '\x06'), 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutShortMxfReason(bytesOf(c.head), c.fileSize), c.reason);
    }
}

// Parts of any size, frames in any order, put together give the frame as imageData reads it, for
// constant- and variable-size pictures alike; the PTP time is found or found absent as written.
TEST_F(MxfSourceTest, PicturePartsMakeUpTheFrame) {
    for (const auto essence : {mxfwrite::Essence::ProRes, mxfwrite::Essence::ZorvrawConstant}) {
        SCOPED_TRACE(static_cast<int>(essence));
        mxfwrite::ClipSpec spec = kbtest::mxf::cameraSpec(essence);
        spec.frames = 4;
        spec.ptp = essence == mxfwrite::Essence::ProRes;
        const auto written = clip(spec, "parts.mxf");
        auto source = open("parts.mxf");
        for (const std::uint64_t frame : {2, 0, 3, 1}) {
            SCOPED_TRACE(frame);
            const std::uint64_t size = source->imageDataSize(frame);
            std::vector<std::uint8_t> whole(size);
            source->imageData(frame, whole);
            EXPECT_EQ(whole, bytesOf(written->pictures[frame]));
            std::vector<std::uint8_t> joined;
            for (std::uint64_t offset = 0; offset < size; offset += 97) {
                std::vector<std::uint8_t> part(std::min<std::uint64_t>(97, size - offset));
                ASSERT_TRUE(source->imageDataPart(frame, offset, part));
                joined.insert(joined.end(), part.begin(), part.end());
            }
            EXPECT_EQ(joined, whole);
            DynamicMetadata metadata;
            source->dynamicMetadata(frame, metadata);
            EXPECT_EQ(metadata.ptpTimestamp.has_value(), spec.ptp);
        }
    }
}

TEST_F(MxfSourceTest, PicturePartOutsideTheFrameIsRefused) {
    clip(proresWithSound(), "clip.mxf");
    auto source = open("clip.mxf");
    const std::uint64_t size = source->imageDataSize(4);
    std::vector<std::uint8_t> two(2), none;
    struct Case {
        const char* name;
        std::uint64_t frame;
        std::uint64_t offset;
        std::vector<std::uint8_t>* part;
        ErrorCode code;
    } cases[] = {
        {"frame past the end", 5, 0, &two, ErrorCode::INVALID_ARGUMENT},
        {"part over the picture's end", 4, size - 1, &two, ErrorCode::MXF_ERROR},
        {"offset past the picture", 4, size + 1, &none, ErrorCode::MXF_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorValue e = catchError([&] { source->imageDataPart(c.frame, c.offset, *c.part); });
        EXPECT_EQ(e.errorCode(), c.code);
    }
    // The last bytes and an empty part at the very end are inside.
    EXPECT_TRUE(source->imageDataPart(4, size - 2, two));
    EXPECT_TRUE(source->imageDataPart(4, size, none));
}

// A finished clip whose content packages a bad block took (zeroed whole, or from the middle on), or whose
// frame metadata a flipped bit broke, in any picture coding, with sound at 25 and 29.97 frames a second, the
// first package among them: the source names those frames, and once it keeps the whole ones it hands out
// every other frame as it was written, numbered on from 0 (frame numbers, timecodes), the clip's duration
// theirs. A flipped byte in a sound element's samples takes no frame; a clip without a whole frame is
// refused.
TEST_F(MxfSourceTest, DamagedFramesAreNamedAndTheWholeOnesKept) {
    struct Case {
        const char* name;
        mxfwrite::Essence essence;
        bool ntsc;
        std::vector<std::uint64_t> damaged;
        bool fromTheMiddle = false; // the package's second half zeroed, not all of it
        std::vector<std::uint64_t> broken =
            {}; // frame metadata that does not read, in packages that are whole
    };
    const Case cases[] = {
        {"prores, first frame", mxfwrite::Essence::ProRes, false, {0}, false},
        {"prores 29.97, a middle frame", mxfwrite::Essence::ProRes, true, {3}, true},
        {"core 29.97, the last two", mxfwrite::Essence::ZorvcoreCbe, true, {5, 6}, false},
        {"raw, first and last", mxfwrite::Essence::ZorvrawConstant, false, {0, 6}, true},
        {"prores 29.97, the first three", mxfwrite::Essence::ProRes, true, {0, 1, 2}, false},
        {"raw, the metadata of two", mxfwrite::Essence::ZorvrawConstant, false, {}, false, {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mxfwrite::ClipSpec spec = proresWithSound();
        spec.essence = c.essence;
        spec.frames = 7;
        spec.rate = c.ntsc ? zorvmxf_rational{30000, 1001} : zorvmxf_rational{25, 1};
        spec.states.clear();
        for (std::uint32_t i = 0; i < spec.frames; ++i)
            spec.states.push_back(DynamicMxfConverter::toCameraSystemState(frameMetadata(i)));
        const auto written = clip(spec, "whole.mxf");
        std::string bytes = kbtest::readFile(dir / "whole.mxf");
        // Each package runs from its system metadata pack to the next package or partition.
        auto packageEnd = [&](std::uint64_t start) {
            std::uint64_t end = start;
            for (const kbtest::Klv& k : kbtest::klvs(bytes, start)) {
                if (k.at != start && (bytes.compare(k.at, 16, bytes, start, 16) == 0 ||
                                      kbtest::keyIs(bytes, k, kbtest::kPartitionPackPrefix)))
                    break;
                end = k.end();
            }
            return end;
        };
        std::vector<std::uint64_t> ends;
        for (const std::uint64_t start : written->offsets)
            ends.push_back(packageEnd(start));
        const std::string dataKey("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x17", 13);
        for (const std::uint64_t frame : c.broken) {
            const std::size_t data = bytes.find(dataKey, written->offsets[frame]);
            ASSERT_LT(data, ends[frame]);
            bytes[data + 20] = static_cast<char>(bytes[data + 20] ^ 0x80); // in the key of its first item
        }
        for (const std::uint64_t frame : c.damaged) {
            const std::uint64_t start = written->offsets[frame];
            const std::uint64_t from = c.fromTheMiddle ? (start + ends[frame]) / 2 : start;
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(ends[frame]), '\0');
        }
        // A flipped sample in another frame's sound element is no damage to its package.
        std::uint64_t samplesFrame = 1;
        while (std::find(c.damaged.begin(), c.damaged.end(), samplesFrame) != c.damaged.end() ||
               std::find(c.broken.begin(), c.broken.end(), samplesFrame) != c.broken.end())
            ++samplesFrame;
        const std::string soundKey("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x16", 13);
        const std::size_t sound = bytes.find(soundKey, written->offsets[samplesFrame]);
        ASSERT_LT(sound, ends[samplesFrame]);
        bytes[sound + 100] = static_cast<char>(bytes[sound + 100] ^ 0x01);
        kbtest::mxf::writeBytes(dir / "damaged.mxf", bytes);

        auto source = open("damaged.mxf");
        auto& mxf = dynamic_cast<MxfSource&>(*source);
        ASSERT_FALSE(mxf.needsRecovery());
        std::vector<std::uint64_t> damaged = c.damaged;
        damaged.insert(damaged.end(), c.broken.begin(), c.broken.end());
        EXPECT_EQ(mxf.damagedFrames(), damaged);
        EXPECT_EQ(mxf.keepWholeFrames(), damaged);
        std::vector<std::uint64_t> kept;
        for (std::uint64_t frame = 0; frame < spec.frames; ++frame)
            if (std::find(damaged.begin(), damaged.end(), frame) == damaged.end())
                kept.push_back(frame);
        ASSERT_EQ(source->frameCount(), kept.size());
        StaticMetadata metadata;
        source->staticMetadata(metadata);
        EXPECT_EQ(metadata.clipInfo.clipDuration, static_cast<std::int64_t>(kept.size()));
        ASSERT_EQ(source->dynamicMetadata().size(), kept.size());
        for (std::uint64_t n = 0; n < kept.size(); ++n) {
            SCOPED_TRACE("frame " + std::to_string(n) + ", the file's " + std::to_string(kept[n]));
            const std::uint64_t f = kept[n];
            std::vector<std::uint8_t> image(source->imageDataSize(n));
            std::vector<std::vector<std::uint8_t>> sound(2);
            std::vector<span<std::uint8_t>> tracks;
            for (std::uint16_t t = 0; t < 2; ++t) {
                sound[t].resize(source->audioDataSize(n, t));
                tracks.emplace_back(sound[t]);
            }
            DynamicMetadata out;
            source->frameData(n, image, tracks, out);
            EXPECT_EQ(image, bytesOf(written->pictures[f]));
            EXPECT_EQ(sound[1], bytesOf(written->sounds[f][1]));
            if (f != samplesFrame) {
                EXPECT_EQ(sound[0], bytesOf(written->sounds[f][0]));
            }
            EXPECT_EQ(out.frameNo, static_cast<std::int64_t>(n));
            EXPECT_EQ(out.checksumDynamic->checksumValue, 0xC0FFEE00u + f);
            EXPECT_EQ(out.timecode->frames, n % (c.ntsc ? 30 : 25));
            FileRange range;
            ASSERT_TRUE(source->imageDataRange(n, range));
            EXPECT_TRUE(bytes.substr(range.offset, range.length) == written->pictures[f]);
        }
        DynamicMetadata out;
        EXPECT_EQ(catchError([&] { source->dynamicMetadata(kept.size(), out); }).errorCode(),
                  ErrorCode::INVALID_ARGUMENT);
    }

    // Nothing whole: refused, in words.
    mxfwrite::ClipSpec spec = proresWithSound();
    const auto written = clip(spec, "lost.mxf");
    std::string bytes = kbtest::readFile(dir / "lost.mxf");
    for (const std::uint64_t start : written->offsets)
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(start + 64), '\0');
    kbtest::mxf::writeBytes(dir / "lost.mxf", bytes);
    auto source = open("lost.mxf");
    auto& mxf = dynamic_cast<MxfSource&>(*source);
    EXPECT_EQ(mxf.damagedFrames().size(), spec.frames);
    const ErrorValue e = catchError([&] { mxf.keepWholeFrames(); });
    EXPECT_EQ(e.errorCode(), ErrorCode::MXF_ERROR);
    EXPECT_NE(std::string(e.what()).find("no frame of"), std::string::npos) << e.what();
}

// Every duration of a finished clip's header metadata (each track's sequence and component, the timecode
// component's, in every copy of the metadata at once) and of its index segments, each of its bytes with its
// low and its high bit flipped, in clips of this writer in every file layout, constant- and variable-size,
// and in FFmpeg's: the source hands out every frame the index places and no other, each as written, and where
// the header then says another length than those frames, or fewer frames are placed than were written, it
// says so with both lengths. A header duration that disagrees with the index used to make the clip one frame
// shorter (or open no frame at all), with nothing said.
TEST_F(MxfSourceTest, EveryDurationOfTheHeaderIsHeldAgainstTheIndex) {
    if (const auto missing = kbtest::missingTool({"ffmpeg", "ffprobe"}))
        GTEST_SKIP() << *missing << " not installed";
    struct Clip {
        std::string name;
        std::vector<std::string> pictures;
    };
    std::vector<Clip> clips;
    const struct {
        const char* name;
        mxfwrite::Essence essence;
        std::uint32_t layout;
        std::uint32_t frames;
    } layouts[] = {
        {"prores5", mxfwrite::Essence::ProRes, 5, 4},
        {"raw5", mxfwrite::Essence::ZorvrawConstant, 5, 4},
        {"raw1", mxfwrite::Essence::ZorvrawConstant, 1, 4},
        {"raw2", mxfwrite::Essence::ZorvrawConstant, 2, 4},
        {"prores3", mxfwrite::Essence::ProRes, 3, 30},
        {"prores4", mxfwrite::Essence::ProRes, 4, 30},
    };
    for (const auto& l : layouts) {
        mxfwrite::ClipSpec spec = proresWithSound();
        spec.essence = l.essence;
        spec.layout = l.layout;
        spec.frames = l.frames;
        spec.partitionDuration = 1; // a second: several index segments in the longer clips
        const auto written = clip(spec, std::string(l.name) + ".mxf");
        clips.push_back({std::string(l.name) + ".mxf", written->pictures});
    }
    const mxftest::FfmpegMxf ffmpeg = mxftest::makeProResMxf(dir.path(), "ffmpeg", 4, 2);
    clips.push_back({"ffmpeg.mxf", ffmpeg.videoPackets});

    const std::string localSet("\x06\x0e\x2b\x34\x02\x53\x01\x01", 8);
    const std::string indexSegment("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x02\x01\x01\x10\x01\x00", 16);
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.name);
        const std::string whole = kbtest::readFile(dir / c.name);
        // The duration items of each copy of the header metadata, in order, and of the index segments.
        std::vector<std::vector<std::uint64_t>> copies;
        std::vector<std::uint64_t> segments;
        for (const kbtest::Klv& k : kbtest::klvs(whole, whole.find(kbtest::kPartitionPackPrefix))) {
            if (kbtest::keyIs(whole, k, kbtest::kPartitionPackPrefix)) {
                copies.emplace_back();
                continue;
            }
            const bool segment = kbtest::keyIs(whole, k, indexSegment);
            if (!kbtest::keyIs(whole, k, localSet) || copies.empty())
                continue;
            for (std::uint64_t i = k.at + k.header; i + 4 <= k.end();) {
                const auto tag = kbtest::bigEndian(whole, i, 2);
                const auto length = kbtest::bigEndian(whole, i + 2, 2);
                if (length == 8 && (segment ? tag == 0x3f0d : tag == 0x0202) &&
                    kbtest::bigEndian(whole, i + 4, 8) != ~std::uint64_t{0})
                    (segment ? segments : copies.back()).push_back(i + 4);
                i += 4 + length;
            }
        }
        std::erase_if(copies, [](const auto& items) { return items.empty(); });
        ASSERT_FALSE(copies.empty());
        for (const auto& items : copies)
            ASSERT_EQ(items.size(), copies.front().size());
        // One flip: every copy of header item `item`, or index segment `segment` alone.
        std::vector<std::pair<std::vector<std::uint64_t>, bool>> items;
        for (std::size_t item = 0; item < copies.front().size(); ++item) {
            std::vector<std::uint64_t> at;
            for (const auto& copy : copies)
                at.push_back(copy[item]);
            items.emplace_back(at, true);
        }
        for (const std::uint64_t at : segments)
            items.push_back({{at}, false});
        const std::uint64_t frames = c.pictures.size();
        std::size_t told = 0;
        for (const auto& [at, header] : items) {
            for (int byte = 0; byte < 8; ++byte) {
                for (const char bit : {'\x01', '\x80'}) {
                    std::string bytes = whole;
                    for (const std::uint64_t offset : at)
                        bytes[offset + byte] = static_cast<char>(bytes[offset + byte] ^ bit);
                    const std::uint64_t value = kbtest::bigEndian(bytes, at.front(), 8);
                    SCOPED_TRACE((header ? "header duration at " : "index duration at ") +
                                 std::to_string(at.front()) + " made " + std::to_string(value));
                    kbtest::mxf::writeBytes(dir / "flipped.mxf", bytes);
                    auto source = open("flipped.mxf");
                    auto& mxf = dynamic_cast<MxfSource&>(*source);
                    ASSERT_FALSE(mxf.needsRecovery());
                    const std::uint64_t n = source->frameCount();
                    const auto lengths = mxf.lengthDisagreement();
                    EXPECT_LE(n, frames);
                    if (header) {
                        EXPECT_EQ(n, frames);
                        ASSERT_TRUE(lengths);
                        EXPECT_EQ(lengths->header, value);
                    }
                    if (n != frames) {
                        ASSERT_TRUE(lengths);
                        EXPECT_TRUE(lengths->indexed);
                    }
                    if (lengths) {
                        EXPECT_EQ(lengths->frames, n);
                        ++told;
                    }
                    EXPECT_TRUE(mxf.damagedFrames().empty());
                    for (std::uint64_t f = 0; f < n; ++f) {
                        std::vector<std::uint8_t> picture(source->imageDataSize(f));
                        source->imageData(f, picture);
                        EXPECT_EQ(picture, bytesOf(c.pictures[f])) << "frame " << f;
                    }
                }
            }
        }
        EXPECT_GE(told, copies.front().size() * 16);
    }
}
