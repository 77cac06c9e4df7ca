// JSON forms of the bridge's records. Written compact with keys in byte order.
//
// Decoder parameters go both ways as the decoder-parameter document (nlohmannJsonFromTo.h).
// Descriptors, capture sets, looks and pixel-format converter parameters are written through their
// element trees; reading them parses the text and then fails with NOT_IMPLEMENTED
// "IMetaElement from JSON not implemented yet.". Constraint records are written only (ConstraintsJson.h).
// Parse errors and wrong JSON types are the JSON library's exceptions.
#pragma once

#include "Metadata/Sdk/DecoderConstraints.h"
#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/FrameCaptureSet.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Metadata/Sdk/LookTransformConstraints.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"
#include "Metadata/Sdk/PixelFormatConverterParameters.h"

#include <string>
#include <string_view>

namespace QorLib::Sdk {

template <typename T> std::string toJson(const T& record);
template <typename T> T fromJson(std::string_view text);

#define QORLIB_SDK_JSON(T)                                                                                   \
    template <> std::string toJson<T>(const T& record);                                                      \
    template <> T fromJson<T>(std::string_view text);

QORLIB_SDK_JSON(ZorvRawFrameCaptureSet)
QORLIB_SDK_JSON(ZorvCoreFrameCaptureSet)
QORLIB_SDK_JSON(UncompressedFrameCaptureSet)
QORLIB_SDK_JSON(ZorvRawPictureTrackDescriptor)
QORLIB_SDK_JSON(ZorvCorePictureTrackDescriptor)
QORLIB_SDK_JSON(UncompressedPictureTrackDescriptor)
QORLIB_SDK_JSON(LookDescriptor)
QORLIB_SDK_JSON(PixelFormatConverterParameters)
QORLIB_SDK_JSON(ZorvRawDecoderParameters)
QORLIB_SDK_JSON(ZorvCoreDecoderParameters)

#undef QORLIB_SDK_JSON

template <> std::string toJson<ZorvRawDecoderConstraints>(const ZorvRawDecoderConstraints& record);
template <> std::string toJson<ZorvCoreDecoderConstraints>(const ZorvCoreDecoderConstraints& record);
template <> std::string toJson<LookTransformConstraints>(const LookTransformConstraints& record);
template <>
std::string toJson<PixelFormatConverterConstraints>(const PixelFormatConverterConstraints& record);

} // namespace QorLib::Sdk
