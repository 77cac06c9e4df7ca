// The stand-in's raw decoder: uncompressed ZORVRAW photosites to an rgb float picture.
#pragma once

#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/TransformFactory.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform::ZorvRawDecoder {

// Input: a zorvRawPictureTrackDescriptor with an uncompressed coding (packed 12, 12 reverse or 13
// bit, or unpacked 16-bit words after an HDE decoder), a Bayer filter layout and a Kurv3 or Kurv4
// scene encoding. Frames: the packed rows of the stored picture, with a zorvRawFrameCaptureSet.
// Output: an uncompressedPictureTrackDescriptor of rgb/float/interleaved in the scene colour space
// (or its linear variant), developed by a simple bilinear debayer with white balance, exposure and
// tint, then cropped, flipped or flopped and scaled as the zorvRawDecoderParameters ask. Values
// outside the constraints give a mismatch status(). Noise reduction "dnz1" blends each frame with
// the two before it in playing order, so the transform has temporal dependencies; "DNZ-2" smooths
// within the frame.
SharedPtr<ITransformFactory> makeFactory();

const Types::UUID& transformId();

} // namespace ZorvImageSdk::Transform::ZorvRawDecoder
