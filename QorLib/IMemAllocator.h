// Allocator of output frames that a caller may hand the render chain, on the platform it names.
#pragma once

#include "IMemBlock.h"
#include "Utils/Platform.h"

#include <cstddef>
#include <memory>

namespace QorLib {

// Failures are thrown as ErrorValue.
class IMemAllocator {
public:
    virtual ~IMemAllocator() = default;
    virtual Platform platform() const = 0;
    virtual std::unique_ptr<IMemBlock> alloc(std::size_t size) = 0;
    // height rows of at least widthBytes each; pitch receives the row distance in bytes.
    virtual std::unique_ptr<IMemBlock> allocPitched(std::size_t widthBytes, std::size_t height,
                                                    std::size_t& pitch) = 0;
};

} // namespace QorLib
