// The stand-in's pixel-format converter: an uncompressed picture from any pixel format into another.
#pragma once

#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/TransformFactory.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform::PixelFormatConverter {

// Input: an uncompressedPictureTrackDescriptor whose pixelFormat is any of the eleven formats
// (Transform/Pixel/PixelFormats.h). Parameters: pixelFormatConverterParameters with
// targetPixelFormat, rgb/float/interleaved when none are set; the constraints list every format
// as a target. Frames pass through rgb float: integer samples scale by 65535 and clamp,
// Y'CbCr is video-range BT.709, Bayer photosites are interpolated bilinearly. The input's rows
// may be padded (the frame's pitch, or its block size over the height).
SharedPtr<ITransformFactory> makeFactory();

const Types::UUID& transformId();

} // namespace ZorvImageSdk::Transform::PixelFormatConverter
