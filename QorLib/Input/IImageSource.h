// What a clip source offers of its pictures: one coded frame as stored, into a caller buffer.
#pragma once

#include "Span.h"
#include "Utils/ImageEssenceType.h"

#include <cstdint>

namespace QorLib::Input {

class IImageSource {
public:
    virtual ~IImageSource() = default;
    virtual void imageData(std::uint64_t frame, span<std::uint8_t> data) = 0;
    virtual std::uint64_t imageDataSize(std::uint64_t frame) = 0;
    virtual std::uint64_t frameCount() = 0;
    virtual ImageEssenceType imageEssenceType() = 0;
};

} // namespace QorLib::Input
