// The ProRes decoder transform's identity and factory maker.
#include "Transform/ProResDecoder/ProResDecoderTransform.h"

#include "Transform/ProResDecoder/ProResDecoderFactory.h"

namespace QorLib::Sdk::ProResDecoder {

// Supplies the ProRes decoder's factory, new on each call, and the one id that its abstraction
// passes on as its identity.
ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformFactory> makeFactory() {
    return ZorvImageSdk::makeShared<ProResDecoderFactory>();
}

const ZorvImageSdk::Types::UUID& proResDecoderTransformId() {
    // Parsed on the first call only; the static lives on, so the returned reference stays valid.
    static const auto id = ZorvImageSdk::Types::UUID::fromString("d7241a79-3843-4301-a24f-51545c682672");
    return id;
}

} // namespace QorLib::Sdk::ProResDecoder
