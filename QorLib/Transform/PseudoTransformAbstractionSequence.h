// A transform sequence of exactly one step: how the library's own decoders answer for their sub-transforms.
#pragma once

#include <ZorvImageSdk/Transform/TransformAbstractionSequence.h>

namespace QorLib::Sdk {

// Pairs one abstraction with the description of its output and hands both out at index 0. The pair
// is fixed at construction, and each lookup shares the same two objects instead of copying them.
class PseudoTransformAbstractionSequence : public ZorvImageSdk::Transform::ITransformAbstractionSequence {
public:
    PseudoTransformAbstractionSequence(
        ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction> abstraction,
        ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement> outputMetadata)
        : m_abstraction(std::move(abstraction)), m_outputMetadata(std::move(outputMetadata)) {}

    // The object deletes itself, so it has to be created with new and must not be used after this
    // call.
    void destroy() override { delete this; }
    std::size_t transformsCount() const override { return 1; }
    ZorvImageSdk::Result transform(
        std::size_t index,
        ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>& abstraction,
        ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement>& outputMetadata) const override {
        // A refused index leaves both out parameters as they were.
        if (index != 0)
            return ZorvImageSdk::Result(ZorvImageSdk::Result::OutOfBounds,
                                        "Transform index is out of bounds.");
        abstraction = m_abstraction;
        outputMetadata = m_outputMetadata;
        return {};
    }

private:
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction> m_abstraction;
    // Pointer to const: callers share this description and cannot change it through the pointer
    // they get.
    ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement> m_outputMetadata;
};

} // namespace QorLib::Sdk
