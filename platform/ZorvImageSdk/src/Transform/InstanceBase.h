// Fixed answers shared by the stand-in's own intra transform instances.
#pragma once

#include "ZorvImageSdk/Transform/TransformInstance.h"

namespace ZorvImageSdk::Transform {

// Instances read their input and write a new block, need no processing buffer and no history.
// Their work runs on the host, so the simulated GPU's memory (host memory) serves as well.
class InstanceBase : public Object<ITransformInstance> {
public:
    InstanceBase(const Types::UUID& input, const Types::UUID& processing, const Types::UUID& output)
        : input_(input), processing_(processing), output_(output) {}

    Types::UUID inputPlatformId() const override { return input_; }
    Types::UUID outputPlatformId() const override { return output_; }
    Types::UUID processingPlatformId() const override { return processing_; }
    uint64_t configurationHash() const override { return 0; }
    std::size_t supportedInputAccessPoliciesCount() const override { return 1; }
    AccessPolicy supportedInputAccessPolicy(std::size_t) const override { return AccessPolicyReadOnly; }
    AccessPolicy inputAccessPolicy() const override { return AccessPolicyReadOnly; }
    Result setInputAccessPolicy(AccessPolicy) override { return Result::ok(); }
    std::size_t requiredInputBufferAlignment() const override { return 1; }
    uint64_t requiredProcessingBufferSize() const override { return 0; }
    bool hasTemporalDependencies() const override { return false; }
    uint64_t displayPosition() const override { return 0; }
    int32_t renderDirection() const override { return 0; }
    Result seek(uint64_t frame, int32_t direction, SharedPtr<IReferencedSamplesIterator>& iterator) override;
    Result releasePrechargeFuture(SharedPtr<Platform::ITaskFuture>& future) override;

private:
    Types::UUID input_, processing_, output_;
};

} // namespace ZorvImageSdk::Transform
