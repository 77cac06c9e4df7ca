// Text forms of the metadata model's enumerations and the hexadecimal texts of labels and UMIDs.
// The texts of the JSON-form enumerations are exactly their JSON texts.
#pragma once

#include "Metadata/ClipSets.h"
#include "Metadata/MonitoringSets.h"
#include "Metadata/MxfGenericMetadata.h"
#include "Metadata/OpticSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"
#include "Metadata/SensorSets.h"
#include "Span.h"
#include "Utils/PixelFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace QorLib {

// Both directions fail with ErrorValue INVALID_VALUE "ToString() fails for invalid value: <cause>".
// Instances: PixelFormat, Clip::VideoCodec, Recording::FrameLayout, Recording::ImageChecksumType,
// Processing::ImageProcessingModel, Processing::The3DLutDrtType, Optic::LensScaleRawEncoderSource,
// Monitoring::FrameLineRectangleUsageType, Mxf::CodingEquations, Mxf::PictureEssenceDescriptorType.
template <typename E> std::string toString(E value);
template <typename E> E fromString(std::string_view text);

// The descriptor type converts through its own name table:
// INVALID_VALUE "Invalid enum value <n> for PictureEssenceDescriptorType" /
// "Invalid enum value string <text> for PictureEssenceDescriptorType".
template <> std::string toString<Mxf::PictureEssenceDescriptorType>(Mxf::PictureEssenceDescriptorType value);
template <>
Mxf::PictureEssenceDescriptorType fromString<Mxf::PictureEssenceDescriptorType>(std::string_view text);

// Two lower-case hex digits per byte, a "." before every fourth byte except the first.
std::string formatByteArrayAsString(span<const std::uint8_t> bytes);
// Exactly 32 bytes, else INVALID_VALUE "Error converting UMID to string: unexpected size of UMID
// vector (<n> instead of 32).".
std::string toUmidString(span<const std::uint8_t> bytes);

} // namespace QorLib
