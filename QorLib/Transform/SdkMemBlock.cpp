// A library memory block presented to the image SDK.
#include "Transform/SdkMemBlock.h"
#include "Transform/ImageSdkTransformChain.h"

namespace QorLib::Sdk {

ZorvImageSdk::Types::UUID SdkMemBlock::platformId() const {
    return toSdkPlatform(m_block->platform());
}

void* SdkMemBlock::platformData(const ZorvImageSdk::Types::UUID& platform) const {
    // The library block knows only its own device handle; the SDK asks by platform.
    if (platform != platformId())
        return nullptr;
    if (m_block->platform() == Platform::Cpu)
        return const_cast<std::uint8_t*>(std::as_const(*m_block).span().data());
    return const_cast<void*>(m_block->deviceData());
}

} // namespace QorLib::Sdk
