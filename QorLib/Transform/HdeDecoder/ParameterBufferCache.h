// Per-frame GPU parameter buffers of the Metal HDE decoder, lent out and taken back for reuse.
#pragma once

#include <ZorvImageSdk/MetalShim.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace QorLib::Sdk::HdeDecoder {

// A platform buffer and its size in bytes.
class ParameterBuffer {
public:
    ParameterBuffer(void* handle, std::size_t size) : m_handle(handle), m_size(size) {}
    virtual ~ParameterBuffer() = default;
    ParameterBuffer(const ParameterBuffer&) = delete;
    ParameterBuffer& operator=(const ParameterBuffer&) = delete;

    void* handle() const { return m_handle; }
    std::size_t size() const { return m_size; }

private:
    void* m_handle;
    std::size_t m_size;
};

// Owns one reference to a Metal buffer; its size is the buffer's length.
class MetalParameterBuffer : public ParameterBuffer {
public:
    explicit MetalParameterBuffer(ZorvImageSdk::MTL::Buffer* buffer);
    ~MetalParameterBuffer() override;

    ZorvImageSdk::MTL::Buffer* buffer() const { return static_cast<ZorvImageSdk::MTL::Buffer*>(handle()); }
};

// Buffers are lent as shared pointers whose last release gives the buffer back, from any thread; the
// lent pointers keep the cache alive, so it must itself be owned by a std::shared_ptr. Buffers come
// back out last returned first, so the one most recently used by the GPU is used again.
class ParameterBufferCache : public std::enable_shared_from_this<ParameterBufferCache> {
public:
    // A free buffer, or empty when none is free.
    std::shared_ptr<ParameterBuffer> getBuffer();
    // Lends a new buffer, which joins the cache.
    std::shared_ptr<ParameterBuffer> addNewBuffer(std::unique_ptr<ParameterBuffer> buffer);
    // Takes a lent buffer back; throws UNKNOWN_ERROR "Internal Error: returning buffer not found" for
    // a buffer that is not lent.
    void returnBuffer(ParameterBuffer* buffer);

    std::size_t freeCount() const;
    std::size_t inUseCount() const;

private:
    std::shared_ptr<ParameterBuffer> lend(ParameterBuffer* buffer);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<ParameterBuffer>> m_free;
    std::vector<std::unique_ptr<ParameterBuffer>> m_inUse;
};

} // namespace QorLib::Sdk::HdeDecoder
