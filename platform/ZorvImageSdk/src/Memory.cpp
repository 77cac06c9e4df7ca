// Reference-count storage of SharedPtr: allocation in SDK memory and atomic updates.
#include <atomic>
#include <cstdlib>

#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvImageSdk::detail {

void* alloc(std::size_t size) noexcept {
    return std::malloc(size);
}

void free(void* block) noexcept {
    std::free(block);
}

int32_t atomic_add(int32_t* value, int32_t delta) noexcept {
    return std::atomic_ref<int32_t>(*value).fetch_add(delta, std::memory_order_acq_rel) + delta;
}

} // namespace ZorvImageSdk::detail
