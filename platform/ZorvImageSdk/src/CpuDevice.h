// Internal: the CPU device, present on every machine.
#pragma once

#include "ZorvImageSdk/Device.h"

namespace ZorvImageSdk::detail {

constexpr const char* cpuDeviceName = "CPU";

SharedPtr<Platform::IComputeDevice> makeCpuDevice();

} // namespace ZorvImageSdk::detail
