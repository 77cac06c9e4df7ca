// zorvmxf's memory callbacks for clip readers and writers: its scratch and header buffers are tens of
// megabytes, made and filled at every open, so they come from large-buffer memory.
#pragma once

#include "Utils/LargeBuffer.h"

#include "zorvmxf/zorvmxf.h"

#include <cstddef>
#include <cstdint>

namespace QorLib {

inline std::int64_t mxfMediaAlloc(zorvmxf_media_buffer_t* buffer, std::uint64_t size) {
    buffer->valid = 0;
    buffer->data = static_cast<std::uint8_t*>(allocateLarge(static_cast<std::size_t>(size)));
    return buffer->data ? static_cast<std::int64_t>(size) : static_cast<std::int64_t>(ZORVMXF_ERR_ALLOC);
}

inline void mxfMediaRelease(zorvmxf_media_buffer_t* buffer) {
    releaseLarge(buffer->data);
}

// Sets both memory callbacks of `callbacks`.
inline void useLargeBufferMemory(zorvmxf_callbacks_t& callbacks) {
    callbacks.alloc = mxfMediaAlloc;
    callbacks.release = mxfMediaRelease;
}

} // namespace QorLib
