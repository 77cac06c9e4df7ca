// The look transform: renders a look (CDL, matrix, 1D and 3D LUTs, colour-space conversions, a
// display-rendering LUT pair) onto rgb/float/interleaved pictures, on the CPU.
//
// Input metadata: a picture description with storedWidth, storedHeight, pixelFormat
// "rgb/float/interleaved", an optional pitch (bytes per row) and its colorSpace element. Parameters: a
// lookDescriptor element (Look/IO.h). status() reports a mismatch, not an exception, when the look
// cannot be applied: no look, a source colour space other than the input's, a pixel format other
// than rgb/float/interleaved, or a look that does not render (Look/Manipulator.h describes the
// colour spaces). The output capability is the input description in the look's target colour space.
// parametersConstraints lists the supported colour spaces as enum entries of primaries, white
// points and curves; their combinations in that order give the supported target colour spaces.
#pragma once

#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/TransformFactory.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform::LookTransform {

// The transformId of every look-transform abstraction.
Types::UUID transformId();

SharedPtr<ITransformFactory> makeFactory();

} // namespace ZorvImageSdk::Transform::LookTransform
