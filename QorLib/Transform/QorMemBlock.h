// An SDK memory block seen as a library memory block, and the SDK platform ids as library platforms.
#pragma once

#include "IMemBlock.h"
#include "Utils/Platform.h"

#include <ZorvImageSdk/Memory.h>

namespace QorLib::Sdk {

// cpu, cuda, metal or opencl; any other id throws NOT_IMPLEMENTED "Unknown SDK Platform".
Platform toQorPlatform(const ZorvImageSdk::Types::UUID& platform);

// Shares the SDK block for its own life, so library code (the ProRes decoder) can read SDK samples.
class QorMemBlock : public IMemBlock {
public:
    explicit QorMemBlock(ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock> block)
        : m_block(std::move(block)) {}

    Platform platform() const override { return toQorPlatform(m_block->platformId()); }
    QorLib::span<const std::uint8_t> span() const override;
    QorLib::span<std::uint8_t> span() override;
    // The block's handle on its own platform.
    const void* deviceData() const override { return m_block->platformData(m_block->platformId()); }

private:
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::IMemoryBlock> m_block;
};

} // namespace QorLib::Sdk
