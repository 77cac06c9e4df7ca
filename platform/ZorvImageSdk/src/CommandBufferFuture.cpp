// Future over a simulated GPU command buffer: its state is the command buffer's.
#include "CommandBufferFuture.h"

namespace ZorvImageSdk::detail {

namespace {

class CommandBufferFuture final : public Object<Platform::ITaskFuture> {
public:
    CommandBufferFuture(MTL::CommandBuffer* commandBuffer, SharedPtr<Platform::IMemoryBlock> block,
                        SharedPtr<Platform::ICommandQueueProvider> queue)
        : commandBuffer_(commandBuffer), block_(std::move(block)), queue_(std::move(queue)) {}
    // The encoded work holds what it writes, so letting go early is safe.
    ~CommandBufferFuture() override { commandBuffer_->release(); }

    Platform::TaskStatus status() const override { return taskStatusOf(commandBuffer_->status()); }
    Result error() const override {
        if (status() != Platform::TaskFailed)
            return Result::ok();
        return Result(Result::GeneralError, "Command buffer failed on the simulated GPU.");
    }
    Platform::TaskStatus wait() override {
        commandBuffer_->waitUntilCompleted();
        return status();
    }

private:
    MTL::CommandBuffer* const commandBuffer_;
    const SharedPtr<Platform::IMemoryBlock> block_;
    const SharedPtr<Platform::ICommandQueueProvider> queue_;
};

} // namespace

Platform::TaskStatus taskStatusOf(MTL::CommandBufferStatus status) noexcept {
    switch (status) {
    case MTL::CommandBufferStatus::Enqueued:
        return Platform::TaskQueued;
    case MTL::CommandBufferStatus::Committed:
    case MTL::CommandBufferStatus::Scheduled:
        return Platform::TaskRunning;
    case MTL::CommandBufferStatus::Completed:
        return Platform::TaskFinished;
    default: // never enqueued, or failed
        return Platform::TaskFailed;
    }
}

SharedPtr<Platform::ITaskFuture> makeCommandBufferFuture(MTL::CommandBuffer* commandBuffer,
                                                         SharedPtr<Platform::IMemoryBlock> block,
                                                         SharedPtr<Platform::ICommandQueueProvider> queue) {
    auto* raw = new (std::nothrow) CommandBufferFuture(commandBuffer, std::move(block), std::move(queue));
    if (!raw) {
        commandBuffer->release();
        return {};
    }
    return SharedPtr<Platform::ITaskFuture>::adopt(raw);
}

} // namespace ZorvImageSdk::detail
