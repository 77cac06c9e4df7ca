// Base of the library's own decoder abstractions: the platforms with a registered instance creator.
#pragma once

#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/Transform/TransformAbstraction.h>

#include <initializer_list>
#include <vector>

namespace QorLib::Sdk {

// Instances come from the transform registry under (platform, transformId), so a decoder supports
// exactly the platforms some registrar has provided for when the abstraction is made. Subclasses
// decide which platform combinations they accept in createPushTransformInstance.
class DecoderTransformAbstraction : public ZorvImageSdk::Transform::ITransformAbstraction {
public:
    using UUID = ZorvImageSdk::Types::UUID;
    using ConstElementPtr = ZorvImageSdk::SharedPtr<const ZorvImageSdk::Metadata::IMetaElement>;
    using InstancePtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformInstance>;

    void destroy() override { delete this; }

    UUID transformId() const override { return m_transformId; }
    std::uint64_t configurationHash() const override { return 0; }
    bool hasTemporalDependencies() const override { return false; }
    std::size_t supportedPlatformsCount() const override { return m_platforms.size(); }
    // Throws INVALID_ARGUMENT "invalid supportedPlatformIndex: <index>" past the end.
    const UUID& supportedPlatform(std::size_t index) const override;
    bool supportsPlatform(const UUID& platform) const override;
    std::uint32_t processingComplexity() const override { return 5; }
    std::uint64_t decompressionConfigHash(const UUID&) const override { return 0; }
    // Decoders run only as push instances: both other kinds throw INVALID_STATE.
    ZorvImageSdk::Result createCpuDecompressionTransformInstance(const UUID&, InstancePtr&) override;
    std::uint64_t renderConfigHash(const UUID&) const override { return 0; }
    ZorvImageSdk::Result createGpuRenderTransformInstance(const UUID&, const UUID&, const UUID&,
                                                          std::uint64_t, InstancePtr&) override;

    const ConstElementPtr& inputMetadata() const { return m_input; }

protected:
    // Keeps those of the candidates, in their order, for which a creator is registered.
    DecoderTransformAbstraction(const UUID& transformId, ConstElementPtr input,
                                std::initializer_list<UUID> candidatePlatforms);
    ~DecoderTransformAbstraction() override = default;

    // The registry's instance for the processing platform. No creator: UnsupportedPlatform "Processing
    // Platform not supported yet". An error thrown while the instance is made (the instance refusing
    // the description) comes back as a failing result with the error's message.
    ZorvImageSdk::Result createThroughRegistry(const UUID& processingPlatform, InstancePtr& instance) const;

private:
    UUID m_transformId;
    ConstElementPtr m_input;
    std::vector<UUID> m_platforms;
};

} // namespace QorLib::Sdk
