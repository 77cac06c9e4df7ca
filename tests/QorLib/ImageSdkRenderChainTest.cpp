// The three-thread render chain over the real transform chain: request order and frame numbering,
// range checks, errors of every kind on the threads (reported once, pipeline cleared, waiter
// released, next request fine), one wait at a time, temporal precharge reads and the metadata queries.
#include "Transform/ImageSdkRenderChain.h"
#include "ErrorCapture.h"
#include "RawClipFixture.h"
#include "Transform/ImageSdkConfig.h"
#include "Watchdog.h"

#include <ZorvCoreEncoder.h>
#include <ZorvImageSdk/Testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>

using namespace QorLib;
using namespace QorLib::Sdk;
using QorLib::Testing::errorMessage;
using QorLib::Testing::resultWithin;

namespace {

constexpr std::int64_t W = 64, H = 32;

// A raw clip whose frame `failAt` cannot be read, once.
class FlakySource : public Testing::MemoryClipSource {
public:
    explicit FlakySource(Testing::MemoryClipSource clip) : Testing::MemoryClipSource(std::move(clip)) {}
    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audioBuffers,
                   DynamicMetadata& out) override {
        if (static_cast<std::int64_t>(frame) == failAt) {
            failAt = -1;
            if (standard)
                throw std::out_of_range("frame beyond the test's clip");
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "frame " << frame << " unreadable");
        }
        Testing::MemoryClipSource::frameData(frame, image, audioBuffers, out);
    }
    std::int64_t failAt = -1;
    bool standard = false; // fails with a standard exception instead of a library error
};

struct Rig {
    ImageSdkConfig config;
    ImageSdkRenderChain chain{config};
    std::shared_ptr<FlakySource> source;
    std::shared_ptr<Testing::RecordingSink> sink = std::make_shared<Testing::RecordingSink>();
    std::shared_ptr<Testing::ErrorList> errors = std::make_shared<Testing::ErrorList>();

    explicit Rig(Testing::MemoryClipSource clip = Testing::rawClip(W, H, 30))
        : source(std::make_shared<FlakySource>(std::move(clip))) {
        chain.setClipSource(source);
        chain.setRenderTarget(sink, nullptr);
        chain.setRenderDevice(Platform::Cpu, 0, nullptr);
        chain.registerAsyncErrorHandler(errors);
    }

    void render(std::uint64_t first, std::uint64_t count, std::int64_t step = 1) {
        chain.pushRenderRequest(first, count, step);
        waitBounded();
    }
    void waitBounded() {
        auto done = std::async(std::launch::async, [this] { chain.waitForRender(); });
        resultWithin(done);
    }
    std::vector<std::string> reads() const {
        std::vector<std::string> frames;
        for (const auto& call : source->calls)
            if (call.rfind("frameData", 0) == 0)
                frames.push_back(call.substr(10));
        return frames;
    }
};

std::vector<std::int64_t> range(std::int64_t first, std::int64_t count, std::int64_t step = 1) {
    std::vector<std::int64_t> frames;
    for (std::int64_t i = 0; i < count; ++i)
        frames.push_back(first + i * step);
    return frames;
}

} // namespace

TEST(ImageSdkRenderChainTest, WritesRequestsInOrderNumberedAcrossRequests) {
    Rig rig(Testing::rawClip(W, H, 30, 1000));
    rig.render(2, 3);
    rig.render(5, 2, -1);
    EXPECT_TRUE(rig.errors->errors().empty());

    EXPECT_EQ(rig.sink->writtenFrames(), (std::vector<std::int64_t>{2, 3, 4, 5, 4}));
    EXPECT_EQ(rig.reads(), (std::vector<std::string>{"2", "3", "4", "5", "4"}));
    for (std::size_t i = 0; i < rig.sink->frames.size(); ++i) {
        const auto& frame = rig.sink->frames[i];
        EXPECT_EQ(frame.index, i);
        EXPECT_EQ(frame.bytes, static_cast<std::size_t>(W * H * 6)); // rgb, 16 bits a sample
        EXPECT_EQ(frame.staticMetadata.application.pixelFormat, PixelFormat::RgbUShortInterleaved);
    }
    // Configured once, at the first frame of the first request: the output starts there.
    EXPECT_EQ(rig.sink->calls, (std::vector<std::string>{"close", "open"}));
    EXPECT_EQ(rig.sink->opened.front().clipInfo.clipStartFrameNumber, 1002);

    StaticMetadata final;
    rig.chain.getFinalMetadata(final);
    EXPECT_EQ(final.application.pixelFormat, PixelFormat::RgbUShortInterleaved);
    StaticMetadata planned;
    rig.chain.getOutputMetadata(planned);
    EXPECT_EQ(planned.clipInfo.clipStartFrameNumber, 1000);

    // A changed setup re-opens the sink at the next request's first frame; numbering goes on.
    rig.chain.reconfigure();
    EXPECT_EQ(errorMessage([&] { rig.chain.getFinalMetadata(final); }, ErrorCode::INVALID_STATE),
              "No image rendered yet");
    rig.render(7, 1);
    EXPECT_EQ(rig.sink->opened.back().clipInfo.clipStartFrameNumber, 1007);
    EXPECT_EQ(rig.sink->frames.back().index, 5u);
}

TEST(ImageSdkRenderChainTest, RefusesRequestsOutsideTheClipOrWithoutSetup) {
    Rig rig(Testing::rawClip(W, H, 20));
    struct Case {
        std::uint64_t first, count;
        std::int64_t step;
        ErrorCode code;
    };
    const Case refused[] = {
        {0, 0, 1, ErrorCode::INVALID_ARGUMENT},     {20, 1, 1, ErrorCode::INDEX_OUT_OF_BOUNDS},
        {3, 5, -1, ErrorCode::INDEX_OUT_OF_BOUNDS}, {15, 6, 1, ErrorCode::INDEX_OUT_OF_BOUNDS},
        {0, 3, 10, ErrorCode::INDEX_OUT_OF_BOUNDS},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.first);
        const ErrorValue e =
            Testing::catchError([&] { rig.chain.pushRenderRequest(c.first, c.count, c.step); });
        EXPECT_EQ(e.errorCode(), c.code) << e.msg();
    }
    rig.render(10, 11, -1); // ends at frame 0
    EXPECT_EQ(rig.sink->writtenFrames(), range(10, 11, -1));

    ImageSdkConfig config;
    ImageSdkRenderChain bare(config);
    bare.setClipSource(rig.source);
    bare.setRenderTarget(rig.sink, nullptr);
    EXPECT_EQ(errorMessage([&] { bare.pushRenderRequest(0, 1, 1); }, ErrorCode::INVALID_STATE),
              "RenderChain incomplete");

    // Without a source nothing is known of the clip any more.
    bare.setClipSource(nullptr);
    EXPECT_EQ(errorMessage([&] { bare.getInputMetadata(); }, ErrorCode::INVALID_STATE),
              "No ClipSource set, yet.");
    StaticMetadata out;
    out.clipInfo.clipDuration = 5;
    bare.getOutputMetadata(out);
    EXPECT_EQ(out, StaticMetadata());
}

TEST(ImageSdkRenderChainTest, ErrorOnAFrameIsReportedOnceAndTheNextRequestRendersWhole) {
    Rig rig;
    rig.source->failAt = 5;
    rig.chain.pushRenderRequest(0, 30, 1);
    rig.chain.pushRenderRequest(10, 3, 1); // queued behind: dropped with the rest
    rig.waitBounded();

    const auto errors = rig.errors->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].errorCode(), ErrorCode::FILE_IO_ERROR);
    EXPECT_STREQ(errors[0].msg(), "frame 5 unreadable");
    const auto written = rig.sink->writtenFrames();
    EXPECT_LE(written.size(), 5u); // frames after the failing one are never written
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i], static_cast<std::int64_t>(i));

    rig.render(20, 4);
    EXPECT_EQ(rig.errors->errors().size(), 1u);
    const auto after = rig.sink->writtenFrames();
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(std::vector<std::int64_t>(after.end() - 4, after.end()), range(20, 4));
}

TEST(ImageSdkRenderChainTest, CancellingDropsTheRestAndReleasesTheWaiter) {
    Rig rig;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    rig.sink->onPush = [open](std::uint64_t index) {
        if (index == 0)
            open.wait();
    };
    rig.chain.pushRenderRequest(0, 30, 1);
    auto waiting = std::async(std::launch::async, [&rig] { rig.chain.waitForRender(); });
    rig.chain.clearRenderQueue();
    gate.set_value();
    resultWithin(waiting);
    rig.waitBounded();
    EXPECT_LT(rig.sink->frames.size(), 30u);
    EXPECT_TRUE(rig.errors->errors().empty());

    const std::size_t before = rig.sink->frames.size();
    rig.render(25, 5);
    EXPECT_EQ(rig.sink->writtenFrames().size(), before + 5);
    EXPECT_EQ(rig.sink->writtenFrames().back(), 29);
}

TEST(ImageSdkRenderChainTest, EveryKindOfExceptionOnTheThreadsReachesTheHandler) {
    Rig rig;
    int calls = 0;
    rig.sink->onPush = [&calls](std::uint64_t) {
        if (++calls == 1)
            throw std::runtime_error("disk full");
        if (calls == 2)
            throw 42; // not even a standard exception
    };
    rig.render(0, 1);
    rig.render(1, 1);
    rig.source->standard = true;
    rig.source->failAt = 2;
    rig.render(2, 1);
    rig.render(3, 2);
    const auto errors = rig.errors->errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].errorCode(), ErrorCode::UNKNOWN_EXCEPTION);
    EXPECT_STREQ(errors[0].msg(), "disk full");
    EXPECT_EQ(errors[1].errorCode(), ErrorCode::UNKNOWN_EXCEPTION);
    EXPECT_EQ(errors[2].errorCode(), ErrorCode::UNKNOWN_EXCEPTION); // on the read thread
    EXPECT_STREQ(errors[2].msg(), "frame beyond the test's clip");
    // The threads survived all three and the next request is written whole.
    EXPECT_EQ(rig.sink->writtenFrames(), range(3, 2));
}

TEST(ImageSdkRenderChainTest, OnlyOneWaitAtATime) {
    Rig rig;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    rig.sink->onPush = [open](std::uint64_t index) {
        if (index == 0)
            open.wait();
    };
    rig.chain.pushRenderRequest(0, 2, 1);
    // Frame 0 is held in the sink, so neither wait can end before the gate opens: whichever comes
    // second is refused.
    auto waitOnce = [&rig]() -> std::string {
        try {
            rig.chain.waitForRender();
            return "";
        } catch (const ErrorValue& e) {
            return e.msg();
        }
    };
    auto a = std::async(std::launch::async, waitOnce);
    auto b = std::async(std::launch::async, waitOnce);
    for (int i = 0; i < 2000 && a.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
                    b.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
         ++i) {
    }
    gate.set_value();
    std::vector<std::string> outcomes{resultWithin(a), resultWithin(b)};
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"", "only one wait allowed at any given time"}));
    EXPECT_EQ(rig.sink->writtenFrames(), range(0, 2));
    rig.waitBounded(); // nothing queued: the marker passes the three threads
}

TEST(ImageSdkRenderChainTest, TemporalChainReadsPrechargeFramesThatNeverReachTheSink) {
    Testing::MemoryClipSource clip = Testing::rawClip(W, H, 40);
    clip.metadata.texture->textureGen1->textureGen1NoiseReduction.noiseReductionMode =
        Processing::NoiseReductionMode::Dnz1;
    Rig rig(std::move(clip));
    rig.render(20, 3);
    EXPECT_TRUE(rig.errors->errors().empty()) << rig.errors->errors().front().msg();
    EXPECT_EQ(rig.reads(), (std::vector<std::string>{"16", "17", "18", "19", "20", "21", "22"}));
    EXPECT_EQ(rig.sink->writtenFrames(), range(20, 3));
}

// The stand-in's transforms finish their work before push returns; the letterbox fill of a frame
// that stays on the simulated GPU is device work whose failure shows only in the frame's future.
TEST(ImageSdkRenderChainTest, FramesWhoseDeviceWorkFailedAreReportedAndNeverWritten) {
    // The stand-in goes back to what the environment describes when the test ends, also early: a GPU
    // left behind would be the next test's best device.
    struct SimulatedGpu {
        SimulatedGpu() {
            ZorvImageSdk::Testing::setSimulatedDevices(ZorvImageSdk::Platform::Metal::platformId(),
                                                       {ZorvImageSdk::Testing::SimulatedDevice{}});
        }
        ~SimulatedGpu() { ZorvImageSdk::Testing::reset(); }
    } const gpu;
    {
        Rig rig;
        rig.sink->where = Platform::Metal;
        rig.chain.setRenderTarget(rig.sink, nullptr);
        rig.chain.setRenderDevice(Platform::Metal, 0, nullptr);
        rig.chain.setLetterbox(Letterbox{W + 16, H, W, H});
        rig.chain.reconfigure();
        ZorvImageSdk::Testing::failCommandBuffers(true);
        rig.render(0, 1);
        ZorvImageSdk::Testing::failCommandBuffers(false);
        const auto errors = rig.errors->errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].errorCode(), ErrorCode::UNKNOWN_ERROR);
        EXPECT_TRUE(Testing::startsWith(errors[0].msg(), "frame 0 failed on device: ")) << errors[0].msg();
        EXPECT_TRUE(rig.sink->writtenFrames().empty());

        rig.render(5, 1);
        ASSERT_EQ(rig.sink->writtenFrames(), (std::vector<std::int64_t>{5}));
        EXPECT_EQ(rig.sink->frames[0].index, 0u);
        EXPECT_GE(rig.sink->frames[0].bytes,
                  static_cast<std::size_t>((W + 16) * H * 6)); // rows may be padded
    }
}

// Compressed frames vary in size: they are read into one host buffer that only grows and is shown to
// the decoder with each frame's own size.
TEST(ImageSdkRenderChainTest, FramesOfVaryingSizeShareAGrowingHostBuffer) {
    Testing::MemoryClipSource clip = Testing::rawClip(W, H, 4);
    clip.metadata.clipInfo.videoCodec = Clip::VideoCodec::ZorvcoreVbeStandard;
    clip.metadata.clipInfo.zorvRawPictureEssenceCoding.reset();
    clip.metadata.processing->minimumRequiredImageProcessingVersion = "2.12.1";
    clip.metadata.processing->imageProcessingModelParameterTables =
        std::vector<Processing::ImageProcessingModelParametersTable>{{{5, 6}, "", ""}};
    clip.metadata.texture->textureGen2 = Processing::TextureGen2{{1, 1, 2}, "tex.bin"};
    clip.metadata.imageSize.baseImageSampledSize = Recording::SampledImageRectangle{H, 0, 0, W};
    clip.metadata.imageSize.baseImageStoredSize = Recording::ImageSizeRectangle{H, W};
    clip.metadata.whiteBalance->colorimetricDataSetIdentifier =
        Processing::ColorimetricDataSetIdentifier::S3Z;
    clip.essence = ImageEssenceType::ZorvCoreVbe;
    std::uint32_t seed = 1;
    for (std::size_t f = 0; f < clip.images.size(); ++f) {
        // Flat frames code small, noisy ones large: small, large, small, large.
        std::vector<std::uint16_t> rgb(W * H * 3, 2048);
        if (f % 2)
            for (auto& v : rgb)
                v = static_cast<std::uint16_t>((seed = seed * 1103515245 + 12345) >> 20);
        clip.images[f] = ZorvImageSdk::Testing::encodeZorvCore(rgb, W, H);
    }
    ASSERT_LT(clip.images[0].size(), clip.images[1].size());
    Rig rig(std::move(clip));
    rig.render(0, 4);
    ASSERT_TRUE(rig.errors->errors().empty()) << rig.errors->errors().front().msg();
    ASSERT_EQ(rig.sink->writtenFrames(), range(0, 4));
    for (const auto& frame : rig.sink->frames)
        EXPECT_EQ(frame.bytes, static_cast<std::size_t>(W * H * 6));
}
