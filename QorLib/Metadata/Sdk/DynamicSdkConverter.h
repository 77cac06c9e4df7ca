// One frame's dynamic metadata to the image SDK's frame capture sets and back, once per frame.
// Integers narrow by keeping their low bits; the tint becomes the nearest float. No failures.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/FrameCaptureSet.h"

namespace QorLib::Sdk::DynamicSdkConverter {

ZorvRawFrameCaptureSet toZorvRawFrameCaptureSet(const DynamicMetadata& metadata);
ZorvCoreFrameCaptureSet toZorvCoreFrameCaptureSet(const DynamicMetadata& metadata);
// The optional values are always made present.
UncompressedFrameCaptureSet toUncompressedFrameCaptureSet(const DynamicMetadata& metadata);
VideoFrameCaptureSet toVideoFrameCaptureSet(const DynamicMetadata& metadata);

// Writes exposure index and pitch, and the optional values that the set holds; the frame's
// checksums are dropped because they belong to the source frame, not the rendered one.
void toDynamicMetadata(const UncompressedFrameCaptureSet& set, DynamicMetadata& metadata);

} // namespace QorLib::Sdk::DynamicSdkConverter
