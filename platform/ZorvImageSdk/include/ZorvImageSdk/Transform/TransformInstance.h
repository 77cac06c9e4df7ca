// Transform instances: the platform-specific object that does a transform's work, frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Memory.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Threading.h"
#include "ZorvImageSdk/Transform/AsyncSample.h"
#include "ZorvImageSdk/Transform/ReferencedSamplesIterator.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform {

// How an instance treats the memory of its input sample.
enum AccessPolicy : uint32_t {
    AccessPolicyNone = 0,
    // Reads the input and writes a separate output block.
    AccessPolicyReadOnly = 1,
    // Writes its output into the input block.
    AccessPolicyInPlace = 2,
};

// Operations are called from one thread at a time per instance; push never throws.
class ITransformInstance : public IInterfaceObject {
public:
    virtual Types::UUID inputPlatformId() const = 0;
    virtual Types::UUID outputPlatformId() const = 0;
    virtual Types::UUID processingPlatformId() const = 0;
    virtual uint64_t configurationHash() const = 0;
    virtual std::size_t supportedInputAccessPoliciesCount() const = 0;
    virtual AccessPolicy supportedInputAccessPolicy(std::size_t index) const = 0;
    virtual AccessPolicy inputAccessPolicy() const = 0;
    virtual Result setInputAccessPolicy(AccessPolicy policy) = 0;
    virtual std::size_t requiredInputBufferAlignment() const = 0;
    virtual uint64_t requiredProcessingBufferSize() const = 0;
    // Bytes of one output block; 0 when the instance does not know it in advance.
    virtual uint64_t requiredOutputBufferSize() const = 0;
    // True when a frame's output depends on other frames (see seek).
    virtual bool hasTemporalDependencies() const = 0;
    // Processes one frame: input is taken over; the output block comes from outputAllocator (a
    // second allocator is offered for scratch memory); output receives the result, or stays empty
    // while a temporal instance still collects its history. Work on a device is queued on queue.
    virtual Result push(SharedPtr<IAsyncSample> input,
                        const SharedPtr<Platform::ICommandQueueProvider>& queue,
                        const SharedPtr<Platform::IMemoryAllocator>& outputAllocator,
                        const SharedPtr<Platform::IMemoryAllocator>& secondAllocator,
                        SharedPtr<IAsyncSample>& output) = 0;
    // Position of the frame the next output will carry.
    virtual uint64_t displayPosition() const = 0;
    // Direction of the frame order: 0 forward, 1 backward.
    virtual int32_t renderDirection() const = 0;
    // Prepares rendering of frame in that direction; iterator receives the positions to push
    // before (and including) the frame.
    virtual Result seek(uint64_t frame, int32_t direction,
                        SharedPtr<IReferencedSamplesIterator>& iterator) = 0;
    // Hands out a future of pending history work; intra instances hold none and fail with
    // NoPrechargeFutures.
    virtual Result releasePrechargeFuture(SharedPtr<Platform::ITaskFuture>& future) = 0;

    Types::UUID typeId() const override;
    static Types::UUID interfaceId();
};

} // namespace ZorvImageSdk::Transform
