// The render platform a processing chain runs on.
#pragma once

#include <cstdint>

namespace QorLib {

// 0 means no platform and has no text ("cpu", "opencl", "metal", "cuda" otherwise).
enum class Platform : std::uint8_t {
    None = 0,
    Cpu = 1,
    OpenCl = 2,
    Metal = 3,
    Cuda = 4,
};

} // namespace QorLib
