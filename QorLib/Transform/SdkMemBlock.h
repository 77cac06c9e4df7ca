// A library memory block presented to the image SDK as an SDK memory block.
#pragma once

#include "IMemBlock.h"

#include <ZorvImageSdk/Memory.h>

#include <memory>

namespace QorLib::Sdk {

// Made with ZorvImageSdk::makeShared; owns the library block.
class SdkMemBlock : public ZorvImageSdk::Object<ZorvImageSdk::Platform::IMemoryBlock> {
public:
    explicit SdkMemBlock(std::shared_ptr<IMemBlock> block) : m_block(std::move(block)) {}

    ZorvImageSdk::Types::UUID platformId() const override;
    std::size_t size() const override { return m_block->span().size(); }
    const void* data() const override { return m_block->span().data(); }
    void* data() override { return m_block->span().data(); }
    void* platformData(const ZorvImageSdk::Types::UUID& platform) const override;

private:
    std::shared_ptr<IMemBlock> m_block;
};

} // namespace QorLib::Sdk
