// Names of the structural metadata: property and element names and the value texts of enumerated
// properties. Every function returns a static NUL-terminated text and needs no SDK start-up.
#pragma once

#define ZORV_IMAGE_SDK_NAME(fn)                                                                              \
    inline const char* fn() noexcept {                                                                       \
        return #fn;                                                                                          \
    }
#define ZORV_IMAGE_SDK_TEXT(fn, text)                                                                        \
    inline const char* fn() noexcept {                                                                       \
        return text;                                                                                         \
    }

namespace ZorvImageSdk::Metadata::Structural {

namespace Properties {
ZORV_IMAGE_SDK_NAME(storedWidth)
ZORV_IMAGE_SDK_NAME(storedHeight)
ZORV_IMAGE_SDK_NAME(sampledXOffset)
ZORV_IMAGE_SDK_NAME(sampledYOffset)
ZORV_IMAGE_SDK_NAME(sampledWidth)
ZORV_IMAGE_SDK_NAME(sampledHeight)
ZORV_IMAGE_SDK_NAME(displayXOffset)
ZORV_IMAGE_SDK_NAME(displayYOffset)
ZORV_IMAGE_SDK_NAME(displayWidth)
ZORV_IMAGE_SDK_NAME(displayHeight)
ZORV_IMAGE_SDK_NAME(clipStartFrameNumber)
ZORV_IMAGE_SDK_NAME(sensorName)
ZORV_IMAGE_SDK_NAME(imageProcessingModel)
ZORV_IMAGE_SDK_NAME(flip)
ZORV_IMAGE_SDK_NAME(flop)
ZORV_IMAGE_SDK_NAME(exposureIndex)
ZORV_IMAGE_SDK_NAME(unitCalibrationData)
ZORV_IMAGE_SDK_NAME(maxSampleValue)
ZORV_IMAGE_SDK_NAME(colorPrimaries)
ZORV_IMAGE_SDK_NAME(whitePoint)
ZORV_IMAGE_SDK_NAME(transferCurve)
ZORV_IMAGE_SDK_NAME(temporalProcessingApplied)
ZORV_IMAGE_SDK_NAME(noiseReductionMode)
ZORV_IMAGE_SDK_NAME(noiseReductionStrength)
ZORV_IMAGE_SDK_NAME(imageSharpness)
ZORV_IMAGE_SDK_NAME(imageDetail)
ZORV_IMAGE_SDK_NAME(textureData)
ZORV_IMAGE_SDK_NAME(pictureEssenceCoding)
ZORV_IMAGE_SDK_NAME(colorFilterArrayLayout)
ZORV_IMAGE_SDK_NAME(colorimetricDataSet)
ZORV_IMAGE_SDK_NAME(bitPackingType)
ZORV_IMAGE_SDK_NAME(minimumRequiredImageProcessingVersion)
ZORV_IMAGE_SDK_NAME(tbccForwardDataSets)
ZORV_IMAGE_SDK_NAME(tbccForwardFilterMap)
ZORV_IMAGE_SDK_NAME(imageProcessingModelParametersDataArray)
ZORV_IMAGE_SDK_NAME(baseImageSampledWidth)
ZORV_IMAGE_SDK_NAME(baseImageSampledHeight)
ZORV_IMAGE_SDK_NAME(baseImageSampledXOffset)
ZORV_IMAGE_SDK_NAME(baseImageSampledYOffset)
ZORV_IMAGE_SDK_NAME(baseImageStoredWidth)
ZORV_IMAGE_SDK_NAME(baseImageStoredHeight)
ZORV_IMAGE_SDK_NAME(pixelFormat)
ZORV_IMAGE_SDK_NAME(videoRenderingVersion)
ZORV_IMAGE_SDK_NAME(ndFilterIndex)
ZORV_IMAGE_SDK_NAME(colorTemperature)
ZORV_IMAGE_SDK_NAME(tint)
ZORV_IMAGE_SDK_NAME(pitch)
} // namespace Properties

namespace Elements {
ZORV_IMAGE_SDK_NAME(zorvRawPictureTrackDescriptor)
ZORV_IMAGE_SDK_NAME(zorvCorePictureTrackDescriptor)
ZORV_IMAGE_SDK_NAME(uncompressedPictureTrackDescriptor)
ZORV_IMAGE_SDK_NAME(colorSpace)
ZORV_IMAGE_SDK_NAME(textureGen1)
ZORV_IMAGE_SDK_NAME(textureGen2)
ZORV_IMAGE_SDK_NAME(zorvRawFrameCaptureSet)
ZORV_IMAGE_SDK_NAME(zorvCoreFrameCaptureSet)
ZORV_IMAGE_SDK_NAME(uncompressedFrameCaptureSet)
} // namespace Elements

// The colour-space texts equal the display names of the camera metadata JSON, so a colour space
// given as "Rec.709/D65/BT.1886" needs no translation.
namespace ColorPrimaries {
ZORV_IMAGE_SDK_TEXT(gmx3, "GMX3")
ZORV_IMAGE_SDK_TEXT(gmx4, "GMX4")
ZORV_IMAGE_SDK_TEXT(rec709, "Rec.709")
ZORV_IMAGE_SDK_TEXT(rec2020, "Rec.2020")
ZORV_IMAGE_SDK_TEXT(p3, "P3")
ZORV_IMAGE_SDK_TEXT(ap0, "AP0")
} // namespace ColorPrimaries

namespace WhitePoint {
ZORV_IMAGE_SDK_TEXT(d60, "D60")
ZORV_IMAGE_SDK_TEXT(d65, "D65")
ZORV_IMAGE_SDK_TEXT(dci, "DCI")
} // namespace WhitePoint

namespace TransferCurve {
ZORV_IMAGE_SDK_TEXT(bt1886, "BT.1886")
ZORV_IMAGE_SDK_TEXT(dci, "DCI")
ZORV_IMAGE_SDK_TEXT(hlg, "HLG")
ZORV_IMAGE_SDK_TEXT(linear, "linear")
ZORV_IMAGE_SDK_TEXT(kurv3, "Kurv3")
ZORV_IMAGE_SDK_TEXT(kurv4, "Kurv4")
ZORV_IMAGE_SDK_TEXT(pq, "PQ")
} // namespace TransferCurve

namespace NoiseReductionMode {
ZORV_IMAGE_SDK_TEXT(off, "off")
ZORV_IMAGE_SDK_TEXT(dnz1, "dnz1")
} // namespace NoiseReductionMode

namespace ProxyMode {
ZORV_IMAGE_SDK_NAME(none)
ZORV_IMAGE_SDK_NAME(fullBase)
ZORV_IMAGE_SDK_NAME(halfBase)
ZORV_IMAGE_SDK_NAME(quarterBase)
} // namespace ProxyMode

namespace PictureEssenceCoding {
ZORV_IMAGE_SDK_NAME(zorvraw_uncompressed_12bit)
ZORV_IMAGE_SDK_NAME(zorvraw_uncompressed_12bit_reverse)
ZORV_IMAGE_SDK_NAME(zorvraw_uncompressed_13bit)
} // namespace PictureEssenceCoding

namespace ColorimetricDataSet {
ZORV_IMAGE_SDK_NAME(s2_z)
ZORV_IMAGE_SDK_NAME(s2_z_fsnd)
ZORV_IMAGE_SDK_NAME(s3_rev_b)
ZORV_IMAGE_SDK_NAME(s3_rev_b_fsnd)
ZORV_IMAGE_SDK_NAME(s3_rev_c)
ZORV_IMAGE_SDK_NAME(s3_rev_c_fsnd)
ZORV_IMAGE_SDK_NAME(s3_z)
ZORV_IMAGE_SDK_NAME(s4_rev_a)
ZORV_IMAGE_SDK_NAME(s4_rev_a_fsnd)
ZORV_IMAGE_SDK_NAME(camera_specific)
} // namespace ColorimetricDataSet

namespace ColorFilterArrayLayout {
ZORV_IMAGE_SDK_NAME(bggr)
ZORV_IMAGE_SDK_NAME(gbrg)
ZORV_IMAGE_SDK_NAME(grbg)
ZORV_IMAGE_SDK_NAME(none)
ZORV_IMAGE_SDK_NAME(rggb)
} // namespace ColorFilterArrayLayout

namespace BitPackingType {
ZORV_IMAGE_SDK_NAME(packed)
ZORV_IMAGE_SDK_NAME(unpacked_LSB_16bit)
} // namespace BitPackingType

} // namespace ZorvImageSdk::Metadata::Structural
