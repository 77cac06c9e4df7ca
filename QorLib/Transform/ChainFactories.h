// Where the transform chain's slots get their factories from.
#pragma once

#include "Transform/TransformId.h"

#include <ZorvImageSdk/SharedPtr.h>
#include <ZorvImageSdk/Transform/TransformFactory.h>

#include <functional>

namespace QorLib::Sdk {

using TransformFactoryPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformFactory>;

// Makes a new factory for a slot; empty when the slot's transform is not available.
using TransformFactoryMaker = std::function<TransformFactoryPtr(TransformId)>;

// The factories a real chain uses: the own HDE and ProRes decoders and the SDK's raw and
// compressed-codec decoders, pixel-format converters and look transform. Each call makes a new one.
TransformFactoryPtr makeChainFactory(TransformId id);

} // namespace QorLib::Sdk
