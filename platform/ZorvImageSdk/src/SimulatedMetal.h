// Internal: makes the simulated GPU's Metal-like device.
#pragma once

#include "ZorvImageSdk/MetalShim.h"

namespace ZorvImageSdk::detail {

// A new device (owned by the caller). Command buffers committed while the command-buffer knob is
// set end with status Error.
MTL::Device* newSimulatedMetalDevice(const char* name, bool unifiedMemory);

} // namespace ZorvImageSdk::detail
