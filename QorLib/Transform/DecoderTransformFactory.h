// Base of the library's own decoder factories: one input description in, one derived output description out.
#pragma once

#include <ZorvImageSdk/Transform/TransformFactory.h>

#include <string>

namespace QorLib::Sdk {

// The SDK chain sees the library's decoders as ordinary factories. A decoder takes no parameters and
// has exactly one output capability, derived from the input description by the subclass; abstractions
// made from that capability keep the input description of their moment.
class DecoderTransformFactory : public ZorvImageSdk::Transform::ITransformFactory {
public:
    using ElementPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Metadata::IMetaElement>;
    using ConstElementPtr = ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement>;

    void destroy() override { delete this; }

    ConstElementPtr metadata() const override { return m_input; }
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Metadata::Reflect::IMetaDescriptor>
    metadataConstraints() const override {
        return {};
    }
    // Derives the output description; when that throws, the earlier descriptions stay.
    ZorvImageSdk::Result setMetadata(ConstElementPtr metadata) override;
    ConstElementPtr parameters() const override { return {}; }
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Metadata::Reflect::IMetaDescriptor>
    parametersConstraints() const override {
        return {};
    }
    // A decoder has no parameters: whatever is given is ignored.
    ZorvImageSdk::Result setParameters(ConstElementPtr) override { return {}; }
    ZorvImageSdk::Result status() const override;
    std::size_t outputCapabilities() const override { return m_output ? 1 : 0; }
    ZorvImageSdk::Result outputCapability(std::size_t index, ElementPtr& capability) const override;
    // Accepts only the very element handed out by outputCapability, not an equal copy of it.
    ZorvImageSdk::Result createTransform(
        const ZorvImageSdk::Metadata::IMetaElement& capability,
        ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>& abstraction) override;
    ZorvImageSdk::Result createSubTransformsSequence(
        const ZorvImageSdk::Metadata::IMetaElement& capability,
        ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstractionSequence>& sequence) override;

protected:
    // factoryName prefixes the capability errors ("HdeDecoderFactory: No Metadata set").
    explicit DecoderTransformFactory(std::string factoryName) : m_name(std::move(factoryName)) {}
    ~DecoderTransformFactory() override = default;

    // The description of the decoded picture; may throw to refuse the input.
    virtual ElementPtr deriveOutput(const ZorvImageSdk::Metadata::IMetaElement& input) const = 0;
    virtual ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>
    makeAbstraction(const ConstElementPtr& input) const = 0;

private:
    std::string m_name;
    ConstElementPtr m_input;
    ElementPtr m_output;
};

} // namespace QorLib::Sdk
