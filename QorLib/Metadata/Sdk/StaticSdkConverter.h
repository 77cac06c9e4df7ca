// A clip's static metadata to the image SDK's picture-track descriptors and back.
//
// Descriptors are filled in place: fields a conversion does not name keep their values, so callers
// pass new records. Failures are ErrorValue: the compressed-codec descriptor needs several items
// the other kinds can do without (INVALID_VALUE "Error converting static metadata to
// ZorvCorePictureTrackDescriptor: <item> is mandatory", in the order of the steps); an unreadable
// lens squeeze factor, an unknown SDK or generation text and a zero ratio denominator fail with the
// conversion's own error. The embedded look has its own header (StaticSdkConverterLook.h).
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"

namespace QorLib::Sdk::StaticSdkConverter {

// Defaults where the model is silent: coding "ZORVRAW Picture Coding 12bit", version "2.10.0",
// packed bits.
void toZorvRawPictureTrackDescriptor(const StaticMetadata& metadata,
                                     ZorvRawPictureTrackDescriptor& descriptor);
void toZorvCorePictureTrackDescriptor(const StaticMetadata& metadata,
                                      ZorvCorePictureTrackDescriptor& descriptor);
// Pixel format "aycbcr/ushort/interleaved" when the model names none.
void toUncompressedPictureTrackDescriptor(const StaticMetadata& metadata,
                                          UncompressedPictureTrackDescriptor& descriptor);
void toVideoPictureTrackDescriptor(const StaticMetadata& metadata, VideoPictureTrackDescriptor& descriptor);

// Updates the model in place. A tbcc or parameter tables the model already holds are kept.
void toStaticMetadata(const ZorvRawPictureTrackDescriptor& descriptor, StaticMetadata& metadata);
void toStaticMetadata(const ZorvCorePictureTrackDescriptor& descriptor, StaticMetadata& metadata);
void toStaticMetadata(const UncompressedPictureTrackDescriptor& descriptor, StaticMetadata& metadata);

} // namespace QorLib::Sdk::StaticSdkConverter
