// Picture memory handed from the render chain to the sinks, on the host or on a device.
#pragma once

#include "Span.h"
#include "Utils/Platform.h"

#include <cstdint>

namespace QorLib {

class IMemBlock {
public:
    virtual ~IMemBlock() = default;
    virtual Platform platform() const = 0;
    virtual QorLib::span<const std::uint8_t> span() const = 0;
    virtual QorLib::span<std::uint8_t> span() = 0;
    // The device handle of memory on a processing device; null for host memory.
    virtual const void* deviceData() const = 0;
};

} // namespace QorLib
