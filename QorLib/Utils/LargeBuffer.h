// Memory for large buffers that are filled soon after they are made: MXF scratch space and whole frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace QorLib {

// `size` bytes, not cleared, or nullptr. Buffers of a few megabytes and more are backed by huge pages
// where the system allows it: faulting in a fresh buffer 4 KiB at a time costs more than filling it.
void* allocateLarge(std::size_t size);

// Frees what allocateLarge gave; nullptr is allowed.
void releaseLarge(void* data);

struct LargeBufferRelease {
    void operator()(void* data) const { releaseLarge(data); }
};
using LargeBytes = std::unique_ptr<std::uint8_t[], LargeBufferRelease>;

// `size` bytes from allocateLarge, not cleared; throws std::bad_alloc when there is no memory.
LargeBytes makeLargeBytes(std::size_t size);

} // namespace QorLib
