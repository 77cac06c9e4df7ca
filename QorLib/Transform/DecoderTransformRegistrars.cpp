// Registers the library's own decoder instances (HDE on the CPU and on Metal, ProRes on the CPU) at load
// time.
#include "Result.h"
#include "Transform/HdeDecoder/HdeDecoderCpu.h"
#include "Transform/HdeDecoder/HdeDecoderMetal.h"
#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "Transform/ProResDecoder/ProResDecoderCpu.h"
#include "Transform/ProResDecoder/ProResDecoderTransform.h"
#include "Transform/TransformRegistry.h"

#include <ZorvImageSdk/Platform.h>

namespace QorLib::Sdk {

namespace {

using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Metadata::IMetaElement;
using ZorvImageSdk::Transform::ITransformInstance;

// Instances are made with new and handed to the SDK's count; construction errors pass to the abstraction.
template <class Instance> TransformCreator creatorOf() {
    return [](const SharedPtr<const IMetaElement>& description) {
        if (!description)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "A decoder instance needs a picture description");
        return SharedPtr<ITransformInstance>(SharedPtr<Instance>::adopt(new Instance(*description)));
    };
}

const TransformRegistrar gCpuHdeRegistrar(ZorvImageSdk::Platform::Cpu::platformId(),
                                          HdeDecoder::hdeDecoderTransformId(),
                                          creatorOf<HdeDecoder::HdeDecoderCpu>());
const TransformRegistrar gCpuProResRegistrar(ZorvImageSdk::Platform::Cpu::platformId(),
                                             ProResDecoder::proResDecoderTransformId(),
                                             creatorOf<ProResDecoder::ProResDecoderCpu>());
const TransformRegistrar gMetalHdeRegistrar(ZorvImageSdk::Platform::Metal::platformId(),
                                            HdeDecoder::hdeDecoderTransformId(),
                                            creatorOf<HdeDecoder::HdeDecoderMetal>());

} // namespace

} // namespace QorLib::Sdk
