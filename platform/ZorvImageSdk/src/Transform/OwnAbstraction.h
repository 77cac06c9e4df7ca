// The abstraction of the stand-in's own transforms: host code on the CPU or the simulated GPU.
#pragma once

#include <functional>
#include <vector>

#include "ZorvImageSdk/Transform/TransformAbstraction.h"

namespace ZorvImageSdk::Transform {

// Makes an instance for (input, processing, output) platform; throws Result on failure.
using InstanceCreator = std::function<SharedPtr<ITransformInstance>(
    const Types::UUID& input, const Types::UUID& processing, const Types::UUID& output)>;

// Describes one configured transform and makes its push instances. The work itself sits in the
// creator passed in, so the same class serves any transform whose code runs on the host; the split
// decompression and render routes answer NotImplemented.
class OwnAbstraction final : public Object<ITransformAbstraction> {
public:
    // `hash` is handed back as the configuration hash without being checked or extended, so the
    // caller must fold into it whatever should tell configurations apart.
    OwnAbstraction(const Types::UUID& transformId, bool temporal, uint64_t hash, InstanceCreator creator);

    Types::UUID transformId() const override { return transformId_; }
    uint64_t configurationHash() const override { return hash_; }
    bool hasTemporalDependencies() const override { return temporal_; }
    std::size_t supportedPlatformsCount() const override { return platforms_.size(); }
    // Returns a reference into `platforms_`, valid only while this abstraction lives.
    const Types::UUID& supportedPlatform(std::size_t index) const override;
    bool supportsPlatform(const Types::UUID& platform) const override;
    bool supportsMemoryTransfer(const Types::UUID& from, const Types::UUID& to) const override;
    uint32_t processingComplexity() const override { return 3; }
    // All three platforms must be supported, though they may differ from one another, such as CPU
    // input with Metal output.
    Result createPushTransformInstance(const Types::UUID& input, const Types::UUID& processing,
                                       const Types::UUID& output, uint64_t clipDuration,
                                       SharedPtr<ITransformInstance>& instance) override;
    // Zero goes with the unimplemented decompression route below and says nothing about the
    // configuration; `configurationHash` does that.
    uint64_t decompressionConfigHash(const Types::UUID&) const override { return 0; }
    Result createCpuDecompressionTransformInstance(const Types::UUID&,
                                                   SharedPtr<ITransformInstance>&) override;
    uint64_t renderConfigHash(const Types::UUID&) const override { return 0; }
    Result createGpuRenderTransformInstance(const Types::UUID&, const Types::UUID&, const Types::UUID&,
                                            uint64_t, SharedPtr<ITransformInstance>&) override;

private:
    Types::UUID transformId_;
    bool temporal_;
    uint64_t hash_;
    // Called once for each instance requested, possibly long after construction, so it must own or
    // copy everything it needs.
    InstanceCreator creator_;
    // Filled in the constructor and not changed afterwards.
    std::vector<Types::UUID> platforms_;
};

} // namespace ZorvImageSdk::Transform
