// The CPU device: queues share one process-wide task executor, memory is cached host memory and
// fills run on the calling thread.
#include <cstring>

#include "CachingAllocator.h"
#include "CpuDevice.h"
#include "HostTaskFuture.h"

namespace ZorvImageSdk::detail {

namespace {

// One executor for all CPU queues, so queues do not multiply the threads. Never destroyed: at
// exit its idle threads simply end with the process.
SharedPtr<Threading::ITaskExecutor> cpuExecutor() {
    static auto* executor = new SharedPtr<Threading::ITaskExecutor>(Threading::makeTaskExecutor(0));
    return *executor;
}

class CpuQueue final : public Object<Platform::ICpuCommandQueueProvider> {
public:
    explicit CpuQueue(SharedPtr<Threading::ITaskExecutor> executor) : executor_(std::move(executor)) {}
    Types::UUID platformId() const override { return Platform::Cpu::platformId(); }
    SharedPtr<Threading::ITaskExecutor> taskExecutor() const override { return executor_; }

private:
    const SharedPtr<Threading::ITaskExecutor> executor_;
};

class CpuDevice final : public Object<Platform::IComputeDevice> {
public:
    const char* name() const override { return cpuDeviceName; }
    Types::UUID platformId() const override { return Platform::Cpu::platformId(); }
    uint32_t index() const override { return 0; }
    void* nativeHandle() const override { return nullptr; }

    Result createCommandQueue(SharedPtr<Platform::ICommandQueueProvider>& queue) override {
        auto executor = cpuExecutor();
        if (!executor)
            return Result(Result::GeneralError, "Could not start the CPU task executor.");
        auto made = makeShared<CpuQueue>(std::move(executor));
        if (!made)
            return Result(Result::GeneralError, "Out of memory making a CPU command queue.");
        queue = std::move(made);
        return Result::ok();
    }
    Result createMemoryAllocator(uint64_t cacheLimit,
                                 SharedPtr<Platform::IMemoryAllocator>& allocator) override {
        return hostAllocator(cacheLimit, allocator);
    }
    // Host memory is all the CPU reads, so pinned memory is plain host memory.
    Result createPinnedHostAllocator(uint64_t cacheLimit,
                                     SharedPtr<Platform::IMemoryAllocator>& allocator) override {
        return hostAllocator(cacheLimit, allocator);
    }
    // Done before returning: callers of a CPU fill may drop the future and use the block at once.
    Result fill(const SharedPtr<Platform::IMemoryBlock>& block, uint8_t value,
                const SharedPtr<Platform::ICommandQueueProvider>& queue,
                SharedPtr<Platform::ITaskFuture>& future) override {
        if (!block || !queue)
            return Result(Result::InvalidArgument, "Fill needs a block and a queue.");
        if (!safeCast<Platform::ICpuCommandQueueProvider>(queue))
            return Result(Result::InvalidArgument, "The CPU device fills only on a CPU queue.");
        if (block->platformId() != Platform::Cpu::platformId())
            return Result(Result::InvalidArgument, "The CPU device fills only host memory.");
        auto done = makeShared<HostTaskFuture>();
        if (!done)
            return Result(Result::GeneralError, "Out of memory making a future.");
        std::memset(block->data(), value, block->size());
        done->complete(Result::ok());
        future = std::move(done);
        return Result::ok();
    }

private:
    static Result hostAllocator(uint64_t cacheLimit, SharedPtr<Platform::IMemoryAllocator>& allocator) {
        auto made = makeCachingAllocator(BlockKind{Platform::Cpu::platformId(), nullptr, {}}, cacheLimit);
        if (!made)
            return Result(Result::GeneralError, "Out of memory making a CPU allocator.");
        allocator = std::move(made);
        return Result::ok();
    }
};

} // namespace

SharedPtr<Platform::IComputeDevice> makeCpuDevice() {
    return makeShared<CpuDevice>();
}

} // namespace ZorvImageSdk::detail
