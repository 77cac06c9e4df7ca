// A CPU transform instance that hands its input on unchanged (tests of hosts that drive instances).
#pragma once

#include "ZorvImageSdk/Platform.h"
#include "ZorvImageSdk/Transform/TransformInstance.h"

namespace ZorvImageSdk::Transform {

// Derive from it to override single answers.
class FakeTransformInstance : public Object<ITransformInstance> {
public:
    Types::UUID inputPlatformId() const override { return Platform::Cpu::platformId(); }
    Types::UUID outputPlatformId() const override { return Platform::Cpu::platformId(); }
    Types::UUID processingPlatformId() const override { return Platform::Cpu::platformId(); }
    uint64_t configurationHash() const override { return 0; }
    std::size_t supportedInputAccessPoliciesCount() const override { return 1; }
    AccessPolicy supportedInputAccessPolicy(std::size_t) const override { return AccessPolicyReadOnly; }
    AccessPolicy inputAccessPolicy() const override { return AccessPolicyReadOnly; }
    Result setInputAccessPolicy(AccessPolicy) override { return Result::ok(); }
    std::size_t requiredInputBufferAlignment() const override { return 1; }
    uint64_t requiredProcessingBufferSize() const override { return 0; }
    uint64_t requiredOutputBufferSize() const override { return 0; }
    bool hasTemporalDependencies() const override { return false; }
    Result push(SharedPtr<IAsyncSample> input, const SharedPtr<Platform::ICommandQueueProvider>&,
                const SharedPtr<Platform::IMemoryAllocator>&, const SharedPtr<Platform::IMemoryAllocator>&,
                SharedPtr<IAsyncSample>& output) override {
        output = std::move(input);
        return Result::ok();
    }
    uint64_t displayPosition() const override { return 0; }
    int32_t renderDirection() const override { return 0; }
    Result seek(uint64_t, int32_t, SharedPtr<IReferencedSamplesIterator>& iterator) override {
        iterator.reset();
        return Result::ok();
    }
    Result releasePrechargeFuture(SharedPtr<Platform::ITaskFuture>& future) override {
        future.reset();
        return Result(Result::NoPrechargeFutures, "FakeTransformInstance holds no precharge futures.");
    }
};

} // namespace ZorvImageSdk::Transform
