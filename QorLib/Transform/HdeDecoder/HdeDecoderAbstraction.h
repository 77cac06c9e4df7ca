// The HDE decoder's abstraction: CPU, CUDA and Metal as far as instances are registered for them.
#pragma once

#include "Transform/DecoderTransformAbstraction.h"

namespace QorLib::Sdk::HdeDecoder {

// Input always comes from host memory; the decoded picture stays where it was decoded.
class HdeDecoderAbstraction : public DecoderTransformAbstraction {
public:
    explicit HdeDecoderAbstraction(ConstElementPtr input);

    // From the CPU to any other platform.
    bool supportsMemoryTransfer(const UUID& from, const UUID& to) const override;
    ZorvImageSdk::Result createPushTransformInstance(const UUID& inputPlatform,
                                                     const UUID& processingPlatform,
                                                     const UUID& outputPlatform, std::uint64_t clipDuration,
                                                     InstancePtr& instance) override;
};

} // namespace QorLib::Sdk::HdeDecoder
