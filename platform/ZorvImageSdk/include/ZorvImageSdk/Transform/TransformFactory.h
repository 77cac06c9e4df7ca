// Transform factories: a transform configured for an input and parameters, before any instance exists.
#pragma once

#include <cstddef>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/Reflect.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/TransformAbstraction.h"
#include "ZorvImageSdk/Transform/TransformAbstractionSequence.h"

namespace ZorvImageSdk::Transform {

// The host gives the input's description (setMetadata) and parameters, asks status(), then
// reads the output capabilities: descriptions of what the transform can produce, one of which
// it hands back to createTransform. Used from one thread at a time.
class ITransformFactory : public IInterfaceObject {
public:
    // The input's metadata the factory currently holds; empty before one was set.
    virtual SharedPtr<const Metadata::IMetaElement> metadata() const = 0;
    // Descriptors of the input metadata the factory accepts; empty when it sets none.
    virtual SharedPtr<Metadata::Reflect::IMetaDescriptor> metadataConstraints() const = 0;
    virtual Result setMetadata(SharedPtr<const Metadata::IMetaElement> metadata) = 0;
    // The parameters element the factory holds; empty when none was set.
    virtual SharedPtr<const Metadata::IMetaElement> parameters() const = 0;
    // Root of the descriptors of the parameters the factory accepts for its current input and
    // parameters; empty when it has none of its own.
    virtual SharedPtr<Metadata::Reflect::IMetaDescriptor> parametersConstraints() const = 0;
    // Empty parameters go back to the defaults.
    virtual Result setParameters(SharedPtr<const Metadata::IMetaElement> parameters) = 0;
    // Whether input and parameters fit together; a failing result tells why (a mismatch is
    // reported here, not by setParameters).
    virtual Result status() const = 0;
    virtual std::size_t outputCapabilities() const = 0;
    // The description of output capability index; the factory keeps it, and createTransform
    // accepts exactly that object.
    virtual Result outputCapability(std::size_t index,
                                    SharedPtr<Metadata::IMetaElement>& capability) const = 0;
    virtual Result createTransform(const Metadata::IMetaElement& capability,
                                   SharedPtr<ITransformAbstraction>& abstraction) = 0;
    virtual Result createSubTransformsSequence(const Metadata::IMetaElement& capability,
                                               SharedPtr<ITransformAbstractionSequence>& sequence) = 0;
};

} // namespace ZorvImageSdk::Transform
