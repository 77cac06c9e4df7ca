// The ProRes decoder's factory: derives the decoded picture's description.
#include "Transform/ProResDecoder/ProResDecoderFactory.h"

#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Keys.h"
#include "Transform/ProResDecoder/ProResDecoderAbstraction.h"
#include "Utils/PixelFormat.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>

#include <string>

namespace QorLib::Sdk::ProResDecoder {

namespace Meta = ZorvImageSdk::Metadata;
namespace Structural = ZorvImageSdk::Metadata::Structural;

// Announces the decoder's output before a frame is decoded, and makes the abstraction that later
// creates the instances. The pixel format written here is the one ProResDecoderCpu produces by
// default, so the two have to change together.
DecoderTransformFactory::ElementPtr
ProResDecoderFactory::deriveOutput(const Meta::IMetaElement& input) const {
    ElementPtr output = input.copy(Structural::Elements::uncompressedPictureTrackDescriptor());
    // The SDK's pixel-format texts are the library's pixel-format names.
    Meta::property_set(*output, Structural::Properties::pixelFormat(),
                       toString(PixelFormat::AycbcrUShortInterleaved));
    // The copy brought the coded input's codec along, which no longer applies to a decoded
    // picture.
    output->removeProperty(QorProperties::videoCodec());
    return output;
}

ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>
ProResDecoderFactory::makeAbstraction(const ConstElementPtr& input) const {
    // The abstraction gets the coded input's description, not the derived one: the decoder's
    // constructor needs the videoCodec that deriveOutput removes.
    return ZorvImageSdk::makeShared<ProResDecoderAbstraction>(input);
}

} // namespace QorLib::Sdk::ProResDecoder
