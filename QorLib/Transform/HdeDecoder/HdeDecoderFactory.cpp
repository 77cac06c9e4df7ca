// The HDE decoder's factory: derives the decoded picture's description.
#include "Transform/HdeDecoder/HdeDecoderFactory.h"

#include "Transform/HdeDecoder/HdeDecoderAbstraction.h"
#include "Transform/HdeDecoder/HdeDecoderTransform.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>

#include <string>

namespace QorLib::Sdk::HdeDecoder {

namespace Meta = ZorvImageSdk::Metadata;
namespace Structural = ZorvImageSdk::Metadata::Structural;

DecoderTransformFactory::ElementPtr HdeDecoderFactory::deriveOutput(const Meta::IMetaElement& input) const {
    // The copy keeps the input's element name: the raw decoder reads a raw picture description.
    ElementPtr output = input.copy();
    Meta::property_set(*output, Structural::Properties::bitPackingType(),
                       std::string(Structural::BitPackingType::unpacked_LSB_16bit()));
    const auto coding =
        Meta::property_get<std::string>(input, Structural::Properties::pictureEssenceCoding());
    Meta::property_set(*output, Structural::Properties::pictureEssenceCoding(), preCompressedEssence(coding));
    return output;
}

ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>
HdeDecoderFactory::makeAbstraction(const ConstElementPtr& input) const {
    return ZorvImageSdk::makeShared<HdeDecoderAbstraction>(input);
}

} // namespace QorLib::Sdk::HdeDecoder
