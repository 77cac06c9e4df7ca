// The render facade: a failed frame followed by a new request on the same renderer, fit-aspect
// letterboxing, default parameters that follow the squeeze, constraint checks and corrections,
// JSON parameters, and the choice and listing of devices.
#include "Transform/ImageSdkRenderer.h"
#include "ErrorCapture.h"
#include "RawClipFixture.h"
#include "Watchdog.h"

#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Testing.h>

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using namespace QorLib;
using namespace QorLib::Sdk;
using QorLib::Testing::errorMessage;
namespace Z = ZorvImageSdk;

namespace {

// Frame `failAt` of the clip cannot be read, once.
class FlakySource : public Testing::MemoryClipSource {
public:
    using Testing::MemoryClipSource::MemoryClipSource;
    // Inherited constructors leave out those that copy or move the base class, so building from a
    // finished clip needs this one.
    explicit FlakySource(Testing::MemoryClipSource clip) : Testing::MemoryClipSource(std::move(clip)) {}
    void frameData(std::uint64_t frame, span<std::uint8_t> image, span<span<std::uint8_t>> audio,
                   DynamicMetadata& out) override {
        if (static_cast<std::int64_t>(frame) == failAt) {
            // Cleared before the throw, so a later read of the same frame succeeds.
            failAt = -1;
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "frame " << frame << " unreadable");
        }
        Testing::MemoryClipSource::frameData(frame, image, audio, out);
    }
    // With -1 no frame of a clip matches and all reads go through to the base class.
    std::int64_t failAt = -1;
};

// A renderer wired to a source that can fail, a recording sink and an error list, on the CPU.
// Tests set up `source->failAt` or the parameters first, call render(), and then look at `sink`
// and `errors`.
struct Rig {
    ImageSdkRenderer renderer;
    std::shared_ptr<FlakySource> source;
    std::shared_ptr<Testing::RecordingSink> sink = std::make_shared<Testing::RecordingSink>();
    std::shared_ptr<Testing::ErrorList> errors = std::make_shared<Testing::ErrorList>();

    explicit Rig(Testing::MemoryClipSource clip) : source(std::make_shared<FlakySource>(std::move(clip))) {
        renderer.setClipSource(source);
        renderer.setRenderTarget(sink, nullptr);
        renderer.setRenderDevice(Platform::Cpu, 0, nullptr);
        renderer.registerAsyncErrorHandler(errors);
    }
    // Returns once the request has been written or dropped. A frame's failure does not throw here
    // but ends up in `errors`. The wait runs on a second thread so that resultWithin can watch it.
    void render(std::uint64_t first, std::uint64_t count) {
        renderer.pushRenderRequest(first, count, 1);
        auto done = std::async(std::launch::async, [this] { renderer.waitForRender(); });
        Testing::resultWithin(done);
    }
};

// Simulated devices are shared by the whole process. googletest calls TearDown after a failed
// assertion too, so they do not leak into the next test.
class Gpus : public ::testing::Test {
protected:
    void TearDown() override { Z::Testing::reset(); }
};

} // namespace

TEST(ImageSdkRendererTest, AFailedFrameLeavesTheRendererReadyForTheNextRequest) {
    Rig rig(Testing::rawClip(64, 32, 30));
    rig.source->failAt = 5;
    rig.render(0, 30);
    ASSERT_EQ(rig.errors->errors().size(), 1u);
    EXPECT_STREQ(rig.errors->errors()[0].msg(), "frame 5 unreadable");
    // An upper bound only: frames 0 to 4 precede the failure, but how many of them were written
    // depends on how far the threads had come.
    EXPECT_LE(rig.sink->frames.size(), 5u);

    rig.render(10, 5);
    // Still the one error from before, so the second request added none.
    EXPECT_EQ(rig.errors->errors().size(), 1u);
    const auto written = rig.sink->writtenFrames();
    ASSERT_GE(written.size(), 5u);
    // Compares only the tail, because the first request may have left anything from no frames to
    // five ahead of it.
    EXPECT_EQ(std::vector<std::int64_t>(written.end() - 5, written.end()),
              (std::vector<std::int64_t>{10, 11, 12, 13, 14}));
}

TEST(ImageSdkRendererTest, BoxedFitPutsTheWholePictureIntoTheRequestedFrame) {
    Rig rig(Testing::rawClip(64, 48, 4)); // 4:3 into 16:9
    ZorvRawDecoderParameters parameters;
    // At full height the 64x48 picture scales by 72 / 48 = 1.5 to 96x72, which leaves 32 of the
    // 128 columns to be filled.
    parameters.outputScaling = OutputScaling{128, 72};
    parameters.fitAspectMode = FitAspectMode::boxed;
    rig.renderer.setDecoderParameters(parameters);
    rig.render(0, 1);
    ASSERT_TRUE(rig.errors->errors().empty()) << rig.errors->errors().front().msg();
    ASSERT_EQ(rig.sink->frames.size(), 1u);
    // The stored size is given height first, while OutputScaling takes the width first.
    EXPECT_EQ(rig.sink->opened.back().imageSize.storedSize, (Recording::ImageSizeRectangle{72, 128}));
    // 128 * 72 pixels at three 16-bit samples. This is a lower bound, as the rows of a boxed frame
    // may be padded.
    EXPECT_GE(rig.sink->frames[0].bytes, std::size_t{128 * 72 * 6});

    // Cropped instead: the picture is cut to the frame's shape and nothing is boxed.
    parameters.fitAspectMode = FitAspectMode::cropped;
    rig.renderer.setDecoderParameters(parameters);
    rig.render(1, 1);
    ASSERT_TRUE(rig.errors->errors().empty()) << rig.errors->errors().front().msg();
    EXPECT_EQ(rig.sink->opened.back().imageSize.storedSize, (Recording::ImageSizeRectangle{72, 128}));
    // Exact this time. A 16:9 cut of 64x48 is 64x36, which doubles to 128x72 and fills the frame
    // without a box.
    EXPECT_EQ(rig.sink->frames.back().bytes, std::size_t{128 * 72 * 6});
}

TEST(ImageSdkRendererTest, DefaultParametersFollowTheLensSqueeze) {
    ImageSdkRenderer renderer;
    EXPECT_EQ(errorMessage([&] { renderer.getDefaultDecoderParameters(); }, ErrorCode::INVALID_STATE),
              "No ClipSource set, yet.");
    // Only the first pair names its type; the second is a plain braced list and takes it over. A
    // factor of "2/1" must give 2.0, and a clip without one 1.0.
    for (const auto& [squeeze, expected] :
         {std::pair<std::optional<std::string>, float>{"2/1", 2.0f}, {std::nullopt, 1.0f}}) {
        auto clip = std::make_shared<Testing::MemoryClipSource>(Testing::rawClip(64, 32, 2));
        if (squeeze) {
            clip->metadata.descriptiveMetadataSets.lensDevice.emplace();
            clip->metadata.descriptiveMetadataSets.lensDevice->lensSqueezeFactor = *squeeze;
        }
        // The same renderer gets both clips, so the second round also shows that the squeeze of
        // 2.0 does not outlast its clip.
        renderer.setClipSource(clip);
        const auto parameters = renderer.getDefaultDecoderParameters();
        ASSERT_NE(parameters->toZorvRawDecoderParameters(), nullptr);
        EXPECT_EQ(parameters->lensSqueezeOverride, expected);
        EXPECT_EQ(parameters->fitAspectMode, FitAspectMode::none);
    }
}

// calculateDecoderConstraints does two things: it fills in the constraints for the current clip
// and corrects the parameters it is given. It returns true if they already fitted and false if it
// had to change them.
TEST(ImageSdkRendererTest, ParametersOutsideTheConstraintsAreCorrectedInPlace) {
    ImageSdkRenderer renderer;
    renderer.setClipSource(std::make_shared<Testing::MemoryClipSource>(Testing::rawClip(64, 32, 2)));

    ZorvRawDecoderParameters fitting;
    fitting.colorTemperatureOverride = 5600;
    ZorvRawDecoderConstraints constraints;
    // The call works on its argument in place, so a copy is passed and compared with the untouched
    // original.
    ZorvRawDecoderParameters unchanged = fitting;
    EXPECT_TRUE(renderer.calculateDecoderConstraints(unchanged, constraints));
    EXPECT_EQ(unchanged, fitting);
    EXPECT_EQ(constraints.lensSqueezeOverride, (DefaultMinMax<float>{1.0f, 0.5f, 2.0f}));
    EXPECT_EQ(constraints.fitAspectMode.entries.size(), 3u);

    ZorvRawDecoderParameters hot;
    hot.colorTemperatureOverride = 20000;
    EXPECT_FALSE(renderer.calculateDecoderConstraints(hot, constraints));
    // Too high a temperature is pulled back to the nearest limit and not reset to the default.
    EXPECT_EQ(hot.colorTemperatureOverride, constraints.colorTemperatureOverride.maxValue);

    // Outside the size range: the default width, the requested shape kept.
    ZorvRawDecoderParameters huge;
    huge.outputScaling = OutputScaling{20000, 10000};
    EXPECT_FALSE(renderer.calculateDecoderConstraints(huge, constraints));
    // The default is optional, so it is asserted before the next line dereferences it.
    ASSERT_TRUE(constraints.outputScaling.targetWidth.defaultValue);
    EXPECT_EQ(huge.outputScaling->targetWidth, *constraints.outputScaling.targetWidth.defaultValue);
    // The request was 2:1, so whatever the default width is, the height must be half of it.
    EXPECT_EQ(huge.outputScaling->targetHeight, huge.outputScaling->targetWidth / 2);

    // A masked photosite outside the picture is dropped; the others stay in order.
    ZorvRawDecoderParameters masked;
    // The clip is 64x32, so the column or row 100000 lies far outside it, whichever way the pair
    // is read.
    masked.userPixelMask = UserPixelMask{{{1, 2}, {100000, 3}, {5, 6}}};
    renderer.calculateDecoderConstraints(masked, constraints);
    EXPECT_EQ(masked.userPixelMask->pixelCoordinate, (std::vector<PixelCoordinate>{{1, 2}, {5, 6}}));

    // By now `hot` has been corrected, so the refusal can only come from the kind of the
    // constraints, which must match that of the parameters.
    ZorvCoreDecoderConstraints otherKind;
    EXPECT_EQ(
        errorMessage([&] { renderer.calculateDecoderConstraints(hot, otherKind); }, ErrorCode::INVALID_STATE),
        "Error fixing SDK parameters: constraints are no ZORVRAW constraints");
}

// A lens record or an override may hold any factor; the boxed picture's least size follows the squeeze
// only as far as the decoder renders one (0.5 to 2), where a factor of 300000000 overflowed it.
TEST(ImageSdkRendererTest, BoxedLeastSizesFollowTheSqueezeOnlyWithinTheRenderedRange) {
    // The reference values: least sizes for a clip without a squeeze factor. Declared outside the
    // block because the cases below are computed from them.
    ZorvRawDecoderConstraints plain;
    {
        ImageSdkRenderer renderer;
        renderer.setClipSource(std::make_shared<Testing::MemoryClipSource>(Testing::rawClip(64, 32, 2)));
        ZorvRawDecoderParameters boxed;
        boxed.fitAspectMode = FitAspectMode::boxed;
        boxed.outputScaling = OutputScaling{128, 72};
        renderer.calculateDecoderConstraints(boxed, plain);
    }
    const std::uint32_t width = plain.outputScaling.targetWidth.minValue;
    const std::uint32_t height = plain.outputScaling.targetHeight.minValue;
    struct Case {
        const char* squeeze;
        std::uint32_t width;
        std::uint32_t height;
    };
    // A squeeze above 1 raises the least width and one below 1 the least height. The extreme
    // factors must give the same as the ends of the range: 300000000/1 counts as 2 and doubles the
    // width, 1/2147483647 counts as 0.5 and doubles the height.
    for (const Case& c : {Case{"2/1", width * 2, height}, Case{"300000000/1", width * 2, height},
                          Case{"1/2", width, height * 2}, Case{"1/2147483647", width, height * 2}}) {
        SCOPED_TRACE(c.squeeze);
        auto clip = std::make_shared<Testing::MemoryClipSource>(Testing::rawClip(64, 32, 2));
        clip->metadata.descriptiveMetadataSets.lensDevice.emplace();
        clip->metadata.descriptiveMetadataSets.lensDevice->lensSqueezeFactor = c.squeeze;
        ImageSdkRenderer renderer;
        renderer.setClipSource(clip);
        ZorvRawDecoderParameters boxed;
        boxed.fitAspectMode = FitAspectMode::boxed;
        // The same scaling and fit as for the reference, so that the squeeze is the only
        // difference.
        boxed.outputScaling = OutputScaling{128, 72};
        ZorvRawDecoderConstraints constraints;
        renderer.calculateDecoderConstraints(boxed, constraints);
        EXPECT_EQ(constraints.outputScaling.targetWidth.minValue, c.width);
        EXPECT_EQ(constraints.outputScaling.targetHeight.minValue, c.height);
    }
}

TEST(ImageSdkRendererTest, JsonParametersAreValidatedFirst) {
    const auto parameters =
        ImageSdkRenderer::zorvrawParametersFromJson(R"({"colorTemperatureOverride": 5600})");
    ASSERT_NE(parameters->toZorvRawDecoderParameters(), nullptr);
    EXPECT_EQ(parameters->colorTemperatureOverride, 5600u);
    // An empty object is valid: every field may be left out.
    EXPECT_NE(ImageSdkRenderer::zorvcoreParametersFromJson("{}")->toZorvCoreDecoderParameters(), nullptr);

    // Both values break their limits in one document, which shows that the check goes on after the
    // first violation.
    const std::string message = errorMessage(
        [] {
            ImageSdkRenderer::zorvrawParametersFromJson(
                R"({"colorTemperatureOverride": 100, "tintOverride": 99})");
        },
        ErrorCode::INVALID_FORMAT);
    // Every violation is named, each line ended by a line feed.
    EXPECT_NE(message.find("[colorTemperatureOverride]"), std::string::npos) << message;
    EXPECT_NE(message.find("[tintOverride]"), std::string::npos) << message;
    EXPECT_EQ(message.back(), '\n');
}

TEST_F(Gpus, ChoosesAndListsDevices) {
    // Holds before any device is simulated: with no GPU to choose, the CPU is the best platform.
    EXPECT_EQ(ImageSdkRenderer::bestRenderPlatform(), Platform::Cpu);
    std::ostringstream cpu;
    ImageSdkRenderer::listDevices(cpu, Platform::Cpu);
    EXPECT_EQ(cpu.str(), "'cpu' platform has 1 available device(s):\nDevice[0]: CPU\n");

    // The display entry has the highest number, 9, but its third field is set and it is passed
    // over. Of the rest, "second" and "third" tie at 5 and the earlier one wins, hence index 2
    // below.
    Z::Testing::setSimulatedDevices(Z::Platform::Metal::platformId(),
                                    {{"first", 3}, {"display", 9, true}, {"second", 5}, {"third", 5}});
    EXPECT_EQ(ImageSdkRenderer::bestRenderPlatform(), Platform::Metal);
    EXPECT_EQ(ImageSdkRenderer::bestRenderDevice(Platform::Metal), 2u);
    std::ostringstream metal;
    ImageSdkRenderer::listDevices(metal, Platform::Metal);
    // The listing keeps the order in which the devices were set and includes the one passed over,
    // so its numbers are the indices that bestRenderDevice returns.
    EXPECT_EQ(metal.str(), "'metal' platform has 4 available device(s):\nDevice[0]: first\nDevice[1]: "
                           "display\nDevice[2]: second\nDevice[3]: third\n");

    // Set without a reset after the Metal devices, and Cuda becomes the best platform. Its only
    // device is chosen although its number is 0.
    Z::Testing::setSimulatedDevices(Z::Platform::Cuda::platformId(), {{"unranked", 0}});
    EXPECT_EQ(ImageSdkRenderer::bestRenderPlatform(), Platform::Cuda);
    EXPECT_EQ(ImageSdkRenderer::bestRenderDevice(Platform::Cuda), 0u);
    EXPECT_EQ(errorMessage([] { ImageSdkRenderer::bestRenderDevice(Platform::None); }), "No Platform");
}
