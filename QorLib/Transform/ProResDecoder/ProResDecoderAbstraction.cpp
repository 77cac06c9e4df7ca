// The ProRes decoder's abstraction: the CPU check before the registry makes an instance.
#include "Transform/ProResDecoder/ProResDecoderAbstraction.h"

#include "Transform/ProResDecoder/ProResDecoderTransform.h"

#include <ZorvImageSdk/Platform.h>

namespace QorLib::Sdk::ProResDecoder {

using ZorvImageSdk::Result;
namespace Platform = ZorvImageSdk::Platform;

ProResDecoderAbstraction::ProResDecoderAbstraction(ConstElementPtr input)
    : DecoderTransformAbstraction(proResDecoderTransformId(), std::move(input),
                                  {Platform::Cpu::platformId()}) {}

Result ProResDecoderAbstraction::createPushTransformInstance(const UUID& inputPlatform,
                                                             const UUID& processingPlatform,
                                                             const UUID& outputPlatform, std::uint64_t,
                                                             InstancePtr& instance) {
    const UUID cpu = Platform::Cpu::platformId();
    if (inputPlatform != cpu || processingPlatform != cpu || outputPlatform != cpu)
        return Result(Result::UnsupportedPlatform, "ProResDecoder only supports Cpu platforms");
    return createThroughRegistry(processingPlatform, instance);
}

} // namespace QorLib::Sdk::ProResDecoder
