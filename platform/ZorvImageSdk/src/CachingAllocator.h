// Internal: the allocator behind every device: host memory, reused for blocks of one size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZorvImageSdk/Memory.h"
#include "ZorvImageSdk/MetalShim.h"
#include "ZorvImageSdk/Platform.h"

namespace ZorvImageSdk::detail {

// What the blocks of one allocator are.
struct BlockKind {
    // Where the blocks live (platformId of allocator and blocks).
    Types::UUID platform;
    // When set, every block carries a buffer of this device over its memory, answered as platform
    // data for `platform` and for `bufferPlatform` (simulated device memory and pinned host memory).
    MTL::Device* bufferDevice = nullptr;
    Types::UUID bufferPlatform;
    MTL::ResourceOptions bufferOptions = MTL::ResourceStorageModeShared;
};

// cacheLimit: most bytes kept for reuse; released blocks beyond it are freed.
SharedPtr<Platform::IMemoryAllocator> makeCachingAllocator(const BlockKind& kind, uint64_t cacheLimit);

} // namespace ZorvImageSdk::detail
