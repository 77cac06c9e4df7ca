// Names of the transform parameters: decoder and pixel-format converter properties, elements and values.
#pragma once

#include "ZorvImageSdk/Metadata/Structural.h"

namespace ZorvImageSdk::Transform {

// Parameters shared by the raw and the compressed-codec decoder.
namespace ZorvDecoder {
namespace Properties {
ZORV_IMAGE_SDK_NAME(applyFlip)
ZORV_IMAGE_SDK_NAME(applyFlop)
ZORV_IMAGE_SDK_NAME(colorTemperatureOverride)
ZORV_IMAGE_SDK_NAME(tintOverride)
ZORV_IMAGE_SDK_NAME(exposureIndexOverride)
ZORV_IMAGE_SDK_NAME(displayWidthOverride)
ZORV_IMAGE_SDK_NAME(displayHeightOverride)
ZORV_IMAGE_SDK_NAME(displayXOffsetOverride)
ZORV_IMAGE_SDK_NAME(displayYOffsetOverride)
ZORV_IMAGE_SDK_NAME(targetWidth)
ZORV_IMAGE_SDK_NAME(targetHeight)
} // namespace Properties
namespace Elements {
ZORV_IMAGE_SDK_NAME(inputCrop)
ZORV_IMAGE_SDK_NAME(outputScaling)
} // namespace Elements
} // namespace ZorvDecoder

namespace ZorvRawDecoder {
namespace Properties {
ZORV_IMAGE_SDK_NAME(transferCurveOverride)
ZORV_IMAGE_SDK_NAME(inputBinning)
ZORV_IMAGE_SDK_NAME(debayerMode)
ZORV_IMAGE_SDK_NAME(finetuneRed)
ZORV_IMAGE_SDK_NAME(finetuneGreen)
ZORV_IMAGE_SDK_NAME(finetuneBlue)
ZORV_IMAGE_SDK_NAME(noiseReductionModeOverride)
ZORV_IMAGE_SDK_NAME(noiseReductionStrengthOverride)
ZORV_IMAGE_SDK_NAME(sharpnessOverride)
ZORV_IMAGE_SDK_NAME(detailOverride)
ZORV_IMAGE_SDK_NAME(xPos)
ZORV_IMAGE_SDK_NAME(yPos)
} // namespace Properties
namespace Elements {
ZORV_IMAGE_SDK_NAME(zorvRawDecoderParameters)
ZORV_IMAGE_SDK_NAME(debayer)
ZORV_IMAGE_SDK_NAME(dbq5SwParams)
ZORV_IMAGE_SDK_NAME(textureGen1Override)
ZORV_IMAGE_SDK_NAME(userPixelMask)
ZORV_IMAGE_SDK_NAME(pixelCoordinate)
} // namespace Elements
// Texts of the debayer modes and binning steps, as decoder-parameter files write them.
namespace DebayerMode {
ZORV_IMAGE_SDK_TEXT(dbq5_hw, "DBQ5HW")
ZORV_IMAGE_SDK_TEXT(dbq5_sw, "DBQ5SW")
ZORV_IMAGE_SDK_TEXT(dbq7_hw, "DBQ7HW")
ZORV_IMAGE_SDK_TEXT(dbq7_sw, "DBQ7SW")
ZORV_IMAGE_SDK_TEXT(proxy4x4, "proxy4x4")
} // namespace DebayerMode
namespace InputBinning {
ZORV_IMAGE_SDK_NAME(off)
ZORV_IMAGE_SDK_NAME(bin2x2)
ZORV_IMAGE_SDK_NAME(bin4x4)
} // namespace InputBinning
} // namespace ZorvRawDecoder

namespace ZorvCoreDecoder {
namespace Properties {
ZORV_IMAGE_SDK_NAME(proxyMode)
} // namespace Properties
namespace Elements {
ZORV_IMAGE_SDK_NAME(zorvCoreDecoderParameters)
} // namespace Elements
} // namespace ZorvCoreDecoder

namespace PixelFormatConverter {
namespace Properties {
ZORV_IMAGE_SDK_NAME(targetPixelFormat)
} // namespace Properties
namespace Elements {
ZORV_IMAGE_SDK_NAME(pixelFormatConverterParameters)
} // namespace Elements
} // namespace PixelFormatConverter

} // namespace ZorvImageSdk::Transform
