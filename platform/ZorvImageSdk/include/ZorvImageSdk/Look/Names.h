// Names of the look metadata: property and element names of look descriptors.
#pragma once

#include "ZorvImageSdk/Metadata/Structural.h"

namespace ZorvImageSdk::Look {

namespace Properties {
ZORV_IMAGE_SDK_NAME(description)
ZORV_IMAGE_SDK_NAME(videoRenderingVersion)
ZORV_IMAGE_SDK_NAME(cdlSlope)
ZORV_IMAGE_SDK_NAME(cdlOffset)
ZORV_IMAGE_SDK_NAME(cdlPower)
ZORV_IMAGE_SDK_NAME(cdlSaturation)
ZORV_IMAGE_SDK_NAME(data)
ZORV_IMAGE_SDK_NAME(meshPoints)
ZORV_IMAGE_SDK_NAME(scalingFactor)
ZORV_IMAGE_SDK_NAME(designKey)
ZORV_IMAGE_SDK_NAME(designData)
ZORV_IMAGE_SDK_NAME(lutFileName)
ZORV_IMAGE_SDK_NAME(lutIntensity)
} // namespace Properties

namespace Elements {
ZORV_IMAGE_SDK_NAME(lookDescriptor)
ZORV_IMAGE_SDK_NAME(operatorList)
ZORV_IMAGE_SDK_NAME(sourceColorSpace)
ZORV_IMAGE_SDK_NAME(targetColorSpace)
ZORV_IMAGE_SDK_NAME(cdl)
ZORV_IMAGE_SDK_NAME(sopNode)
ZORV_IMAGE_SDK_NAME(satNode)
ZORV_IMAGE_SDK_NAME(matrix)
ZORV_IMAGE_SDK_NAME(lut1d)
ZORV_IMAGE_SDK_NAME(lut3d)
ZORV_IMAGE_SDK_NAME(colorSpaceTransform)
ZORV_IMAGE_SDK_NAME(customDrtLuts)
ZORV_IMAGE_SDK_NAME(sdrLut3d)
ZORV_IMAGE_SDK_NAME(hdrLut3d)
ZORV_IMAGE_SDK_NAME(zorvColorSpace)
} // namespace Elements

} // namespace ZorvImageSdk::Look
