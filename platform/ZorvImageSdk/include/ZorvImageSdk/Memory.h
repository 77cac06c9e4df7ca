// Memory blocks and the allocators that hand them out on a platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Platform {

// A block of memory on a platform. The block's memory lives as long as the block; a block from
// a caching allocator goes back to that allocator's cache when the last reference goes.
class IMemoryBlock : public IInterfaceObject {
public:
    // Where the memory lives: the CPU platform for host memory (pinned host memory included).
    virtual Types::UUID platformId() const = 0;
    virtual std::size_t size() const = 0;
    // Start of the block as the host sees it. On the simulated GPU, device memory is host memory,
    // so this is valid there too.
    virtual const void* data() const = 0;
    virtual void* data() = 0;
    // The platform's own handle of the memory, or null when the block has none for that platform.
    // Metal: the block's MTL::Buffer (Device.h), for device blocks and pinned host blocks alike,
    // borrowed (valid while the block lives). CPU blocks: data().
    virtual void* platformData(const Types::UUID& platform) const = 0;
};

// Hands out blocks. Every operation reports failure through its result and never throws; on
// failure the out block is left as it was.
class IMemoryAllocator : public IInterfaceObject {
public:
    virtual Types::UUID platformId() const = 0;
    virtual Result alloc(std::size_t size, SharedPtr<IMemoryBlock>& block) = 0;
    // alignment is a power of two; the block's data() is a multiple of it.
    virtual Result allocAligned(std::size_t size, std::size_t alignment, SharedPtr<IMemoryBlock>& block) = 0;
    // A block of height rows of at least widthBytes each; pitch receives the row distance in bytes.
    virtual Result allocPitched(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                SharedPtr<IMemoryBlock>& block) = 0;
    // As allocPitched; the picture starts offset bytes into the block (0 unless the allocator
    // places it inside a larger frame).
    virtual Result allocWithOffset(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                   std::size_t& offset, SharedPtr<IMemoryBlock>& block) = 0;
    // Gives a block back: takes the caller's reference; the memory is reused once no other
    // reference remains. Fails for a block of another allocator.
    virtual Result free(SharedPtr<IMemoryBlock> block) = 0;
    // Releases the memory of every cached block.
    virtual Result clearCache() = 0;
};

} // namespace ZorvImageSdk::Platform
