// Memory for large buffers that are filled soon after they are made: MXF scratch space and whole frames.
#pragma once

#include <cstddef>

namespace QorLib {

// `size` bytes, not cleared, or nullptr. Buffers of a few megabytes and more are backed by huge pages
// where the system allows it: faulting in a fresh buffer 4 KiB at a time costs more than filling it.
void* allocateLarge(std::size_t size);

// Frees what allocateLarge gave; nullptr is allowed.
void releaseLarge(void* data);

} // namespace QorLib
