// Host-side stand-ins for what the render chain hands an SDK transform instance: host memory
// allocators, a CPU queue on a task executor, and ready samples.
#pragma once

#include <ZorvImageSdk/Device.h>
#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/Platform.h>
#include <ZorvImageSdk/Threading.h>
#include <ZorvImageSdk/Transform/AsyncSample.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace SdkHostFakes {

namespace Sdk = ZorvImageSdk;

// Host memory as an SDK allocator hands it out; refuses allocations while `refuse` is set.
class HostBlock : public Sdk::Object<Sdk::Platform::IMemoryBlock> {
public:
    explicit HostBlock(std::size_t size) : m_bytes(size) {}
    Sdk::Types::UUID platformId() const override { return Sdk::Platform::Cpu::platformId(); }
    std::size_t size() const override { return m_bytes.size(); }
    const void* data() const override { return m_bytes.data(); }
    void* data() override { return m_bytes.data(); }
    void* platformData(const Sdk::Types::UUID& platform) const override {
        return platform == platformId() ? const_cast<unsigned char*>(m_bytes.data()) : nullptr;
    }

private:
    std::vector<unsigned char> m_bytes;
};

class HostAllocator : public Sdk::Object<Sdk::Platform::IMemoryAllocator> {
public:
    bool refuse = false;
    // Hands the last block out again once nobody else holds it and the size is the same, as a caching
    // allocator does.
    bool reuse = false;

    Sdk::Types::UUID platformId() const override { return Sdk::Platform::Cpu::platformId(); }
    Sdk::Result alloc(std::size_t size, Sdk::SharedPtr<Sdk::Platform::IMemoryBlock>& block) override {
        if (refuse)
            return Sdk::Result(Sdk::Result::GeneralError, "no memory for the test");
        if (reuse && m_last && m_last->size() == size && m_last.useCount() == 1) {
            block = m_last;
            return {};
        }
        auto made = Sdk::makeShared<HostBlock>(size);
        if (reuse)
            m_last = made;
        block = std::move(made);
        return {};
    }
    Sdk::Result allocAligned(std::size_t size, std::size_t,
                             Sdk::SharedPtr<Sdk::Platform::IMemoryBlock>& block) override {
        return alloc(size, block);
    }
    Sdk::Result allocPitched(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                             Sdk::SharedPtr<Sdk::Platform::IMemoryBlock>& block) override {
        pitch = widthBytes;
        return alloc(widthBytes * height, block);
    }
    Sdk::Result allocWithOffset(std::size_t widthBytes, std::size_t height, std::size_t& pitch,
                                std::size_t& offset,
                                Sdk::SharedPtr<Sdk::Platform::IMemoryBlock>& block) override {
        offset = 0;
        return allocPitched(widthBytes, height, pitch, block);
    }
    Sdk::Result free(Sdk::SharedPtr<Sdk::Platform::IMemoryBlock>) override { return {}; }
    Sdk::Result clearCache() override { return {}; }

private:
    Sdk::SharedPtr<HostBlock> m_last;
};

// A CPU command queue whose work goes to the given executor.
class ExecutorQueue : public Sdk::Object<Sdk::Platform::ICpuCommandQueueProvider> {
public:
    explicit ExecutorQueue(Sdk::SharedPtr<Sdk::Threading::ITaskExecutor> executor)
        : m_executor(std::move(executor)) {}
    Sdk::Types::UUID platformId() const override { return Sdk::Platform::Cpu::platformId(); }
    Sdk::SharedPtr<Sdk::Threading::ITaskExecutor> taskExecutor() const override { return m_executor; }

private:
    Sdk::SharedPtr<Sdk::Threading::ITaskExecutor> m_executor;
};

inline Sdk::SharedPtr<Sdk::Platform::ICommandQueueProvider>
executorQueue(Sdk::SharedPtr<Sdk::Threading::ITaskExecutor> executor) {
    return Sdk::makeShared<ExecutorQueue>(std::move(executor));
}

// A CPU queue on a real executor of 4 threads, and host memory, as the render chain hands them over.
struct CpuDevice {
    Sdk::SharedPtr<Sdk::Platform::ICommandQueueProvider> queue =
        executorQueue(Sdk::Threading::makeTaskExecutor(4));
    Sdk::SharedPtr<HostAllocator> host = Sdk::makeShared<HostAllocator>();
    Sdk::SharedPtr<Sdk::Platform::IMemoryAllocator> allocator = host;
};

// A block of `bytes` from the allocator, as a ready sample of frame `position`; empty when the
// allocator refuses.
inline Sdk::SharedPtr<Sdk::Transform::IAsyncSample>
sample(const std::vector<unsigned char>& bytes, Sdk::Platform::IMemoryAllocator& allocator,
       std::uint64_t position = 7, Sdk::SharedPtr<const Sdk::Metadata::IMetaElement> metadata = {}) {
    Sdk::SharedPtr<Sdk::Platform::IMemoryBlock> block;
    if (!allocator.alloc(bytes.size(), block) || !block)
        return {};
    std::memcpy(block->data(), bytes.data(), bytes.size());
    Sdk::SharedPtr<Sdk::Transform::IAsyncSample> made;
    Sdk::Transform::makeSample(position, Sdk::Types::Rational{1001, 24000}, std::move(metadata),
                               std::move(block), made);
    return made;
}

} // namespace SdkHostFakes
