// Transform factories: what a factory tells about its parameters before an instance is made.
#pragma once

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/Reflect.h"
#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvImageSdk::Transform {

class ITransformFactory : public IInterfaceObject {
public:
    // Root of the descriptors of the parameters the factory accepts for its current input and
    // parameters; empty when it has none of its own.
    virtual SharedPtr<Metadata::Reflect::IMetaDescriptor> parametersConstraints() const = 0;
    // The input's metadata the factory currently holds; empty before one was set.
    virtual SharedPtr<const Metadata::IMetaElement> metadata() const = 0;
};

} // namespace ZorvImageSdk::Transform
