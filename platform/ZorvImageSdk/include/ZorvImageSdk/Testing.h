// Test knobs of the SDK stand-in: simulated GPU devices and forced failures, for the host's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZorvImageSdk/Types.h"

// The same knobs can be set from the environment for whole programs under test; they are read
// once, on the device manager's first use:
//   ZORV_IMAGE_SDK_SIMULATED_GPU=metal,cuda,opencl   one device (ranking 1) per platform named
//   ZORV_IMAGE_SDK_FAIL_ALLOCATION_AFTER=<n>         every allocation after the next n fails
// and, in Sdk.h, ZORV_IMAGE_SDK_FAIL_INITIALIZE=<message>.
namespace ZorvImageSdk::Testing {

struct SimulatedDevice {
    std::string name = "Simulated GPU";
    uint64_t ranking = 1;
    bool excluded = false;
    // False: buffers use managed storage and the host must report its writes (didModifyRange).
    bool unifiedMemory = true;
};

// Declares the devices of a GPU platform (Metal, CUDA or OpenCL); an empty list makes the platform
// unavailable. Devices already created keep working. The CPU platform cannot be changed.
void setSimulatedDevices(const Types::UUID& platform, std::vector<SimulatedDevice> devices);

// Every allocation of an SDK allocator after the next count succeed fails with GeneralError;
// a negative count switches this off.
void failAllocationsAfter(int64_t count);

// While set, command buffers committed on simulated GPU queues end with status Error.
void failCommandBuffers(bool fail);

// Back to the state the environment describes (no GPU and no failures when it says nothing).
void reset();

} // namespace ZorvImageSdk::Testing
