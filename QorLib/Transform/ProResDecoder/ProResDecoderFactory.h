// The ProRes decoder's factory: a ProRes video description in, an uncompressed 16-bit AYCbCr description out.
#pragma once

#include "Transform/DecoderTransformFactory.h"

namespace QorLib::Sdk::ProResDecoder {

// The output is named uncompressedPictureTrackDescriptor, has the pixel format
// "aycbcr/ushort/interleaved" and no videoCodec; everything else is the input's. The codec is
// checked only when an instance is made.
class ProResDecoderFactory : public DecoderTransformFactory {
public:
    ProResDecoderFactory() : DecoderTransformFactory("ProResDecoderFactory") {}

protected:
    ElementPtr deriveOutput(const ZorvImageSdk::Metadata::IMetaElement& input) const override;
    ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>
    makeAbstraction(const ConstElementPtr& input) const override;
};

} // namespace QorLib::Sdk::ProResDecoder
