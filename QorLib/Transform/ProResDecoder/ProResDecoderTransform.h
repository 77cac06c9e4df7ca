// The ProRes decoder transform: its identity and its factory.
#pragma once

#include <ZorvImageSdk/SharedPtr.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>
#include <ZorvImageSdk/Types.h>

namespace QorLib::Sdk::ProResDecoder {

// The factory for chain slot 3: takes a ProRes video picture description and announces the 16-bit
// AYCbCr picture that the pixel-format converter reads next.
ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformFactory> makeFactory();

// Registry key and abstraction identity of the ProRes decoder ("d7241a79-3843-4301-a24f-51545c682672").
const ZorvImageSdk::Types::UUID& proResDecoderTransformId();

} // namespace QorLib::Sdk::ProResDecoder
