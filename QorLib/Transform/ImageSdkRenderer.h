// The one object through which a front end renders a clip with the image SDK: the chain
// configuration and the render chain together, with decoder-parameter defaults, constraint checks
// and corrections, parameters from JSON or XML, and the choice and listing of processing devices.
#pragma once

#include "IAsyncErrorHandler.h"
#include "IMemAllocator.h"
#include "Input/IClipSource.h"
#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/DecoderConstraints.h"
#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Metadata/Sdk/LookTransformConstraints.h"
#include "Output/IClipSink.h"
#include "Result.h"
#include "Utils/Platform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

namespace QorLib::Sdk {

// One renderer per clip output: construct, set source, target, device, parameters, look and error
// handler, push requests and wait, destroy. Setters only record; the SDK chain is built on the render
// chain's read thread at the next request. Rendering errors never come out of waitForRender: they
// reach the registered handler. Other failures are ErrorValue. Called from one front-end thread.
class ImageSdkRenderer {
public:
    ImageSdkRenderer();
    ~ImageSdkRenderer();
    ImageSdkRenderer(const ImageSdkRenderer&) = delete;
    ImageSdkRenderer& operator=(const ImageSdkRenderer&) = delete;

    void setClipSource(std::shared_ptr<Input::IClipSource> source);
    // Back to the no-source state; sink and device stay.
    void clear();
    bool isConfigured() const;
    bool isValid() const;

    // Applies the fit-aspect mode (letterbox or crop) to a copy and hands it to the chain. A mode
    // other than none needs a source (INVALID_STATE "No ClipSource set, yet.").
    void setDecoderParameters(const DecoderParameters& parameters);
    void setLookDescriptor(const LookDescriptor& look);
    void clearLookDescriptor();
    void getOutputMetadata(StaticMetadata& out) const;
    void getFinalMetadata(StaticMetadata& out) const;
    // The decoder's defaults with the clip's lens squeeze and no fit-aspect mode.
    std::unique_ptr<DecoderParameters> getDefaultDecoderParameters() const;
    LookDescriptor getDefaultLookDescriptor() const;
    std::optional<LookDescriptor> getLookDescriptor() const;
    // True when the parameters fit the SDK's constraints for the clip. Otherwise they are corrected
    // in place and false comes back; parameters that cannot be corrected are restored and
    // INVALID_ARGUMENT is thrown. constraints receives the constraints, adapted to fitting and squeeze.
    bool calculateDecoderConstraints(DecoderParameters& parameters, DecoderConstraints& constraints);
    bool calculateLookParametersConstraints(const LookDescriptor& look,
                                            LookTransformConstraints& constraints);
    void reportConfiguration() const;
    Result status() const;

    void registerAsyncErrorHandler(std::shared_ptr<IAsyncErrorHandler> handler);
    void setRenderDevice(Platform platform, std::uint32_t deviceIndex, void* deviceHandle);
    void setRenderTarget(std::shared_ptr<Output::IClipSink> sink, std::shared_ptr<IMemAllocator> allocator);
    void pushRenderRequest(std::uint64_t first, std::uint64_t count, std::int64_t step);
    void clearRenderQueue();
    void waitForRender();

    static std::unique_ptr<DecoderParameters> parametersFromXml(std::string_view xml);
    // Validated against the parameters schema first: INVALID_FORMAT with one line per violation.
    static std::unique_ptr<DecoderParameters> zorvrawParametersFromJson(std::string_view json);
    static std::unique_ptr<DecoderParameters> zorvcoreParametersFromJson(std::string_view json);
    // The first available of CUDA, Metal and OpenCL, else the CPU.
    static Platform bestRenderPlatform();
    // The highest-ranked device that is not excluded; 0 when none ranks above 0.
    static std::uint32_t bestRenderDevice(Platform platform);
    static void listDevices(std::ostream& out, Platform platform);
    // False when the metadata holds no look that converts; never throws. A look that is there but cannot
    // be used (a CDL value out of range) is logged as a warning with the reason.
    static bool tryGetEmbeddedLook(const StaticMetadata& metadata, LookDescriptor& look);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace QorLib::Sdk
