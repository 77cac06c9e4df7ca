// The ProRes decoder's abstraction: CPU only, as far as a CPU instance is registered.
#pragma once

#include "Transform/DecoderTransformAbstraction.h"

namespace QorLib::Sdk::ProResDecoder {

class ProResDecoderAbstraction : public DecoderTransformAbstraction {
public:
    explicit ProResDecoderAbstraction(ConstElementPtr input);

    bool supportsMemoryTransfer(const UUID&, const UUID&) const override { return false; }
    // Input, processing and output must all be the CPU.
    ZorvImageSdk::Result createPushTransformInstance(const UUID& inputPlatform,
                                                     const UUID& processingPlatform,
                                                     const UUID& outputPlatform, std::uint64_t clipDuration,
                                                     InstancePtr& instance) override;
};

} // namespace QorLib::Sdk::ProResDecoder
