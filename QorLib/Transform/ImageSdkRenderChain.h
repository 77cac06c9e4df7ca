// Renders ranges of a clip source's frames through the image SDK into a clip sink, on three
// threads: read, render and write.
#pragma once

#include "IAsyncErrorHandler.h"
#include "IMemAllocator.h"
#include "Input/IClipSource.h"
#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/Letterbox.h"
#include "Output/IClipSink.h"
#include "Utils/Platform.h"

#include <cstdint>
#include <memory>

namespace QorLib::Sdk {

class ImageSdkConfig;

// Setters only record their change; the SDK chain is configured, and the sink closed and opened
// again, on the read thread at the first frame of the next request. Up to three frames are in
// flight. The sink numbers its frames 0, 1, 2, ... over the chain's whole life.
//
// Errors on the three threads never reach the caller: every one of them, whatever its kind, goes to
// the registered error handler, the pipeline is cleared (queued requests and frames are dropped, a
// waiting caller is released) and the threads stay ready for the next request. A frame whose
// device work reports failure is such an error and is never written.
//
// The caller's operations come from one thread; register the handler before the first request.
class ImageSdkRenderChain {
public:
    explicit ImageSdkRenderChain(ImageSdkConfig& config);
    ~ImageSdkRenderChain();
    ImageSdkRenderChain(const ImageSdkRenderChain&) = delete;
    ImageSdkRenderChain& operator=(const ImageSdkRenderChain&) = delete;

    // Clears the pipeline and configures the chain configuration for the clip; empty clears both.
    void setClipSource(std::shared_ptr<Input::IClipSource> source);
    // Clears the pipeline. With both given, their platforms must agree (INVALID_ARGUMENT). A sink
    // with no pixel format in common with the chain's output is refused (INVALID_FORMAT). The old
    // sink is released, not closed.
    void setRenderTarget(std::shared_ptr<Output::IClipSink> sink, std::shared_ptr<IMemAllocator> allocator);
    void setRenderDevice(Platform platform, std::uint32_t deviceIndex, void* deviceHandle);
    void registerAsyncErrorHandler(std::shared_ptr<IAsyncErrorHandler> handler);
    // Takes effect at the next reconfiguration (reconfigure()).
    void setLetterbox(const Letterbox& letterbox);
    void reconfigure();

    // Frames first, first + step, ... (count of them). Fails at once for count 0 (INVALID_ARGUMENT),
    // a range outside the clip (INDEX_OUT_OF_BOUNDS) or a chain without source, device or sink
    // (INVALID_STATE "RenderChain incomplete").
    void pushRenderRequest(std::uint64_t first, std::uint64_t count, std::int64_t step);
    void clearRenderQueue();
    // Blocks until everything queued before it has been written, or dropped after an error. One wait
    // at a time (INVALID_STATE). Returns at once once the pipeline has ended.
    void waitForRender();

    // INVALID_STATE "No ClipSource set, yet." without a source.
    const StaticMetadata& getInputMetadata() const;
    // What a configuration at frame 0 would produce; default metadata without a source.
    void getOutputMetadata(StaticMetadata& out) const;
    // The metadata of the last configuration; INVALID_STATE "No image rendered yet" before one or
    // while a reconfiguration is pending.
    void getFinalMetadata(StaticMetadata& out) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Sdk
