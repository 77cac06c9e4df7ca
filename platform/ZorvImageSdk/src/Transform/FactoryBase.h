// What the stand-in's own factories share: holding input and parameters, status, the one output
// capability, and abstractions made only from that very capability.
#pragma once

#include "ZorvImageSdk/Transform/TransformFactory.h"

namespace ZorvImageSdk::Transform {

class FactoryBase : public Object<ITransformFactory> {
public:
    SharedPtr<const Metadata::IMetaElement> metadata() const override { return metadata_; }
    SharedPtr<Metadata::Reflect::IMetaDescriptor> metadataConstraints() const override { return {}; }
    Result setMetadata(SharedPtr<const Metadata::IMetaElement> metadata) override;
    SharedPtr<const Metadata::IMetaElement> parameters() const override { return parameters_; }
    SharedPtr<Metadata::Reflect::IMetaDescriptor> parametersConstraints() const override;
    Result setParameters(SharedPtr<const Metadata::IMetaElement> parameters) override;
    Result status() const override { return status_; }
    std::size_t outputCapabilities() const override { return capability_ ? 1 : 0; }
    Result outputCapability(std::size_t index, SharedPtr<Metadata::IMetaElement>& capability) const override;
    Result createTransform(const Metadata::IMetaElement& capability,
                           SharedPtr<ITransformAbstraction>& abstraction) override;
    Result createSubTransformsSequence(const Metadata::IMetaElement& capability,
                                       SharedPtr<ITransformAbstractionSequence>& sequence) override;

protected:
    // Each throws Result when the element is not acceptable; the factory then keeps what it had.
    virtual void acceptInput(const Metadata::IMetaElement& input) = 0;
    // Null: back to the defaults.
    virtual void acceptParameters(const Metadata::IMetaElement* parameters) = 0;
    // Resolves input and parameters into settings; on success `capability` describes the output.
    virtual Result configure(SharedPtr<Metadata::IMetaElement>& capability) = 0;
    // Descriptors for the current input and parameters (only called with an input).
    virtual SharedPtr<Metadata::Reflect::IMetaDescriptor> constraints() const = 0;
    virtual SharedPtr<ITransformAbstraction> makeAbstraction() = 0;

private:
    void reconfigure();

    SharedPtr<const Metadata::IMetaElement> metadata_;
    SharedPtr<const Metadata::IMetaElement> parameters_;
    SharedPtr<Metadata::IMetaElement> capability_;
    Result status_{Result::MissingMetadata, "Missing Metadata"};
};

} // namespace ZorvImageSdk::Transform
