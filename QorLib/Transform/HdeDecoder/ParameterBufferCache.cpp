// The Metal HDE decoder's parameter buffers: a free list and an in-use list under one mutex.
#include "Transform/HdeDecoder/ParameterBufferCache.h"

#include "Result.h"

#include <algorithm>

namespace QorLib::Sdk::HdeDecoder {

MetalParameterBuffer::MetalParameterBuffer(ZorvImageSdk::MTL::Buffer* buffer)
    : ParameterBuffer(buffer, buffer->length()) {}

MetalParameterBuffer::~MetalParameterBuffer() {
    [[maybe_unused]] ZorvImageSdk::MTL::AutoreleasePool pool;
    buffer()->release();
}

std::shared_ptr<ParameterBuffer> ParameterBufferCache::getBuffer() {
    ParameterBuffer* buffer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return {};
        m_inUse.push_back(std::move(m_free.back()));
        m_free.pop_back();
        buffer = m_inUse.back().get();
    }
    return lend(buffer);
}

std::shared_ptr<ParameterBuffer> ParameterBufferCache::addNewBuffer(std::unique_ptr<ParameterBuffer> buffer) {
    ParameterBuffer* lent = buffer.get();
    {
        std::lock_guard lock(m_mutex);
        m_inUse.push_back(std::move(buffer));
    }
    return lend(lent);
}

void ParameterBufferCache::returnBuffer(ParameterBuffer* buffer) {
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_inUse.begin(), m_inUse.end(),
                                    [buffer](const auto& entry) { return entry.get() == buffer; });
    if (found == m_inUse.end())
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Internal Error: returning buffer not found");
    m_free.push_back(std::move(*found));
    m_inUse.erase(found);
}

std::size_t ParameterBufferCache::freeCount() const {
    std::lock_guard lock(m_mutex);
    return m_free.size();
}

std::size_t ParameterBufferCache::inUseCount() const {
    std::lock_guard lock(m_mutex);
    return m_inUse.size();
}

std::shared_ptr<ParameterBuffer> ParameterBufferCache::lend(ParameterBuffer* buffer) {
    // shared_from_this throws std::bad_weak_ptr when the cache is not owned by a shared pointer.
    return std::shared_ptr<ParameterBuffer>(buffer, [cache = shared_from_this()](ParameterBuffer* lent) {
        // A deleter must not throw; a lent buffer is always found, so nothing is lost here.
        try {
            cache->returnBuffer(lent);
        } catch (const ErrorValue&) {
        }
    });
}

} // namespace QorLib::Sdk::HdeDecoder
