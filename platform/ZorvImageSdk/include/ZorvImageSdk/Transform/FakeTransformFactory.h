// A transform factory that answers with whatever descriptor tree and metadata it was given (tests).
#pragma once

#include "ZorvImageSdk/Transform/TransformFactory.h"

namespace ZorvImageSdk::Transform {

class FakeTransformFactory : public Object<ITransformFactory> {
public:
    SharedPtr<Metadata::Reflect::IMetaDescriptor> parametersConstraints() const override {
        return constraints_;
    }
    SharedPtr<const Metadata::IMetaElement> metadata() const override { return metadata_; }

    void setParametersConstraints(SharedPtr<Metadata::Reflect::IMetaDescriptor> root) {
        constraints_ = std::move(root);
    }
    void setMetadata(SharedPtr<const Metadata::IMetaElement> metadata) { metadata_ = std::move(metadata); }

private:
    SharedPtr<Metadata::Reflect::IMetaDescriptor> constraints_;
    SharedPtr<const Metadata::IMetaElement> metadata_;
};

} // namespace ZorvImageSdk::Transform
