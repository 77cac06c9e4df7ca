// Thin Metal-like objects of the simulated GPU: devices, buffers, command queues, command buffers
// and events, shaped like the Metal C++ interface so GPU code paths read, build and run here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The simulation: device memory is host memory, a command queue is one worker thread that runs
// committed command buffers in commit order, and the "kernels" encoded into a command buffer
// are host functions.
//
// Ownership differs from Metal in one point: there are no autoreleased objects. Every call that
// returns an object (new...(), commandBuffer()) hands out a reference the caller owns and must
// release(); retain() adds one. AutoreleasePool exists only so code keeps Metal's shape.
namespace ZorvImageSdk::MTL {

enum class CommandBufferStatus : uint32_t {
    NotEnqueued = 0,
    Enqueued = 1,
    Committed = 2,
    Scheduled = 3,
    Completed = 4,
    Error = 5,
};

enum class StorageMode : uint32_t {
    Shared = 0,
    Managed = 1,
    Private = 2,
};

// Resource options as Metal numbers them: the storage mode sits at bit 4.
using ResourceOptions = uint64_t;
constexpr ResourceOptions ResourceStorageModeShared = 0;
constexpr ResourceOptions ResourceStorageModeManaged = 16;

struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
};

// Reference-counted base; the object is deleted when the last reference is released.
class Object {
public:
    virtual Object* retain() = 0;
    virtual void release() = 0;
    virtual uint64_t retainCount() const = 0;

protected:
    virtual ~Object() = default;
};

class Device;

class Buffer : public Object {
public:
    virtual void* contents() = 0;
    virtual std::size_t length() const = 0;
    virtual StorageMode storageMode() const = 0;
    // Managed storage: the host wrote this range. Counted, so tests can see it was called.
    virtual void didModifyRange(Range range) = 0;
    virtual uint64_t modifiedBytes() const = 0;
    // Borrowed.
    virtual Device* device() const = 0;
};

class Event : public Object {
public:
    // The last value a command buffer signalled; 0 before any.
    virtual uint64_t signaledValue() const = 0;
    virtual Device* device() const = 0;
};

class CommandQueue;

class CommandBuffer : public Object {
public:
    virtual CommandBufferStatus status() const = 0;
    // Encodes work: runs on the queue's worker thread after the work encoded before it. A false
    // answer fails the command buffer (status Error) and skips the rest of its work.
    virtual void encodeWork(std::function<bool()> work) = 0;
    // Encodes a signal: the event takes the value when the work before it has run.
    virtual void encodeSignalEvent(Event* event, uint64_t value) = 0;
    // Reserves the command buffer's place in the queue's order (status Enqueued).
    virtual void enqueue() = 0;
    // Hands the command buffer to the queue (status Committed); committing twice does nothing.
    virtual void commit() = 0;
    // Blocks until the command buffer has completed or failed; returns at once when it was
    // never committed.
    virtual void waitUntilCompleted() = 0;
    // Borrowed.
    virtual CommandQueue* commandQueue() const = 0;
};

class CommandQueue : public Object {
public:
    // A new, not yet enqueued command buffer of this queue (owned by the caller).
    virtual CommandBuffer* commandBuffer() = 0;
    // Borrowed.
    virtual Device* device() const = 0;
};

class Device : public Object {
public:
    virtual const char* name() const = 0;
    virtual bool hasUnifiedMemory() const = 0;
    // New zero-filled buffer; null when memory is short. Storage mode from the options.
    virtual Buffer* newBuffer(std::size_t length, ResourceOptions options) = 0;
    // Buffer over memory the caller keeps alive for the buffer's life.
    virtual Buffer* newBuffer(void* pointer, std::size_t length, ResourceOptions options) = 0;
    virtual CommandQueue* newCommandQueue() = 0;
    virtual Event* newEvent() = 0;
};

// Metal's autorelease pool; nothing is autoreleased here (see above).
class AutoreleasePool {
public:
    AutoreleasePool() = default;
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
};

} // namespace ZorvImageSdk::MTL
