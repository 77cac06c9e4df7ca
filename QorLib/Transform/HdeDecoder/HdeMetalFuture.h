// Completion of one frame's HDE decode on the (simulated) Metal GPU.
#pragma once

#include "Transform/HdeDecoder/ParameterBufferCache.h"

#include <ZorvImageSdk/Memory.h>
#include <ZorvImageSdk/MetalShim.h>
#include <ZorvImageSdk/Threading.h>

#include <memory>

namespace QorLib::Sdk::HdeDecoder {

// Commits a command buffer that signals an event behind the frame's decoding on the same queue, and
// reports that command buffer's state. It keeps the frame's input and output blocks and its parameter
// buffer until it is destroyed, and destroying it waits for the GPU, so none of them is reused while
// the GPU may still use it.
class HdeMetalFuture : public ZorvImageSdk::Platform::ITaskFuture {
public:
    // Takes a command buffer from the queue and encodes the signal; valid() is false when the queue
    // gave none. Nothing runs before commit().
    HdeMetalFuture(ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock> input,
                   ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock> output,
                   std::shared_ptr<ParameterBuffer> parameters, ZorvImageSdk::MTL::CommandQueue& queue);
    ~HdeMetalFuture() override;
    HdeMetalFuture(const HdeMetalFuture&) = delete;
    HdeMetalFuture& operator=(const HdeMetalFuture&) = delete;

    void destroy() override { delete this; }
    // enqueued 0, committed or scheduled 1, completed 2, anything else (error, never queued) 4.
    ZorvImageSdk::Platform::TaskStatus status() const override;
    // A failed GPU run is an error here too, so a caller that asks only for the error does not take
    // the frame as good.
    ZorvImageSdk::Result error() const override;
    ZorvImageSdk::Platform::TaskStatus wait() override;

    bool valid() const { return m_commands != nullptr; }
    // Hands the command buffer to the queue, behind the work queued before.
    void commit();

private:
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock> m_input;
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock> m_output;
    std::shared_ptr<ParameterBuffer> m_parameters;
    ZorvImageSdk::MTL::CommandBuffer* m_commands = nullptr;
    ZorvImageSdk::MTL::Event* m_event = nullptr;
};

} // namespace QorLib::Sdk::HdeDecoder
