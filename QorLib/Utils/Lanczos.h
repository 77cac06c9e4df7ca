// Lanczos (radius 3) resizing of 16-bit four-channel frames.
#pragma once

#include <cstdint>

namespace QorLib {

struct argb {
    std::uint16_t a;
    std::uint16_t r;
    std::uint16_t g;
    std::uint16_t b;
};
static_assert(sizeof(argb) == 8);

// Writes destination rows firstRow to endRow - 1; reads r, g, b of the source, writes a = 0.
void resizeLanczos(const argb* src, argb* dst, std::uint32_t srcWidth, std::uint32_t srcHeight,
                   std::uint32_t dstWidth, std::uint32_t dstHeight, std::int32_t firstRow,
                   std::int32_t endRow);

// Whole frame, split into one band of rows per thread of the process-wide pool.
void scaleImage(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t srcWidth, std::uint32_t srcHeight,
                std::uint32_t dstWidth, std::uint32_t dstHeight);

} // namespace QorLib
