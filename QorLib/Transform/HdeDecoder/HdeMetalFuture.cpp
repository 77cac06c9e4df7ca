// Completion of one frame's GPU HDE decode, followed through a signalling command buffer.
#include "Transform/HdeDecoder/HdeMetalFuture.h"

namespace QorLib::Sdk::HdeDecoder {

using ZorvImageSdk::Result;
namespace MTL = ZorvImageSdk::MTL;
namespace Platform = ZorvImageSdk::Platform;

HdeMetalFuture::HdeMetalFuture(ZorvImageSdk::SharedPtr<Platform::IMemoryBlock> input,
                               ZorvImageSdk::SharedPtr<Platform::IMemoryBlock> output,
                               std::shared_ptr<ParameterBuffer> parameters, MTL::CommandQueue& queue)
    : m_input(std::move(input)), m_output(std::move(output)), m_parameters(std::move(parameters)) {
    [[maybe_unused]] MTL::AutoreleasePool pool;
    m_commands = queue.commandBuffer();
    if (!m_commands)
        return;
    m_event = queue.device()->newEvent();
    if (m_event)
        m_commands->encodeSignalEvent(m_event, 1);
}

void HdeMetalFuture::commit() {
    if (m_commands)
        m_commands->commit();
}

HdeMetalFuture::~HdeMetalFuture() {
    [[maybe_unused]] MTL::AutoreleasePool pool;
    if (m_commands) {
        // The queue runs in commit order: once this command buffer is done, so is the decode that
        // writes the output block and reads the input and parameter buffers released below. A
        // command buffer never committed returns at once.
        m_commands->waitUntilCompleted();
        m_commands->release();
    }
    if (m_event)
        m_event->release();
}

Platform::TaskStatus HdeMetalFuture::status() const {
    if (!m_commands)
        return Platform::TaskFailed;
    switch (m_commands->status()) {
    case MTL::CommandBufferStatus::Enqueued:
        return Platform::TaskQueued;
    case MTL::CommandBufferStatus::Committed:
    case MTL::CommandBufferStatus::Scheduled:
        return Platform::TaskRunning;
    case MTL::CommandBufferStatus::Completed:
        return Platform::TaskFinished;
    default:
        return Platform::TaskFailed;
    }
}

Result HdeMetalFuture::error() const {
    if (status() == Platform::TaskFailed)
        return Result(Result::GeneralError, "HDE decoding on the GPU failed");
    return {};
}

Platform::TaskStatus HdeMetalFuture::wait() {
    if (m_commands)
        m_commands->waitUntilCompleted();
    return status();
}

} // namespace QorLib::Sdk::HdeDecoder
