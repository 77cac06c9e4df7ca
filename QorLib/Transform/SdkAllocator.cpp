// A library allocator presented to the image SDK.
#include "Transform/SdkAllocator.h"
#include "Result.h"
#include "Transform/ImageSdkTransformChain.h"
#include "Transform/SdkMemBlock.h"

namespace QorLib::Sdk {

namespace {

using ZorvImageSdk::Result;

// Lets the SDK allocate through a library allocator. Each allocation ends in wrap, which runs the
// library call, puts the block into an SdkMemBlock and turns a null block or a caught exception
// into a failing result. The caller's block is assigned only on success. allocAligned and
// allocWithOffset build on alloc and allocPitched and so fail in the same way.
template <typename Allocate> Result wrap(Allocate&& allocate, SdkAllocator::MemoryBlockPtr& block) {
    try {
        std::shared_ptr<IMemBlock> made = allocate();
        if (!made)
            return Result(Result::GeneralError, "allocator returned no block");
        auto wrapped = ZorvImageSdk::makeShared<SdkMemBlock>(std::move(made));
        if (!wrapped)
            return Result(Result::GeneralError, "out of memory");
        block = std::move(wrapped);
        return Result::ok();
    } catch (const ErrorValue& e) {
        // The library's error text is read through msg, hence a handler of its own ahead of the
        // general one.
        return Result(Result::GeneralError, e.msg());
    } catch (const std::exception& e) {
        return Result(Result::GeneralError, e.what());
    }
}

} // namespace

SdkAllocator::SdkAllocator(std::shared_ptr<IMemAllocator> allocator) : m_allocator(std::move(allocator)) {
    // Tests the member, because the parameter has already been moved from and is empty.
    if (!m_allocator)
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "qorAllocator must not be nullptr.");
}

ZorvImageSdk::Types::UUID SdkAllocator::platformId() const {
    return toSdkPlatform(m_allocator->platform());
}

Result SdkAllocator::alloc(std::size_t size, MemoryBlockPtr& block) {
    return wrap([&] { return std::shared_ptr<IMemBlock>(m_allocator->alloc(size)); }, block);
}

Result SdkAllocator::allocAligned(std::size_t size, std::size_t, MemoryBlockPtr& block) {
    return alloc(size, block);
}

Result SdkAllocator::allocPitched(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                  MemoryBlockPtr& block) {
    return wrap(
        [&] { return std::shared_ptr<IMemBlock>(m_allocator->allocPitched(widthBytes, height, pitch)); },
        block);
}

Result SdkAllocator::allocWithOffset(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                     std::size_t& offset, MemoryBlockPtr& block) {
    // Rows start at the beginning of the block; the offset is set to 0 even when the allocation
    // then fails.
    offset = 0;
    return allocPitched(widthBytes, height, pitch, block);
}

// Dropping the parameter gives up one reference only, so a block still held elsewhere lives on.
Result SdkAllocator::free(MemoryBlockPtr) {
    return Result::ok();
}

Result SdkAllocator::clearCache() {
    return Result::ok();
}

} // namespace QorLib::Sdk
