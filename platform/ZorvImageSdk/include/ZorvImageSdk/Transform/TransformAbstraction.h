// Transform abstractions: one configured transform, before it is bound to a platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Transform/TransformInstance.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Transform {

// Made by a factory's createTransform from one of its output capabilities; keeps the factory's
// configuration of that moment, so later changes of the factory do not reach it.
class ITransformAbstraction : public IInterfaceObject {
public:
    // Identity of the kind of transform (equal for all abstractions of one factory kind).
    virtual Types::UUID transformId() const = 0;
    // Equal hashes mean equal configurations.
    virtual uint64_t configurationHash() const = 0;
    virtual bool hasTemporalDependencies() const = 0;
    virtual std::size_t supportedPlatformsCount() const = 0;
    // The platform at index; the index must be below supportedPlatformsCount().
    virtual const Types::UUID& supportedPlatform(std::size_t index) const = 0;
    virtual bool supportsPlatform(const Types::UUID& platform) const = 0;
    // Whether an instance can take its input on from and hand its output over to to itself.
    virtual bool supportsMemoryTransfer(const Types::UUID& from, const Types::UUID& to) const = 0;
    // Relative cost of the transform, for scheduling; higher is more expensive.
    virtual uint32_t processingComplexity() const = 0;
    // An instance that takes input on the input platform, works on the processing platform and
    // hands its output out on the output platform. clipDuration is the clip's frame count.
    virtual Result createPushTransformInstance(const Types::UUID& inputPlatform,
                                               const Types::UUID& processingPlatform,
                                               const Types::UUID& outputPlatform, uint64_t clipDuration,
                                               SharedPtr<ITransformInstance>& instance) = 0;
    virtual uint64_t decompressionConfigHash(const Types::UUID& platform) const = 0;
    virtual Result createCpuDecompressionTransformInstance(const Types::UUID& platform,
                                                           SharedPtr<ITransformInstance>& instance) = 0;
    virtual uint64_t renderConfigHash(const Types::UUID& platform) const = 0;
    virtual Result createGpuRenderTransformInstance(const Types::UUID& inputPlatform,
                                                    const Types::UUID& processingPlatform,
                                                    const Types::UUID& outputPlatform, uint64_t clipDuration,
                                                    SharedPtr<ITransformInstance>& instance) = 0;
};

} // namespace ZorvImageSdk::Transform
