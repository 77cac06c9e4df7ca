// The HDE decoder's abstraction: platform checks before the registry makes an instance.
#include "Transform/HdeDecoder/HdeDecoderAbstraction.h"

#include "Transform/HdeDecoder/HdeDecoderTransform.h"

#include <ZorvImageSdk/Platform.h>

namespace QorLib::Sdk::HdeDecoder {

using ZorvImageSdk::Result;
namespace Platform = ZorvImageSdk::Platform;

// Announces the decoder for CPU, CUDA and Metal and filters instance requests before they reach
// the registry. A request passes when the compressed input lies in host memory and the picture
// stays on the platform that decodes it.
HdeDecoderAbstraction::HdeDecoderAbstraction(ConstElementPtr input)
    : DecoderTransformAbstraction(
          hdeDecoderTransformId(), std::move(input),
          {Platform::Cpu::platformId(), Platform::Cuda::platformId(), Platform::Metal::platformId()}) {}

// CPU to Metal gives true. CPU to CPU gives false because nothing changes platform, and Metal to
// CPU gives false because decoded pictures are not brought back.
bool HdeDecoderAbstraction::supportsMemoryTransfer(const UUID& from, const UUID& to) const {
    const UUID cpu = Platform::Cpu::platformId();
    return from == cpu && to != cpu;
}

Result HdeDecoderAbstraction::createPushTransformInstance(const UUID& inputPlatform,
                                                          const UUID& processingPlatform,
                                                          const UUID& outputPlatform, std::uint64_t,
                                                          InstancePtr& instance) {
    if (inputPlatform != Platform::Cpu::platformId())
        return Result(Result::UnsupportedPlatform, "HdeDecoder only supports Cpu inputPlatform");
    if (processingPlatform != outputPlatform)
        return Result(
            Result::InvalidCapability,
            "HdeDecoderAbstraction does not support processing and output platforms being different.");
    // Processing and output platform are equal by now, so one id is enough for the lookup.
    return createThroughRegistry(processingPlatform, instance);
}

} // namespace QorLib::Sdk::HdeDecoder
