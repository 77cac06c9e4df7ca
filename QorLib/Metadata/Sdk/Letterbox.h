// Letterbox geometry: where a picture sits inside an output frame of another aspect ratio.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/DecoderParameters.h"

#include <cstdint>
#include <optional>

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

// Cuts the picture to the destination's aspect ratio, centred on the cut axis; x and y are the
// origin of the source rectangle and are moved by half the cut. Empty when the aspects already
// agree. Zero sizes or a pixel aspect not above 0 throw INVALID_VALUE (a zero origin is fine).
std::optional<InputCrop> calcCrop(std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstWidth,
                                  std::uint32_t dstHeight, std::uint32_t x, std::uint32_t y,
                                  double pixelAspect);

// The same for a clip and its decoder parameters. Source: the parameters' input crop, else the
// display rectangle. Destination: the output scaling, else the source size. Pixel aspect: the
// parameters' squeeze override, else the lens's squeeze factor, else 1. Crop origin: the input
// crop's offsets, else the display rectangle's left and top. A malformed squeeze text throws.
Letterbox calcBox(const StaticMetadata& metadata, const DecoderParameters& parameters);
std::optional<InputCrop> calcCrop(const StaticMetadata& metadata, const DecoderParameters& parameters);

} // namespace QorLib::Sdk
