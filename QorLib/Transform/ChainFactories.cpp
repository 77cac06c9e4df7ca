// The factories behind the transform chain's slots.
#include "Transform/ChainFactories.h"

namespace QorLib::Sdk {

TransformFactoryPtr makeChainFactory(TransformId id) {
    switch (id) {
    case TransformId::HDE:
    case TransformId::ZorvRawDecoder:
    case TransformId::ZorvCoreDecoder:
    case TransformId::ProResDecoder:
    case TransformId::PixelTransformIn:
    case TransformId::LookTransform:
    case TransformId::PixelTransformOut:
        break;
    }
    return {};
}

} // namespace QorLib::Sdk
