// The shared behaviour of the library's own decoder factories.
#include "Transform/DecoderTransformFactory.h"

#include "Transform/PseudoTransformAbstractionSequence.h"

namespace QorLib::Sdk {

using ZorvImageSdk::Result;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Transform::ITransformAbstraction;

Result DecoderTransformFactory::setMetadata(ConstElementPtr metadata) {
    if (!metadata)
        return Result(Result::MissingMetadata, "Missing Metadata");
    ElementPtr output = deriveOutput(*metadata);
    m_input = std::move(metadata);
    m_output = std::move(output);
    return {};
}

Result DecoderTransformFactory::status() const {
    if (!m_input)
        return Result(Result::MissingMetadata, "Missing Metadata");
    return {};
}

Result DecoderTransformFactory::outputCapability(std::size_t index, ElementPtr& capability) const {
    if (!m_output)
        return Result(Result::OutOfBounds, m_name + ": No Metadata set");
    if (index != 0)
        return Result(Result::OutOfBounds, m_name + ": Index out of bounds");
    capability = m_output;
    return {};
}

Result DecoderTransformFactory::createTransform(const ZorvImageSdk::Metadata::IMetaElement& capability,
                                                SharedPtr<ITransformAbstraction>& abstraction) {
    if (&capability != m_output.get())
        return Result(Result::InvalidCapability, "Invalid outputCapability");
    abstraction = makeAbstraction(m_input);
    return {};
}

Result DecoderTransformFactory::createSubTransformsSequence(
    const ZorvImageSdk::Metadata::IMetaElement& capability,
    SharedPtr<ZorvImageSdk::Transform::ITransformAbstractionSequence>& sequence) {
    SharedPtr<ITransformAbstraction> abstraction;
    if (Result result = createTransform(capability, abstraction); !result)
        return result;
    sequence = ZorvImageSdk::makeShared<PseudoTransformAbstractionSequence>(std::move(abstraction), m_output);
    return {};
}

} // namespace QorLib::Sdk
