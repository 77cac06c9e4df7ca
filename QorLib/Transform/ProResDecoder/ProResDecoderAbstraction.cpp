// The ProRes decoder's abstraction: the CPU check before the registry makes an instance.
#include "Transform/ProResDecoder/ProResDecoderAbstraction.h"

#include "Transform/ProResDecoder/ProResDecoderCpu.h"
#include "Transform/ProResDecoder/ProResDecoderTransform.h"

#include <ZorvImageSdk/Platform.h>

namespace QorLib::Sdk::ProResDecoder {

using ZorvImageSdk::Result;
namespace Platform = ZorvImageSdk::Platform;

// Guards the making of ProRes decoder instances. Both ways of making one go through the same
// platform check and then the registry; the direct-output way also switches the new instance to
// the format stored by offerDirectOutput, so the offer has to come first. The base class receives
// the transform's own id and the CPU as the single platform in its list.
ProResDecoderAbstraction::ProResDecoderAbstraction(ConstElementPtr input)
    : DecoderTransformAbstraction(proResDecoderTransformId(), std::move(input),
                                  {Platform::Cpu::platformId()}) {}

Result ProResDecoderAbstraction::createPushTransformInstance(const UUID& inputPlatform,
                                                             const UUID& processingPlatform,
                                                             const UUID& outputPlatform, std::uint64_t,
                                                             InstancePtr& instance) {
    const UUID cpu = Platform::Cpu::platformId();
    // One foreign id among the three is enough to refuse, so the registry is not asked for a
    // mixed-platform instance.
    if (inputPlatform != cpu || processingPlatform != cpu || outputPlatform != cpu)
        return Result(Result::UnsupportedPlatform, "ProResDecoder only supports Cpu platforms");
    return createThroughRegistry(processingPlatform, instance);
}

Result ProResDecoderAbstraction::createDirectOutputInstance(InstancePtr& instance) {
    if (!m_directOutput)
        return Result(Result::InvalidArgument, "ProResDecoder: no direct output offered");
    const UUID cpu = Platform::Cpu::platformId();
    InstancePtr made;
    if (Result result = createPushTransformInstance(cpu, cpu, cpu, 0, made); !result)
        return result;
    // The registry decides the concrete type, and deliver is reached through ProResDecoderCpu, so
    // an instance of an unrelated type is refused.
    auto* decoder = dynamic_cast<ProResDecoderCpu*>(made.get());
    if (!decoder)
        return Result(Result::UnsupportedPlatform,
                      "ProResDecoder: the CPU instance cannot deliver RGB itself");
    try {
        decoder->deliver(*m_directOutput);
    } catch (const std::exception& e) {
        return Result(Result::InvalidArgument, e.what());
    }
    // Handed over only once deliver has succeeded; on a failure the caller's instance keeps its
    // old value.
    instance = std::move(made);
    return Result();
}

} // namespace QorLib::Sdk::ProResDecoder
