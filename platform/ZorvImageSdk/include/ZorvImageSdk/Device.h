// Compute devices, their command queues and the device manager that lists and creates them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Memory.h"
#include "ZorvImageSdk/MetalShim.h"
#include "ZorvImageSdk/Platform.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Threading.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Platform {

// Where a device's work is queued. Work on one queue runs in the order it was queued.
class ICommandQueueProvider : public IInterfaceObject {
public:
    virtual Types::UUID platformId() const = 0;
};

// The CPU device's queue: work goes to a task executor shared by the CPU device's queues.
class ICpuCommandQueueProvider : public ICommandQueueProvider {
public:
    virtual SharedPtr<Threading::ITaskExecutor> taskExecutor() const = 0;

    Types::UUID typeId() const override;
    static Types::UUID interfaceId();
};

// A Metal device's queue (the simulated GPU here). Both pointers are borrowed: valid while the
// provider lives; retain() them to keep them longer.
class IMetalCommandQueueProvider : public ICommandQueueProvider {
public:
    virtual MTL::CommandQueue* commandQueue() const = 0;
    virtual MTL::Device* device() const = 0;

    Types::UUID typeId() const override;
    static Types::UUID interfaceId();
};

class IComputeDevice : public IInterfaceObject {
public:
    virtual const char* name() const = 0;
    virtual Types::UUID platformId() const = 0;
    virtual uint32_t index() const = 0;
    // The platform's own device object (Metal: the MTL::Device, borrowed); null on the CPU.
    virtual void* nativeHandle() const = 0;
    virtual Result createCommandQueue(SharedPtr<ICommandQueueProvider>& queue) = 0;
    // A caching allocator of device memory: blocks of one size are reused after release.
    // cacheLimit is the most bytes kept in the cache; blocks released beyond it are freed.
    virtual Result createMemoryAllocator(uint64_t cacheLimit, SharedPtr<IMemoryAllocator>& allocator) = 0;
    // A caching allocator of host memory the device reads directly (CPU platform blocks that carry
    // the device's buffer as platform data). On the CPU it is a plain host allocator.
    virtual Result createPinnedHostAllocator(uint64_t cacheLimit, SharedPtr<IMemoryAllocator>& allocator) = 0;
    // Sets every byte of the block to value, queued on the queue (a queue of this device); the
    // future reports completion and keeps block and queue alive until then. On the CPU the fill is
    // done when the call returns.
    virtual Result fill(const SharedPtr<IMemoryBlock>& block, uint8_t value,
                        const SharedPtr<ICommandQueueProvider>& queue, SharedPtr<ITaskFuture>& future) = 0;
};

// What the device manager tells about a device without creating it. Callers clear the record
// before a query; fields the query does not know stay as they were.
struct DeviceProperties {
    char name[256];
    // Higher is better; 0 means not suited for processing.
    uint64_t ranking;
    // Non-zero: the device must not be chosen (for example a display-only device).
    uint8_t excluded;
};

// Lists and creates devices. Usable before initialize(); every operation is thread-safe.
class IDeviceManager {
public:
    // The CPU is always available; a GPU platform when it has at least one device.
    virtual bool isPlatformAvailable(const Types::UUID& platform) const = 0;
    virtual uint32_t deviceCount(const Types::UUID& platform) const = 0;
    virtual Result deviceProperties(const Types::UUID& platform, uint32_t index,
                                    DeviceProperties& properties) const = 0;
    virtual Result createDevice(const Types::UUID& platform, uint32_t index,
                                SharedPtr<IComputeDevice>& device) = 0;
    // nativeHandle selects the device by its own handle (IComputeDevice::nativeHandle); null
    // selects by index as above.
    virtual Result createDevice(const Types::UUID& platform, void* nativeHandle, uint32_t index,
                                SharedPtr<IComputeDevice>& device) = 0;

protected:
    ~IDeviceManager() = default;
};

} // namespace ZorvImageSdk::Platform

namespace ZorvImageSdk {

// The process-wide device manager.
Platform::IDeviceManager& deviceManager() noexcept;

} // namespace ZorvImageSdk
