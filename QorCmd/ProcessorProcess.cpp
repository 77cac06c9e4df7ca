// Process mode: each clip rendered through the image pipeline into its output, and the decoder
// parameters and look a recipe asks for.
#include "IAsyncErrorHandler.h"
#include "Input/ReadFile.h"
#include "Look/LookFile.h"
#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Output/ProResWriter.h"
#include "QorCmd/ClipRun.h"
#include "QorCmd/Processor.h"
#include "QorCmd/RecipeSetup.h"
#include "Result.h"
#include "Transform/ImageSdkRenderer.h"
#include "Utils/IoUtils.h"

#include <cmath>
#include <mutex>

namespace QorCmd {

namespace {

using QorLib::ErrorCode;

// Keeps the first error the render threads report.
class ErrorHandler : public QorLib::IAsyncErrorHandler {
public:
    // Render threads may call this at the same moment, so the lock covers both the test and the
    // assignment.
    void reportAsyncError(const QorLib::Result& result) override {
        const std::lock_guard<std::mutex> lock(mutex);
        // A Result tests true while it stands for success, so a new one is stored only as long as
        // nothing has failed yet. If error X arrives and then error Y, X is stored, `held` turns
        // false and Y is dropped.
        if (held)
            held = result;
    }
    // Hands out a copy made under the lock. renderClip asks for it after waitForRender, when the
    // requested frames are done.
    QorLib::Result result() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return held;
    }

private:
    mutable std::mutex mutex;
    QorLib::Result held;
};

bool isFloatFormat(QorLib::PixelFormat format) {
    const auto value = static_cast<int>(format);
    return value == 2 || value == 8 || value == 10;
}

// Halves go away from zero, not to the even neighbour: 2.5 gives 3 and -2.5 gives -3.
std::int32_t roundAway(double value) {
    return static_cast<std::int32_t>(std::lround(value));
}

// One clip: true when its output is complete; false when it failed or the recipe's start lies past
// its end (skipped, not failed).
bool renderClip(const Recipe& recipe, const SourcePtr& source, WriterPtr& writer, QorLib::Platform platform,
                std::int32_t device, std::string& errorExitReason, const OutputStaging& staging) {
    checkSourceForUnknownMxfLabels(source.get());
    QorLib::StaticMetadata metadata;
    source->staticMetadata(metadata);

    // Taken from the path the writer works on, which is the staged one, so both format checks
    // below rely on the staged name keeping the output's extension.
    const std::string extension = QorLib::getExtension(writer->path());
    if (extension == ".exr" && (recipe.embeddedLook || recipe.zorvLookFile))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Rendering to EXR not possible together with application of look.");
    if (extension == ".mxf" && !recipe.videoCodec)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Rendering to MXF/ProRes not possible without defining codec (e.g. '--video-codec "
                     "prores4444xq').");

    std::uint64_t start = 0;
    std::uint64_t duration = 0;
    // A start past the clip's end leaves here before a renderer exists. The output is passed by
    // its final name, not its staged one.
    if (!tryGetStartAndDuration(metadata, start, duration, recipe, source->path(),
                                staging.finalPath(std::string(writer->path()))))
        return false;

    refuseUnprocessable(metadata, source->path());
    QorLib::Sdk::ImageSdkRenderer renderer;
    renderer.setClipSource(source);
    renderer.setRenderTarget(writer, nullptr);
    renderer.setRenderDevice(platform, static_cast<std::uint32_t>(device), nullptr);

    // Width wins when the recipe gives both sizes; the other side follows from the display
    // rectangle. With a 4096 x 2304 display the aspect is about 1.778, so a width of 1920 gives a
    // height of 1080, and a height of 1080 alone gives 1920.
    if (auto* prores = dynamic_cast<QorLib::Output::ProResWriter*>(writer.get())) {
        const auto& display = metadata.imageSize.displayRect;
        const float aspect = static_cast<float>(display.width) / static_cast<float>(display.height);
        if (recipe.outputWidth)
            prores->setOutputScaling(*recipe.outputWidth, roundAway(*recipe.outputWidth / aspect));
        else if (recipe.outputHeight)
            prores->setOutputScaling(roundAway(*recipe.outputHeight * aspect), *recipe.outputHeight);
    }

    const auto formats = writer->supportedPixelFormats();
    // A single format that is not a float one makes this false, even if the writer takes float
    // formats as well.
    const bool floatOutput = std::all_of(formats.begin(), formats.end(), isFloatFormat);
    setupParamsAndLook(renderer, recipe, metadata, floatOutput, source->path());

    // Errors on the render threads do not arrive here as exceptions; the handler collects them. It
    // is registered before the request is pushed, so that an early failure is not missed.
    const auto handler = std::make_shared<ErrorHandler>();
    renderer.registerAsyncErrorHandler(handler);
    renderer.pushRenderRequest(start, duration, 1);
    renderer.waitForRender();

    // Read only after waitForRender: asked sooner, a later frame could still fail unnoticed.
    const QorLib::Result outcome = handler->result();
    if (!outcome) {
        // A clip with a failed frame is a failed clip: its output is not finished as if it were whole.
        failClip("Error during rendering: ", std::runtime_error(outcome.msg()), writer, errorExitReason,
                 staging);
        // Returned, not thrown: failClip has already recorded this failure, and an exception would
        // make the catch in process() record it again.
        return false;
    }
    // An exception from closing reaches process() as well, so the clip counts as complete only
    // once the writer has closed.
    writer->close();
    return true;
}

} // namespace

// Clips are rendered one after another. A clip that throws is recorded and its output finished as
// incomplete, then the loop goes on to the next.
void Processor::process(QorLib::Platform platform, std::int32_t device) {
    const std::size_t count = sourceSinkPairs.size();
    for (std::size_t i = 1; i <= count; ++i) {
        auto& [source, writer] = sourceSinkPairs[i - 1];
        logInfo("processing " + std::string(source->path()) + " to " + outputPath(writer) +
                " using platform '" + QorLib::toString(platform) + "' on device index " +
                std::to_string(device));
        // Copied up front: failClip is handed the writer itself, and finishOutput needs the path
        // however the render ended.
        const std::string staged(writer->path());
        bool complete = false;
        try {
            complete = renderClip(recipe, source, writer, platform, device, errorExitReason, staging);
        } catch (const std::exception& e) {
            failClip("process failed with: ", e, writer, errorExitReason, staging);
            sayDamage(*source);
        }
        // Reached for complete, failed and skipped clips alike; `complete` stays false unless
        // renderClip returned true.
        finishOutput(writer, staged, complete);
        // The percentage is cut off, not rounded: clip 2 of 3 reports 66%. It counts clips
        // handled, failed ones included.
        if (count > 1)
            logInfo(
                "batch progress: clip " + std::to_string(i) + " of " + std::to_string(count) + " [" +
                std::to_string(static_cast<int>(static_cast<float>(i) * 100.0f / static_cast<float>(count))) +
                "%]");
    }
}

} // namespace QorCmd
