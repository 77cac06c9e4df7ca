// A library allocator presented to the image SDK as an SDK memory allocator.
#pragma once

#include "IMemAllocator.h"

#include <ZorvImageSdk/Memory.h>

#include <memory>

namespace QorLib::Sdk {

// Every block it hands out wraps a new library block. Library errors become failing SDK results
// carrying their message; nothing throws across the SDK boundary. Made with ZorvImageSdk::makeShared;
// an empty library allocator throws INVALID_ARGUMENT.
class SdkAllocator : public ZorvImageSdk::Object<ZorvImageSdk::Platform::IMemoryAllocator> {
public:
    using MemoryBlockPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock>;

    explicit SdkAllocator(std::shared_ptr<IMemAllocator> allocator);

    ZorvImageSdk::Types::UUID platformId() const override;
    ZorvImageSdk::Result alloc(std::size_t size, MemoryBlockPtr& block) override;
    // The alignment is not passed on: the library allocator chooses its own.
    ZorvImageSdk::Result allocAligned(std::size_t size, std::size_t alignment,
                                      MemoryBlockPtr& block) override;
    ZorvImageSdk::Result allocPitched(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                      MemoryBlockPtr& block) override;
    // Always at offset 0.
    ZorvImageSdk::Result allocWithOffset(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                         std::size_t& offset, MemoryBlockPtr& block) override;
    // Blocks go back to the library allocator when released, so both succeed and do nothing.
    ZorvImageSdk::Result free(MemoryBlockPtr block) override;
    ZorvImageSdk::Result clearCache() override;

    const std::shared_ptr<IMemAllocator>& allocator() const { return m_allocator; }

private:
    std::shared_ptr<IMemAllocator> m_allocator;
};

} // namespace QorLib::Sdk
