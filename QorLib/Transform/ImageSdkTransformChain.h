// A configured chain of SDK transform abstractions turned into live instances on one device, and
// the per-frame work packages that push a frame through them.
#pragma once

#include "IMemAllocator.h"
#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/Letterbox.h"
#include "Transform/BoxedAllocator.h"
#include "Utils/PixelFormat.h"
#include "Utils/Platform.h"

#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/SharedPtr.h>
#include <ZorvImageSdk/Transform/AsyncSample.h>
#include <ZorvImageSdk/Transform/TransformAbstraction.h>
#include <ZorvImageSdk/Transform/TransformInstance.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace QorLib::Sdk {

// The SDK's id of a platform: None throws INVALID_VALUE "No Platform", values outside the enum
// NOT_IMPLEMENTED "Unknown Platform".
ZorvImageSdk::Types::UUID toSdkPlatform(Platform platform);

// Bytes per pixel of an output format. The Bayer formats answer 8 although a photosite is 2 bytes:
// only the boxed output formats use it. None and unknown values throw INVALID_VALUE "Invalid PixelFormat".
std::uint8_t getPixelSize(PixelFormat format);

// Setters only record; configure applies them (device, queues and allocators are rebuilt only when
// what they depend on changed). Work packages are independent copies, so one made before a later
// configure keeps the old instances alive. Failures are ErrorValue.
//
// Threads: the setters, isConfigured and makeWorkPackage may be called from any thread; configure
// must not overlap makeWorkPackage or a running work package (the render chain serialises them).
// Work packages may run at the same time on several threads; the instances they share are only ever
// pushed from the render chain's one render thread.
class ImageSdkTransformChain {
public:
    using SamplePtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IAsyncSample>;
    using AbstractionPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>;
    using AllocatorPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>;

    struct WorkPackage {
        ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IComputeDevice> device;
        ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ICommandQueueProvider> queue;
        AllocatorPtr renderAllocator;
        AllocatorPtr outputAllocator;
        AllocatorPtr hostAllocator;
        ZorvImageSdk::SharedPtr<BoxedAllocator> boxedAllocator;
        std::shared_ptr<StaticMetadata> outputMetadata;
        std::vector<ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformInstance>> instances;
        Platform renderPlatform = Platform::None;
        Platform outputPlatform = Platform::None;

        // Pushes the frame through every instance. output stays empty while a temporal instance
        // still collects its history; on failure output is left untouched.
        void push(std::uint64_t frame, SamplePtr input, SamplePtr& output);
    };

    // (input, output, output metadata): runs the package and hands out its output metadata.
    using WorkFunction = std::function<void(SamplePtr, SamplePtr&, std::shared_ptr<StaticMetadata>&)>;

    ImageSdkTransformChain();
    ~ImageSdkTransformChain();
    ImageSdkTransformChain(const ImageSdkTransformChain&) = delete;
    ImageSdkTransformChain& operator=(const ImageSdkTransformChain&) = delete;

    // An empty allocator lets configure choose the default output allocator.
    void setOutputAllocator(std::shared_ptr<IMemAllocator> allocator, Platform outputPlatform);
    void setProcessingDevice(Platform platform, std::uint32_t deviceIndex, void* deviceHandle);
    void setLetterbox(const Letterbox& letterbox);
    // Whether a processing device was set.
    bool isConfigured() const;

    // softLetterbox: the sink records the letterbox in its metadata instead of painted bars.
    void configure(const std::vector<AbstractionPtr>& abstractions,
                   std::shared_ptr<StaticMetadata> outputMetadata, bool softLetterbox);

    bool isTemporal() const;
    Platform renderPlatform() const;
    // Where a frame's input is read into: CPU memory when the first instance works on the CPU, else
    // the device's pinned host memory. Needs a configured chain (std::out_of_range otherwise).
    AllocatorPtr hostInputAllocator() const;
    // A package for one frame, on the next of the device's queues in turn.
    WorkFunction makeWorkPackage(std::uint64_t frame);

private:
    WorkPackage m_template;
    std::vector<ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ICommandQueueProvider>> m_queues;
    std::uint32_t m_deviceIndex = 0;
    void* m_deviceHandle = nullptr;
    std::uint8_t m_nextQueue = 0;
    mutable std::mutex m_mutex;
    AllocatorPtr m_outputAllocator;
    AllocatorPtr m_cpuAllocator;
    Letterbox m_letterbox;
    Platform m_requestedPlatform = Platform::None;
    Platform m_requestedOutputPlatform = Platform::None;
    std::uint32_t m_requestedDeviceIndex = 0;
    void* m_requestedDeviceHandle = nullptr;
};

} // namespace QorLib::Sdk
