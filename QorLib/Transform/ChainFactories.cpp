// The factories behind the transform chain's slots.
#include "Transform/ChainFactories.h"

#include "Transform/HdeDecoder/HdeDecoderTransform.h"
#include "Transform/ProResDecoder/ProResDecoderTransform.h"

#include <ZorvImageSdk/Transform/LookTransform.h>
#include <ZorvImageSdk/Transform/PixelFormatConverter.h>
#include <ZorvImageSdk/Transform/ZorvCoreDecoder.h>
#include <ZorvImageSdk/Transform/ZorvRawDecoder.h>

namespace QorLib::Sdk {

TransformFactoryPtr makeChainFactory(TransformId id) {
    namespace Transform = ZorvImageSdk::Transform;
    switch (id) {
    case TransformId::HDE:
        return HdeDecoder::makeFactory();
    case TransformId::ZorvRawDecoder:
        return Transform::ZorvRawDecoder::makeFactory();
    case TransformId::ZorvCoreDecoder:
        return Transform::ZorvCoreDecoder::makeFactory();
    case TransformId::ProResDecoder:
        return ProResDecoder::makeFactory();
    case TransformId::PixelTransformIn:
    case TransformId::PixelTransformOut:
        return Transform::PixelFormatConverter::makeFactory();
    case TransformId::LookTransform:
        return Transform::LookTransform::makeFactory();
    }
    return {};
}

} // namespace QorLib::Sdk
