// A simulated GPU device: device memory is host memory carried by Metal-like buffers, a command
// queue is a worker thread, and fills are command buffers that complete asynchronously.
#include <cstring>

#include "CachingAllocator.h"
#include "CommandBufferFuture.h"
#include "SimulatedGpuDevice.h"

namespace ZorvImageSdk::detail {

namespace {

// The queue as the device sees it, whatever interface the provider shows.
class GpuQueue {
public:
    GpuQueue(const Types::UUID& platform, MTL::CommandQueue* queue) : platform_(platform), queue_(queue) {}
    virtual ~GpuQueue() { queue_->release(); }
    MTL::CommandQueue* mtlQueue() const { return queue_; }

protected:
    const Types::UUID platform_;
    MTL::CommandQueue* const queue_;
};

class MetalQueue final : public Object<Platform::IMetalCommandQueueProvider>, public GpuQueue {
public:
    using GpuQueue::GpuQueue;
    Types::UUID platformId() const override { return platform_; }
    MTL::CommandQueue* commandQueue() const override { return queue_; }
    MTL::Device* device() const override { return queue_->device(); }
};

// CUDA and OpenCL devices run the same simulation but offer no Metal objects.
class PlainGpuQueue final : public Object<Platform::ICommandQueueProvider>, public GpuQueue {
public:
    using GpuQueue::GpuQueue;
    Types::UUID platformId() const override { return platform_; }
};

class SimulatedGpuDevice final : public Object<Platform::IComputeDevice> {
public:
    SimulatedGpuDevice(const Types::UUID& platform, uint32_t index, MTL::Device* device)
        : platform_(platform), index_(index), device_(device) {
        device_->retain();
    }
    ~SimulatedGpuDevice() override { device_->release(); }

    const char* name() const override { return device_->name(); }
    Types::UUID platformId() const override { return platform_; }
    uint32_t index() const override { return index_; }
    void* nativeHandle() const override { return device_; }

    Result createCommandQueue(SharedPtr<Platform::ICommandQueueProvider>& queue) override {
        MTL::CommandQueue* mtlQueue = device_->newCommandQueue();
        if (!mtlQueue)
            return Result(Result::GeneralError,
                          "Could not start a command queue on " + std::string(name()) + ".");
        SharedPtr<Platform::ICommandQueueProvider> made;
        if (platform_ == Platform::Metal::platformId())
            made = makeShared<MetalQueue>(platform_, mtlQueue);
        else
            made = makeShared<PlainGpuQueue>(platform_, mtlQueue);
        if (!made) // on a failed count the provider was destroyed and released the queue
            return Result(Result::GeneralError, "Out of memory making a command queue.");
        queue = std::move(made);
        return Result::ok();
    }

    Result createMemoryAllocator(uint64_t cacheLimit,
                                 SharedPtr<Platform::IMemoryAllocator>& allocator) override {
        return makeAllocator(BlockKind{platform_, device_, platform_, storage()}, cacheLimit, allocator);
    }
    // Host memory (CPU platform) that the device reads through a buffer of its own.
    Result createPinnedHostAllocator(uint64_t cacheLimit,
                                     SharedPtr<Platform::IMemoryAllocator>& allocator) override {
        return makeAllocator(BlockKind{Platform::Cpu::platformId(), device_, platform_, storage()},
                             cacheLimit, allocator);
    }

    Result fill(const SharedPtr<Platform::IMemoryBlock>& block, uint8_t value,
                const SharedPtr<Platform::ICommandQueueProvider>& queue,
                SharedPtr<Platform::ITaskFuture>& future) override {
        if (!block || !queue)
            return Result(Result::InvalidArgument, "Fill needs a block and a queue.");
        auto* gpuQueue = dynamic_cast<GpuQueue*>(queue.get());
        if (!gpuQueue || gpuQueue->mtlQueue()->device() != device_)
            return Result(Result::InvalidArgument, "Fill needs a command queue of this device.");
        if (!block->platformData(platform_))
            return Result(Result::InvalidArgument, "The block is not memory this device can reach.");
        MTL::CommandBuffer* commandBuffer = gpuQueue->mtlQueue()->commandBuffer();
        if (!commandBuffer)
            return Result(Result::GeneralError, "Out of memory making a command buffer.");
        // The work holds the block until it has run.
        commandBuffer->encodeWork([block, value] {
            std::memset(block->data(), value, block->size());
            return true;
        });
        auto made = makeCommandBufferFuture(commandBuffer, block, queue);
        if (!made)
            return Result(Result::GeneralError, "Out of memory making a future.");
        commandBuffer->commit();
        future = std::move(made);
        return Result::ok();
    }

private:
    MTL::ResourceOptions storage() const {
        return device_->hasUnifiedMemory() ? MTL::ResourceStorageModeShared : MTL::ResourceStorageModeManaged;
    }
    static Result makeAllocator(const BlockKind& kind, uint64_t cacheLimit,
                                SharedPtr<Platform::IMemoryAllocator>& allocator) {
        auto made = makeCachingAllocator(kind, cacheLimit);
        if (!made)
            return Result(Result::GeneralError, "Out of memory making an allocator.");
        allocator = std::move(made);
        return Result::ok();
    }

    const Types::UUID platform_;
    const uint32_t index_;
    MTL::Device* const device_;
};

} // namespace

SharedPtr<Platform::IComputeDevice> makeSimulatedGpuDevice(const Types::UUID& platform, uint32_t index,
                                                           MTL::Device* metalDevice) {
    return makeShared<SimulatedGpuDevice>(platform, index, metalDevice);
}

} // namespace ZorvImageSdk::detail
