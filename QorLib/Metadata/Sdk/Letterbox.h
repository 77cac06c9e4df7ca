// Letterbox geometry: where a picture sits inside an output frame of another aspect ratio.
#pragma once

#include <cstdint>

namespace QorLib::Sdk {

// The output frame (outer) and the picture inside it (inner). All four zero means no letterbox.
struct Letterbox {
    std::uint32_t outerWidth = 0;
    std::uint32_t outerHeight = 0;
    std::uint32_t innerWidth = 0;
    std::uint32_t innerHeight = 0;

    bool isBoxed() const noexcept { return outerWidth != innerWidth || outerHeight != innerHeight; }
    bool operator==(const Letterbox&) const = default;
};

// Fits the whole picture (source size stretched by the pixel aspect) into the destination frame;
// the picture is centred and no larger than the frame. Zero sizes or a pixel aspect not above 0
// throw INVALID_VALUE.
Letterbox calcBox(std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstWidth,
                  std::uint32_t dstHeight, double pixelAspect);

} // namespace QorLib::Sdk
