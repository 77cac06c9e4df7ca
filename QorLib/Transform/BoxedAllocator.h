// The allocator through which the chain's boxed transform writes its output: it hands out the
// picture's rectangle inside a larger, pre-filled output frame, so letterboxing needs no copy.
#pragma once

#include "Metadata/Sdk/Letterbox.h"

#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/InterfaceObject.h>
#include <ZorvImageSdk/Memory.h>
#include <ZorvImageSdk/SharedPtr.h>
#include <ZorvImageSdk/Threading.h>

#include <cstdint>
#include <memory>

namespace QorLib::Sdk {

// Without a box every allocation goes straight to the inner allocator. With one, the frames come
// from a cache that prepareNextMemBlock fills (one frame, bars filled, per empty cache); a handed-out
// block answers for the whole frame and goes back to the cache when released, unless the allocator
// is gone by then. Blocks keep their frame's memory alive after the allocator is gone.
//
// The SDK-facing operations report failures as SDK results and never throw; prepareNextMemBlock
// throws ErrorValue. Every operation is serialised, so work packages on several threads may share it.
// Made with ZorvImageSdk::makeShared.
class BoxedAllocator : public ZorvImageSdk::Object<ZorvImageSdk::Platform::IMemoryAllocator> {
public:
    using MemoryAllocatorPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryAllocator>;
    using MemoryBlockPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock>;

    // pixelSize: bytes per output pixel (0 when not boxed); fillPattern: the 64-bit word the bars
    // are filled with, 0 for zero bytes.
    BoxedAllocator(MemoryAllocatorPtr inner, const Letterbox& letterbox, std::uint8_t pixelSize,
                   std::uint64_t fillPattern);
    ~BoxedAllocator() override;

    // Whether this allocator already serves that inner allocator object, box and pixel size (the
    // fill pattern follows from the pixel format, so it is not compared).
    bool isSame(const ZorvImageSdk::Platform::IMemoryAllocator& inner, const Letterbox& letterbox,
                std::uint8_t pixelSize) const;

    // Makes sure a filled frame waits in the cache. A fill queued on the device sets `future`; on the
    // CPU it is done on return and `future` is cleared. On failure the cache stays as it was.
    void
    prepareNextMemBlock(ZorvImageSdk::Platform::IComputeDevice& device,
                        const ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ICommandQueueProvider>& queue,
                        ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ITaskFuture>& future);

    ZorvImageSdk::Types::UUID platformId() const override;
    ZorvImageSdk::Result alloc(std::size_t size, MemoryBlockPtr& block) override;
    ZorvImageSdk::Result allocAligned(std::size_t size, std::size_t alignment,
                                      MemoryBlockPtr& block) override;
    ZorvImageSdk::Result allocPitched(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                      MemoryBlockPtr& block) override;
    // Boxed: the picture's rectangle in a cached frame, at `offset` bytes with the frame's pitch.
    ZorvImageSdk::Result allocWithOffset(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                         std::size_t& offset, MemoryBlockPtr& block) override;
    // Always refused: blocks go back when released.
    ZorvImageSdk::Result free(MemoryBlockPtr block) override;
    ZorvImageSdk::Result clearCache() override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace QorLib::Sdk
