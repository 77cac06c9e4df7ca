// Letterbox geometry.
#include "Metadata/Sdk/Letterbox.h"

#include "Metadata/MetadataUtils.h"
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

void checkSizes(std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstWidth,
                std::uint32_t dstHeight, double pixelAspect, const char* message) {
    // Written so that a NaN aspect is refused too.
    if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0 || !(pixelAspect > 0.0)) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, message);
    }
}

struct Geometry {
    std::uint32_t srcWidth = 0;
    std::uint32_t srcHeight = 0;
    std::uint32_t dstWidth = 0;
    std::uint32_t dstHeight = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    double pixelAspect = 1.0;
};

double lensSqueeze(const StaticMetadata& metadata) {
    const auto& lens = metadata.descriptiveMetadataSets.lensDevice;
    if (!lens || !lens->lensSqueezeFactor) {
        return 1.0;
    }
    const Rational squeeze = stringToRational(*lens->lensSqueezeFactor);
    return static_cast<double>(squeeze.numerator()) / squeeze.denominator();
}

Geometry geometry(const StaticMetadata& metadata, const DecoderParameters& parameters) {
    Geometry g;
    const auto& display = metadata.imageSize.displayRect;
    if (parameters.inputCrop) {
        g.srcWidth = parameters.inputCrop->displayWidthOverride;
        g.srcHeight = parameters.inputCrop->displayHeightOverride;
        g.x = parameters.inputCrop->displayXOffsetOverride;
        g.y = parameters.inputCrop->displayYOffsetOverride;
    } else {
        g.srcWidth = static_cast<std::uint32_t>(display.width);
        g.srcHeight = static_cast<std::uint32_t>(display.height);
        g.x = static_cast<std::uint32_t>(display.left);
        g.y = static_cast<std::uint32_t>(display.top);
    }
    if (parameters.outputScaling) {
        g.dstWidth = parameters.outputScaling->targetWidth;
        g.dstHeight = parameters.outputScaling->targetHeight;
    } else {
        g.dstWidth = g.srcWidth;
        g.dstHeight = g.srcHeight;
    }
    g.pixelAspect = parameters.lensSqueezeOverride ? *parameters.lensSqueezeOverride : lensSqueeze(metadata);
    return g;
}

} // namespace

Letterbox calcBox(std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstWidth,
                  std::uint32_t dstHeight, double pixelAspect) {
    checkSizes(srcWidth, srcHeight, dstWidth, dstHeight, pixelAspect, "calcBox: No zero values allowed");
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

std::optional<InputCrop> calcCrop(std::uint32_t srcWidth, std::uint32_t srcHeight, std::uint32_t dstWidth,
                                  std::uint32_t dstHeight, std::uint32_t x, std::uint32_t y,
                                  double pixelAspect) {
    checkSizes(srcWidth, srcHeight, dstWidth, dstHeight, pixelAspect, "calcCrop: No zero values allowed");
    const double srcAspect = static_cast<double>(srcWidth) / srcHeight * pixelAspect;
    const double dstAspect = static_cast<double>(dstWidth) / dstHeight;
    if (std::abs(srcAspect - dstAspect) < sameAspect) {
        return std::nullopt;
    }
    // The cut size is below the source size on its axis (the aspects differ that way), so the
    // halved remainder never wraps.
    if (srcAspect > dstAspect) {
        const std::uint32_t width = atLeastOne(dstAspect * srcHeight / pixelAspect);
        return InputCrop{width, srcHeight, x + ((srcWidth - width) >> 1), y};
    }
    const std::uint32_t height = atLeastOne(srcWidth * pixelAspect / dstAspect);
    return InputCrop{srcWidth, height, x, y + ((srcHeight - height) >> 1)};
}

Letterbox calcBox(const StaticMetadata& metadata, const DecoderParameters& parameters) {
    const Geometry g = geometry(metadata, parameters);
    return calcBox(g.srcWidth, g.srcHeight, g.dstWidth, g.dstHeight, g.pixelAspect);
}

std::optional<InputCrop> calcCrop(const StaticMetadata& metadata, const DecoderParameters& parameters) {
    const Geometry g = geometry(metadata, parameters);
    return calcCrop(g.srcWidth, g.srcHeight, g.dstWidth, g.dstHeight, g.x, g.y, g.pixelAspect);
}

} // namespace QorLib::Sdk
