// A memory block over ordinary host memory that someone else owns.
#pragma once

#include "IMemBlock.h"

#include <cstdint>

namespace QorLib {

// Frees nothing: whoever made the block keeps the bytes alive until the last reference is gone.
class HostMemBlock : public IMemBlock {
public:
    HostMemBlock(std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}

    Platform platform() const override { return Platform::Cpu; }
    QorLib::span<const std::uint8_t> span() const override {
        return {m_data, static_cast<std::size_t>(m_size)};
    }
    QorLib::span<std::uint8_t> span() override { return {m_data, static_cast<std::size_t>(m_size)}; }
    const void* deviceData() const override { return nullptr; }

private:
    std::uint8_t* m_data;
    std::uint64_t m_size;
};

} // namespace QorLib
