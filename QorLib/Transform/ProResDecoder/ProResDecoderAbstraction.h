// The ProRes decoder's abstraction: CPU only, as far as a CPU instance is registered.
#pragma once

#include "Transform/DecoderTransformAbstraction.h"
#include "Utils/PixelFormat.h"

#include <optional>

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

    // The pixel format the step after the decoder only converts the picture to, when the decoder can
    // deliver it itself; set by the chain's configuration, read by the render chain.
    void offerDirectOutput(PixelFormat format) { m_directOutput = format; }
    const std::optional<PixelFormat>& directOutput() const { return m_directOutput; }
    // A CPU instance that delivers the offered format itself, as the chain's last step. Fails with
    // InvalidArgument when nothing was offered.
    ZorvImageSdk::Result createDirectOutputInstance(InstancePtr& instance);

private:
    std::optional<PixelFormat> m_directOutput;
};

} // namespace QorLib::Sdk::ProResDecoder
