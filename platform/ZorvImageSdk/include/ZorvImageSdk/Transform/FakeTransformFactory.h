// A transform factory that answers with whatever descriptor tree and metadata it was given (tests).
#pragma once

#include "ZorvImageSdk/Transform/TransformFactory.h"

namespace ZorvImageSdk::Transform {

// Has no output capabilities, so it makes no transforms.
class FakeTransformFactory : public Object<ITransformFactory> {
public:
    SharedPtr<const Metadata::IMetaElement> metadata() const override { return metadata_; }
    SharedPtr<Metadata::Reflect::IMetaDescriptor> metadataConstraints() const override { return {}; }
    Result setMetadata(SharedPtr<const Metadata::IMetaElement> metadata) override {
        metadata_ = std::move(metadata);
        return Result::ok();
    }
    SharedPtr<const Metadata::IMetaElement> parameters() const override { return parameters_; }
    SharedPtr<Metadata::Reflect::IMetaDescriptor> parametersConstraints() const override {
        return constraints_;
    }
    Result setParameters(SharedPtr<const Metadata::IMetaElement> parameters) override {
        parameters_ = std::move(parameters);
        return Result::ok();
    }
    Result status() const override { return Result::ok(); }
    std::size_t outputCapabilities() const override { return 0; }
    Result outputCapability(std::size_t, SharedPtr<Metadata::IMetaElement>&) const override {
        return Result(Result::OutOfBounds, "FakeTransformFactory has no output capabilities.");
    }
    Result createTransform(const Metadata::IMetaElement&, SharedPtr<ITransformAbstraction>&) override {
        return Result(Result::InvalidCapability, "FakeTransformFactory makes no transforms.");
    }
    Result createSubTransformsSequence(const Metadata::IMetaElement&,
                                       SharedPtr<ITransformAbstractionSequence>&) override {
        return Result(Result::InvalidCapability, "FakeTransformFactory makes no transforms.");
    }

    void setParametersConstraints(SharedPtr<Metadata::Reflect::IMetaDescriptor> root) {
        constraints_ = std::move(root);
    }

private:
    SharedPtr<Metadata::Reflect::IMetaDescriptor> constraints_;
    SharedPtr<const Metadata::IMetaElement> metadata_;
    SharedPtr<const Metadata::IMetaElement> parameters_;
};

} // namespace ZorvImageSdk::Transform
