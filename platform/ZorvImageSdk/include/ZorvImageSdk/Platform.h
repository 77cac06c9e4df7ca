// Identities of the processing platforms. They need no SDK start-up.
#pragma once

#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Platform {

// The host processor; always present.
namespace Cpu {
Types::UUID platformId() noexcept;
}
namespace Cuda {
Types::UUID platformId() noexcept;
}
// On this system a simulated GPU answers for Metal (see Device.h and Testing.h).
namespace Metal {
Types::UUID platformId() noexcept;
}
namespace OpenCl {
Types::UUID platformId() noexcept;
}

// "cpu", "cuda", "metal", "opencl", or "unknown"; for messages.
const char* platformName(const Types::UUID& platform) noexcept;

} // namespace ZorvImageSdk::Platform
