// Internal: a device of the simulated GPU platform.
#pragma once

#include "ZorvImageSdk/Device.h"

namespace ZorvImageSdk::detail {

// platform is Metal, CUDA or OpenCL; only Metal devices hand out Metal command-queue providers.
// metalDevice is retained.
SharedPtr<Platform::IComputeDevice> makeSimulatedGpuDevice(const Types::UUID& platform, uint32_t index,
                                                           MTL::Device* metalDevice);

} // namespace ZorvImageSdk::detail
