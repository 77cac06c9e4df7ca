// The image SDK's XML form of the bridge's records: decoder and pixel-format converter parameters,
// looks, picture-track descriptors and frame capture sets.
//
// toXml fails with UNKNOWN_ERROR "to_xml failed" when the SDK writes no text. fromXml fails with
// UNKNOWN_ERROR and the SDK's own message when the SDK cannot parse the text (also for a document
// type declaration or nesting deeper than the SDK reads), with INVALID_VALUE when the root element
// is not the record's own (so parameters of one decoder kind are never read as the other), and with
// the element converters' errors otherwise. No partial record is returned.
#pragma once

#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/FrameCaptureSet.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"
#include "Metadata/Sdk/PixelFormatConverterParameters.h"

#include <string>
#include <string_view>

namespace QorLib::Sdk {

template <typename T> std::string toXml(const T& record);
template <typename T> T fromXml(std::string_view xml);

#define QORLIB_SDK_XML(T)                                                                                    \
    template <> std::string toXml<T>(const T& record);                                                       \
    template <> T fromXml<T>(std::string_view xml);

QORLIB_SDK_XML(ZorvRawPictureTrackDescriptor)
QORLIB_SDK_XML(ZorvCorePictureTrackDescriptor)
QORLIB_SDK_XML(UncompressedPictureTrackDescriptor)
QORLIB_SDK_XML(ZorvRawDecoderParameters)
QORLIB_SDK_XML(ZorvCoreDecoderParameters)
QORLIB_SDK_XML(LookDescriptor)
QORLIB_SDK_XML(PixelFormatConverterParameters)
QORLIB_SDK_XML(ZorvRawFrameCaptureSet)
QORLIB_SDK_XML(ZorvCoreFrameCaptureSet)
QORLIB_SDK_XML(UncompressedFrameCaptureSet)

#undef QORLIB_SDK_XML

} // namespace QorLib::Sdk
