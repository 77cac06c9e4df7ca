// Transform abstractions turned into instances on a device; one work package per frame.
#include "Transform/ImageSdkTransformChain.h"
#include "Logger.h"
#include "Result.h"
#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "Transform/MultiFuture.h"
#include "Transform/ProResDecoder/ProResDecoderAbstraction.h"
#include "Transform/ProResDecoder/ProResDecoderTransform.h"
#include "Transform/SdkAllocator.h"

#include <ZorvImageSdk/Platform.h>

#include <atomic>
#include <stdexcept>

namespace QorLib::Sdk {

namespace Z = ZorvImageSdk;

namespace {

// Builds and runs the per-frame processing path. The setters record requests under the mutex, and
// configure turns them into a device, queues, allocators and a list of instances, all kept in one
// template package. makeWorkPackage copies that template and adds a queue, and the copy's push
// feeds each instance's sample into the next one. A device and an output platform have to be set
// before configure, and configure has to succeed before a package can run, because push refuses an
// empty instance list.
constexpr std::uint64_t cpuAllocatorArgument = 0x100000000ULL;
constexpr std::uint64_t renderAllocatorArgument = 0x80000000ULL;
constexpr std::uint64_t pinnedHostAllocatorArgument = 0xC0000000ULL;
// Black with the alpha opaque in 16-bit video-range A, Y, Cb, Cr.
constexpr std::uint64_t aycbcrFillPattern = 0x808080800010FFFFULL;

// Shared by the whole process, so the fallback message appears once however many chains are
// configured.
std::atomic<bool> hdeFallbackLogged{false};

} // namespace

Z::Types::UUID toSdkPlatform(Platform platform) {
    switch (platform) {
    case Platform::None:
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "No Platform");
    case Platform::Cpu:
        return Z::Platform::Cpu::platformId();
    case Platform::OpenCl:
        return Z::Platform::OpenCl::platformId();
    case Platform::Metal:
        return Z::Platform::Metal::platformId();
    case Platform::Cuda:
        return Z::Platform::Cuda::platformId();
    }
    QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED, "Unknown Platform");
}

std::uint8_t getPixelSize(PixelFormat format) {
    // Indexed by the enum's numeric value, so the entries must stay in the enum's order and a new
    // format needs a new entry. Value 9 gives 6 bytes, while 12 is past the last entry and throws.
    static constexpr std::uint8_t sizes[] = {0, 2, 4, 8, 8, 8, 8, 8, 16, 6, 12, 8};
    const auto value = static_cast<std::uint8_t>(format);
    // The entries are one byte each, so sizeof is also their number.
    if (value == 0 || value >= sizeof(sizes))
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid PixelFormat");
    return sizes[value];
}

// The CPU allocator is made once and outlives changes of the processing device, because
// hostInputAllocator may need plain CPU memory even when rendering happens elsewhere.
ImageSdkTransformChain::ImageSdkTransformChain() {
    Z::SharedPtr<Z::Platform::IComputeDevice> cpu;
    if (!Z::deviceManager().createDevice(Z::Platform::Cpu::platformId(), 0, cpu) || !cpu)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't create SDK CPU device.");
    if (!cpu->createMemoryAllocator(cpuAllocatorArgument, m_cpuAllocator) || !m_cpuAllocator)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't create SDK CPU MemAllocator.");
}

ImageSdkTransformChain::~ImageSdkTransformChain() = default;

void ImageSdkTransformChain::setOutputAllocator(std::shared_ptr<IMemAllocator> allocator,
                                                Platform outputPlatform) {
    std::lock_guard lock(m_mutex);
    // A null allocator is stored as an empty pointer, which configure takes as the request for its
    // default.
    m_outputAllocator =
        allocator ? AllocatorPtr(Z::makeShared<SdkAllocator>(std::move(allocator))) : AllocatorPtr();
    m_requestedOutputPlatform = outputPlatform;
}

void ImageSdkTransformChain::setProcessingDevice(Platform platform, std::uint32_t deviceIndex,
                                                 void* deviceHandle) {
    std::lock_guard lock(m_mutex);
    m_requestedPlatform = platform;
    m_requestedDeviceIndex = deviceIndex;
    m_requestedDeviceHandle = deviceHandle;
}

void ImageSdkTransformChain::setLetterbox(const Letterbox& letterbox) {
    std::lock_guard lock(m_mutex);
    m_letterbox = letterbox;
}

bool ImageSdkTransformChain::isConfigured() const {
    std::lock_guard lock(m_mutex);
    return m_requestedPlatform != Platform::None;
}

// The steps build on each other: device and queues first, then the host, output and letterbox
// allocators, and the instances last. The metadata passed in is changed in place when a letterbox
// is set.
void ImageSdkTransformChain::configure(const std::vector<AbstractionPtr>& abstractions,
                                       std::shared_ptr<StaticMetadata> outputMetadata, bool softLetterbox) {
    bool newDevice = false;
    bool platformChanged = false;
    Letterbox letterbox;
    {
        // The lock covers just the copying of the requests, so setters on other threads aren't
        // blocked while the SDK creates devices and instances.
        std::lock_guard lock(m_mutex);
        platformChanged = m_template.renderPlatform != m_requestedPlatform;
        // The comparison has to come before the assignments below, which overwrite the old values.
        // An empty queue list means that no device has been set up yet.
        newDevice = platformChanged || m_queues.empty() || m_requestedDeviceIndex != m_deviceIndex ||
                    m_requestedDeviceHandle != m_deviceHandle;
        m_template.renderPlatform = m_requestedPlatform;
        m_deviceIndex = m_requestedDeviceIndex;
        m_deviceHandle = m_requestedDeviceHandle;
        m_template.outputAllocator = m_outputAllocator;
        m_template.outputPlatform = m_requestedOutputPlatform;
        letterbox = m_letterbox;
    }
    const Platform render = m_template.renderPlatform;
    // Throws for Platform::None, so configuring without a processing device stops before anything
    // is created.
    const Z::Types::UUID renderId = toSdkPlatform(render);
    const Z::Types::UUID cpuId = Z::Platform::Cpu::platformId();

    if (newDevice) {
        Z::SharedPtr<Z::Platform::IComputeDevice> device;
        const Z::Result made =
            m_deviceHandle ? Z::deviceManager().createDevice(renderId, m_deviceHandle, m_deviceIndex, device)
                           : Z::deviceManager().createDevice(renderId, m_deviceIndex, device);
        if (!made || !device)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Renderer couldn't create SDK device: " << made.msg());
        m_template.device = device;
        std::vector<Z::SharedPtr<Z::Platform::ICommandQueueProvider>> queues;
        // Several queues let consecutive frames be spread over a device; the CPU gets one.
        const std::size_t queueCount = render == Platform::Cpu ? 1 : 3;
        for (std::size_t i = 0; i < queueCount; ++i) {
            Z::SharedPtr<Z::Platform::ICommandQueueProvider> queue;
            const Z::Result result = device->createCommandQueue(queue);
            if (!result || !queue)
                QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                             "Renderer couldn't create cmd queue: " << result.msg());
            queues.push_back(std::move(queue));
        }
        {
            // The queues are collected in a local list first, so a failure halfway leaves the old
            // list in place. The index restarts with the new list: an index of 2 left from three
            // queues would be out of range for the CPU's single one.
            std::lock_guard lock(m_mutex);
            m_queues = std::move(queues);
            m_nextQueue = 0;
        }
        AllocatorPtr renderAllocator;
        const Z::Result result = device->createMemoryAllocator(renderAllocatorArgument, renderAllocator);
        if (!result || !renderAllocator)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                         "Renderer couldn't create render allocator: " << result.msg());
        m_template.renderAllocator = renderAllocator;
    }

    if (platformChanged || !m_template.hostAllocator) {
        // On the CPU, host memory and render memory are the same kind, so the plain allocator
        // serves. Another device gets host memory pinned for its transfers.
        if (render == Platform::Cpu) {
            m_template.hostAllocator = m_cpuAllocator;
        } else {
            AllocatorPtr host;
            const Z::Result result =
                m_template.device->createPinnedHostAllocator(pinnedHostAllocatorArgument, host);
            if (!result || !host)
                QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                             "SDK: Couldn't create (pinned) host allocator: " << result.msg());
            m_template.hostAllocator = host;
        }
    }

    if (!m_template.outputAllocator) {
        // With Cuda for rendering and Cpu for output, the result goes to pinned host memory; with
        // Cuda for both, it stays in device memory.
        m_template.outputAllocator = render == Platform::Cpu || m_template.outputPlatform == render
                                         ? m_template.renderAllocator
                                         : m_template.hostAllocator;
        std::lock_guard lock(m_mutex);
        m_outputAllocator = m_template.outputAllocator;
    }

    Letterbox boxed;
    std::uint8_t pixelSize = 0;
    std::uint64_t fillPattern = 0;
    // A soft letterbox changes just the display rectangle and leaves boxed at its default, so the
    // pictures keep their stored size. A painted one enlarges the stored size, since the bars
    // become part of the picture.
    if (softLetterbox) {
        if (letterbox.isBoxed()) {
            outputMetadata->imageSize.displayRect.width = letterbox.outerWidth;
            outputMetadata->imageSize.displayRect.height = letterbox.outerHeight;
        }
    } else {
        // The pixel format is required just on this path, because painting bars needs the pixel's
        // size and fill value.
        const auto& pixelFormat = outputMetadata->application.pixelFormat;
        if (!pixelFormat)
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Output metadata misses pixel format");
        pixelSize = getPixelSize(*pixelFormat);
        // All zero bits would not be black in a YCbCr format, hence the separate pattern.
        fillPattern = *pixelFormat == PixelFormat::AycbcrUShortInterleaved ? aycbcrFillPattern : 0;
        boxed = letterbox;
        if (letterbox.isBoxed()) {
            outputMetadata->imageSize.storedSize.width = letterbox.outerWidth;
            outputMetadata->imageSize.storedSize.height = letterbox.outerHeight;
        }
    }
    // The allocator is kept while target, box and pixel size stay the same. Replacing it doesn't
    // disturb packages already handed out, which hold their own reference.
    if (!m_template.boxedAllocator ||
        !m_template.boxedAllocator->isSame(*m_template.outputAllocator, boxed, pixelSize)) {
        auto made = Z::makeShared<BoxedAllocator>(m_template.outputAllocator, boxed, pixelSize, fillPattern);
        if (!made)
            QORLIB_THROW(ErrorCode::MEMORY_ACCESS_ERROR, "Couldn't create the letterbox allocator");
        m_template.boxedAllocator = std::move(made);
    }

    // Throws for Platform::None, so setOutputAllocator has to name a platform even when its
    // allocator is empty.
    const Z::Types::UUID outputId = toSdkPlatform(m_template.outputPlatform);
    const auto clipDuration = static_cast<std::uint64_t>(outputMetadata->clipInfo.clipDuration);
    std::vector<Z::SharedPtr<Z::Transform::ITransformInstance>> instances;
    // Frames are read into host memory, so the first instance takes its input from the CPU. From
    // then on this follows the previous instance's output.
    Z::Types::UUID inputId = cpuId;
    // A ProRes decoder offered the output's pixel format (the steps after it only convert formats) delivers
    // it itself when all of the chain runs on the CPU: one conversion, straight into the output (or
    // letterbox) picture, instead of three.
    if (auto* proRes = abstractions.empty() ? nullptr
                                            : dynamic_cast<ProResDecoder::ProResDecoderAbstraction*>(
                                                  abstractions.front().get());
        proRes && proRes->directOutput() && render == Platform::Cpu &&
        m_template.outputPlatform == Platform::Cpu) {
        Z::SharedPtr<Z::Transform::ITransformInstance> instance;
        // If no direct instance can be made, control falls through to the general loop, which
        // builds the full chain.
        if (proRes->createDirectOutputInstance(instance) && instance) {
            instances.push_back(std::move(instance));
            m_template.outputMetadata = std::move(outputMetadata);
            m_template.instances = std::move(instances);
            return;
        }
    }
    for (std::size_t i = 0; i < abstractions.size(); ++i) {
        const auto& abstraction = abstractions[i];
        const bool last = i + 1 == abstractions.size();
        // Just the last instance delivers to the output platform. Three abstractions rendering on
        // Cuda with Cpu output run Cpu to Cuda, Cuda to Cuda, then Cuda to Cpu.
        Z::Types::UUID thisOutput = last ? outputId : renderId;
        Z::SharedPtr<Z::Transform::ITransformInstance> instance;
        Z::Result result =
            abstraction->createPushTransformInstance(inputId, renderId, thisOutput, clipDuration, instance);
        // Just the first instance may fall back, as its input is already in host memory.
        if ((!result || !instance) && i == 0 && render != Platform::Cpu) {
            const Z::Types::UUID id = abstraction->transformId();
            const bool hde = id == HdeDecoder::hdeDecoderTransformId();
            if (hde || id == ProResDecoder::proResDecoderTransformId()) {
                // Our own decoders always run on the CPU; the next transform takes the frame from there.
                thisOutput = cpuId;
                // Clears whatever the failed attempt left, so the check below judges the second
                // attempt alone.
                instance.reset();
                result =
                    abstraction->createPushTransformInstance(cpuId, cpuId, cpuId, clipDuration, instance);
                // The exchange stands last, so the flag is set just when an HDE fallback has
                // really succeeded. A ProRes fallback isn't logged.
                if (result && instance && hde && !hdeFallbackLogged.exchange(true))
                    QORLIB_LOG(
                        LogLevel::Info,
                        "Couldn't create HDE decoder for this platform, falling back to CPU decoding.");
            }
        }
        if (!result || !instance)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't create SDK transform: " << result.msg());
        instances.push_back(std::move(instance));
        // After a fallback this is the CPU, so the next instance is created with CPU input.
        inputId = thisOutput;
    }

    // Stored after every instance exists: if one can't be created, the template keeps its former
    // instances and metadata.
    m_template.outputMetadata = std::move(outputMetadata);
    m_template.instances = std::move(instances);
}

// One temporal instance makes the whole chain temporal; an empty chain isn't.
bool ImageSdkTransformChain::isTemporal() const {
    for (const auto& instance : m_template.instances)
        if (instance->hasTemporalDependencies())
            return true;
    return false;
}

Platform ImageSdkTransformChain::renderPlatform() const {
    return m_template.renderPlatform;
}

ImageSdkTransformChain::AllocatorPtr ImageSdkTransformChain::hostInputAllocator() const {
    if (m_template.instances.empty())
        throw std::out_of_range("hostInputAllocator: the chain has no transform instances");
    // Asks the instance rather than the render platform, because a decoder that fell back to the
    // CPU reads plain CPU memory even in a chain rendering on a device.
    return m_template.instances.front()->processingPlatformId() == Z::Platform::Cpu::platformId()
               ? m_cpuAllocator
               : m_template.hostAllocator;
}

// Copying the template copies references, so packages share device, allocators and instances but
// each has its own queue. The returned function holds the package through a shared pointer, so
// copies of the function run the same package.
ImageSdkTransformChain::WorkFunction ImageSdkTransformChain::makeWorkPackage(std::uint64_t frame) {
    std::shared_ptr<WorkPackage> package;
    {
        std::lock_guard lock(m_mutex);
        package = std::make_shared<WorkPackage>(m_template);
        if (!m_queues.empty()) {
            package->queue = m_queues[m_nextQueue];
            // With three queues, successive packages get queues 0, 1, 2 and then 0 again.
            m_nextQueue = static_cast<std::uint8_t>((m_nextQueue + 1) % m_queues.size());
        }
    }
    return [package, frame](SamplePtr input, SamplePtr& output, std::shared_ptr<StaticMetadata>& metadata) {
        package->push(frame, std::move(input), output);
        // Set even when output is empty because a temporal instance is still collecting; an
        // exception from push skips it.
        metadata = package->outputMetadata;
    };
}

void ImageSdkTransformChain::WorkPackage::push(std::uint64_t frame, SamplePtr input, SamplePtr& output) {
    if (instances.empty())
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "No Transforms, missing config!");
    const Z::Types::UUID cpuId = Z::Platform::Cpu::platformId();

    // The letterbox allocator belongs to the step whose buffer becomes the final picture. That is
    // normally the last, but a last instance that doesn't treat its input as read-only can work in
    // place, so its predecessor's buffer counts: with three instances, index 1 instead of 2.
    std::size_t boxedIndex = instances.size() - 1;
    if (outputPlatform == renderPlatform &&
        instances.back()->inputAccessPolicy() != Z::Transform::AccessPolicyReadOnly && instances.size() >= 2)
        boxedIndex = instances.size() - 2;

    Z::SharedPtr<Z::Platform::ITaskFuture> boxFuture;
    // Readies the block before any instance asks for it. A future set here stands for work on that
    // block which may still be running when the pushes return.
    boxedAllocator->prepareNextMemBlock(*device, queue, boxFuture);

    SamplePtr current = std::move(input);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        auto& instance = instances[i];
        AllocatorPtr stepAllocator;
        // Tested first, so an instance working on the CPU within a device chain gets host memory
        // whatever its index.
        if (renderPlatform != Platform::Cpu && instance->processingPlatformId() == cpuId)
            stepAllocator = hostAllocator;
        else if (i == boxedIndex)
            stepAllocator = boxedAllocator;
        else
            stepAllocator = renderAllocator;

        // A temporal instance is told the frame before it gets the sample. The first position it
        // asks for must be that of the sample at hand, otherwise its history would be filled with
        // the wrong frame.
        if (instance->hasTemporalDependencies()) {
            Z::SharedPtr<Z::Transform::IReferencedSamplesIterator> iterator;
            instance->seek(frame, 0, iterator);
            std::uint64_t position = 0;
            if (iterator && iterator->next(position) && current && position != current->position())
                QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Internal error: Invalid precharge!");
        }

        SamplePtr produced;
        const Z::Result result =
            instance->push(std::move(current), queue, stepAllocator, renderAllocator, produced);
        if (!result)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "SDK push failed: " << result.msg());
        current = std::move(produced);
        // An empty sample isn't an error: a temporal instance needs more frames, and the later
        // instances have nothing to work on.
        if (!current)
            break;
    }

    if (boxFuture && current) {
        // The picture is finished when both the last instance and the block's preparation are. The
        // sample is therefore rebuilt around the same memory block, with a future that waits for
        // both.
        auto joined =
            Z::makeShared<MultiFuture>(std::vector<MultiFuture::FuturePtr>{current->future(), boxFuture});
        SamplePtr repacked;
        const Z::Result result =
            joined
                ? Z::Transform::makeAsyncSample(current->position(), current->rational(), current->metadata(),
                                                current->memoryBlock(), joined, repacked)
                : Z::Result(Z::Result::GeneralError, "out of memory");
        if (!result)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Repacking inputSample failed: " << result.msg());
        output = std::move(repacked);
    } else {
        output = std::move(current);
    }
}

} // namespace QorLib::Sdk
