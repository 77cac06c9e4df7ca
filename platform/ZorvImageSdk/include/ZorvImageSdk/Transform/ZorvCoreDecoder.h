// The stand-in's compressed-codec decoder: ZORVCORE frames to an rgb float picture.
#pragma once

#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/TransformFactory.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform::ZorvCoreDecoder {

// Input: a zorvCorePictureTrackDescriptor whose scene encoding is Kurv3, Kurv4 or linear. Frames:
// the stand-in's own ZORVCORE frames (Transform/Pixel/ZorvCoreCodec.h) of the stored size, with a
// zorvCoreFrameCaptureSet. Output: rgb/float/interleaved in the input's colour space; the proxy
// modes halfBase and quarterBase decode a half or quarter picture, none and fullBase the full one.
// Crop, scaling, flips and the colour overrides act as in the raw decoder; white balance and
// exposure are applied in linear light relative to the values the frame was recorded with.
SharedPtr<ITransformFactory> makeFactory();

const Types::UUID& transformId();

} // namespace ZorvImageSdk::Transform::ZorvCoreDecoder
