// The HDE decoder's factory: an HDE-coded raw picture description in, its unpacked 16-bit twin out.
#pragma once

#include "Transform/DecoderTransformFactory.h"

namespace QorLib::Sdk::HdeDecoder {

// setMetadata throws INVALID_VALUE for a coding that is not HDE (the earlier descriptions stay); the
// output keeps every property of the input except the coding (the uncompressed one it decodes to)
// and the bit packing (unpacked, values in the low bits of 16-bit words).
class HdeDecoderFactory : public DecoderTransformFactory {
public:
    HdeDecoderFactory() : DecoderTransformFactory("HdeDecoderFactory") {}

protected:
    ElementPtr deriveOutput(const ZorvImageSdk::Metadata::IMetaElement& input) const override;
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>
    makeAbstraction(const ConstElementPtr& input) const override;
};

} // namespace QorLib::Sdk::HdeDecoder
