// Letterbox geometry.
#include "Metadata/Sdk/Letterbox.h"

#include "Result.h"

#include <algorithm>
#include <cmath>

namespace QorLib::Sdk {

namespace {

constexpr double sameAspect = 1e-6;

// A picture far wider or taller than the frame would truncate to no rows or columns at all; one is
// kept, since the boxed output divides by the inner width and an empty picture is never meant.
std::uint32_t atLeastOne(double size) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(size));
}

} // namespace

Letterbox calcBox(std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstWidth,
                  std::uint32_t dstHeight, double pixelAspect) {
    // Written so that a NaN aspect is refused too.
    if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0 || !(pixelAspect > 0.0)) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "calcBox: No zero values allowed");
    }
    const double srcAspect = static_cast<double>(srcWidth) / srcHeight * pixelAspect;
    const double dstAspect = static_cast<double>(dstWidth) / dstHeight;
    if (std::abs(srcAspect - dstAspect) < sameAspect) {
        return {dstWidth, dstHeight, dstWidth, dstHeight};
    }
    if (srcAspect > dstAspect) {
        return {dstWidth, dstHeight, dstWidth, atLeastOne(dstWidth / srcAspect)};
    }
    return {dstWidth, dstHeight, atLeastOne(srcAspect * dstHeight), dstHeight};
}

} // namespace QorLib::Sdk
