// Internal: a future that follows a simulated GPU command buffer.
#pragma once

#include "ZorvImageSdk/Device.h"

namespace ZorvImageSdk::detail {

// Takes over the reference to the command buffer; keeps block and queue alive until destroyed.
SharedPtr<Platform::ITaskFuture> makeCommandBufferFuture(MTL::CommandBuffer* commandBuffer,
                                                         SharedPtr<Platform::IMemoryBlock> block,
                                                         SharedPtr<Platform::ICommandQueueProvider> queue);

// The future status a command buffer status stands for.
Platform::TaskStatus taskStatusOf(MTL::CommandBufferStatus status) noexcept;

} // namespace ZorvImageSdk::detail
