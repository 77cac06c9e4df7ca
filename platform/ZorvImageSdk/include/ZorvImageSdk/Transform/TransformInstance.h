// Transform instances: the platform-specific object that does a transform's work.
#pragma once

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform {

// Only the identity is offered so far; the processing calls join it with the transform layer.
class ITransformInstance : public IInterfaceObject {
public:
    Types::UUID typeId() const override;
    static Types::UUID interfaceId();
};

} // namespace ZorvImageSdk::Transform
