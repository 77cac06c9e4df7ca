// The factories behind the transform chain's slots.
#include "Transform/ChainFactories.h"

#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "Transform/ProResDecoder/ProResDecoderTransform.h"

#include <ZorvImageSdk/Transform/ZorvRawDecoder.h>

namespace QorLib::Sdk {

TransformFactoryPtr makeChainFactory(TransformId id) {
    switch (id) {
    case TransformId::HDE:
        return HdeDecoder::makeFactory();
    case TransformId::ZorvRawDecoder:
        return ZorvImageSdk::Transform::ZorvRawDecoder::makeFactory();
    case TransformId::ProResDecoder:
        return ProResDecoder::makeFactory();
    // Not in the image SDK yet: adding these slots fails with "Couldn't create factory for transform".
    case TransformId::ZorvCoreDecoder:
    case TransformId::PixelTransformIn:
    case TransformId::LookTransform:
    case TransformId::PixelTransformOut:
        break;
    }
    return {};
}

} // namespace QorLib::Sdk
