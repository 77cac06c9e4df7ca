// A transform broken down into the abstractions of its steps, in processing order.
#pragma once

#include <cstddef>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/TransformAbstraction.h"

namespace ZorvImageSdk::Transform {

class ITransformAbstractionSequence : public IInterfaceObject {
public:
    virtual std::size_t transformsCount() const = 0;
    // The step at index and the description of its output; OutOfBounds past the end.
    virtual Result transform(std::size_t index, SharedPtr<ITransformAbstraction>& abstraction,
                             SharedPtr<const Metadata::IMetaElement>& outputMetadata) const = 0;
};

} // namespace ZorvImageSdk::Transform
