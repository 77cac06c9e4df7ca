// SDK memory blocks as library memory blocks; SDK platform ids as library platforms.
#include "Transform/QorMemBlock.h"

#include "Result.h"

#include <ZorvImageSdk/Platform.h>

namespace QorLib::Sdk {

// Lets library code work on SDK memory without copying it. Platform ids are compared one after
// another with the four known ones, and both span methods wrap the block's data pointer and size
// in a view that does not own the memory.
Platform toQorPlatform(const ZorvImageSdk::Types::UUID& platform) {
    namespace P = ZorvImageSdk::Platform;
    if (platform == P::Cpu::platformId())
        return Platform::Cpu;
    if (platform == P::Cuda::platformId())
        return Platform::Cuda;
    if (platform == P::Metal::platformId())
        return Platform::Metal;
    if (platform == P::OpenCl::platformId())
        return Platform::OpenCl;
    QORLIB_THROW(ErrorCode::NOT_IMPLEMENTED, "Unknown SDK Platform");
}

QorLib::span<const std::uint8_t> QorMemBlock::span() const {
    // Constness of this object does not carry over to the block behind the pointer, so the const
    // reference makes the access read-only.
    const ZorvImageSdk::Platform::IMemoryBlock& block = *m_block;
    return {static_cast<const std::uint8_t*>(block.data()), block.size()};
}

QorLib::span<std::uint8_t> QorMemBlock::span() {
    return {static_cast<std::uint8_t*>(m_block->data()), m_block->size()};
}

} // namespace QorLib::Sdk
