// Large buffers on huge pages where the kernel offers them on request.
#include "Utils/LargeBuffer.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace QorLib {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* allocateLarge(std::size_t size) {
    if (size < kHugePage)
        return std::malloc(size != 0 ? size : 1);
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < size)
        return nullptr;
    void* data = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the buffer is ordinary memory.
    if (data)
        madvise(data, rounded, MADV_HUGEPAGE);
#endif
    return data;
}

void releaseLarge(void* data) {
    std::free(data);
}

LargeBytes makeLargeBytes(std::size_t size) {
    LargeBytes bytes(static_cast<std::uint8_t*>(allocateLarge(size)));
    if (!bytes)
        throw std::bad_alloc();
    return bytes;
}

} // namespace QorLib
