// Base of the library's own transform instances: the fixed answers of an intra-frame CPU instance.
#pragma once

#include <ZorvImageSdk/Transform/TransformInstance.h>

namespace QorLib::Sdk {

// Every own instance decodes one frame from that frame alone, reads its input without changing it
// and works on the CPU unless a platform overrides the platform ids. Subclasses implement push and,
// when they know it, requiredOutputBufferSize.
class IntraTransformInstance : public ZorvImageSdk::Transform::ITransformInstance {
public:
    using UUID = ZorvImageSdk::Types::UUID;
    using AccessPolicy = ZorvImageSdk::Transform::AccessPolicy;

    void destroy() override { delete this; }

    UUID inputPlatformId() const override;
    UUID outputPlatformId() const override;
    UUID processingPlatformId() const override;
    std::uint64_t configurationHash() const override { return 0; }
    std::size_t supportedInputAccessPoliciesCount() const override { return 1; }
    AccessPolicy supportedInputAccessPolicy(std::size_t) const override;
    AccessPolicy inputAccessPolicy() const override;
    // The policy is fixed; any request is accepted and ignored.
    ZorvImageSdk::Result setInputAccessPolicy(AccessPolicy) override { return {}; }
    std::size_t requiredInputBufferAlignment() const override { return 1; }
    std::uint64_t requiredProcessingBufferSize() const override { return 0; }
    std::uint64_t requiredOutputBufferSize() const override { return 0; }
    bool hasTemporalDependencies() const override { return false; }
    std::uint64_t displayPosition() const override { return 0; }
    std::int32_t renderDirection() const override { return 0; }
    // No frame depends on another: the iterator is always empty.
    ZorvImageSdk::Result
    seek(std::uint64_t frame, std::int32_t direction,
         ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::IReferencedSamplesIterator>& iterator) override;
    // Empties the caller's future and fails: an intra instance holds no precharge work.
    ZorvImageSdk::Result
    releasePrechargeFuture(ZorvImageSdk::SharedPtr<ZorvImageSdk::Platform::ITaskFuture>& future) override;

protected:
    ~IntraTransformInstance() override = default;
};

} // namespace QorLib::Sdk
