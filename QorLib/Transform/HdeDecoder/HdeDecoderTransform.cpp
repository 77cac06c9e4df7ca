// The HDE decoder transform's identity, factory maker and coding mapping.
#include "Transform/HdeDecoder/HdeDecoderTransform.h"

#include "Metadata/ClipSets.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"
#include "Transform/HdeDecoder/HdeDecoderFactory.h"

#include <ZorvImageSdk/Metadata/Structural.h>

namespace QorLib::Sdk::HdeDecoder {

namespace {

using Coding = Clip::ZorvrawPictureEssenceCoding;

Coding hdeCoding(std::string_view codingText) {
    const Coding coding = fromString<Coding>(codingText);
    if (coding != Coding::Coding12bitHde && coding != Coding::Coding12bitReverseHde &&
        coding != Coding::Coding13bitHde)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid essence coding for HDE transform: " << codingText);
    return coding;
}

} // namespace

ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformFactory> makeFactory() {
    return ZorvImageSdk::makeShared<HdeDecoderFactory>();
}

const ZorvImageSdk::Types::UUID& hdeDecoderTransformId() {
    static const auto id = ZorvImageSdk::Types::UUID::fromString("49988590-1452-11eb-adc1-0242ac120001");
    return id;
}

std::string preCompressedEssence(std::string_view codingText) {
    namespace Codings = ZorvImageSdk::Metadata::Structural::PictureEssenceCoding;
    switch (hdeCoding(codingText)) {
    case Coding::Coding12bitHde:
        return Codings::zorvraw_uncompressed_12bit();
    case Coding::Coding12bitReverseHde:
        return Codings::zorvraw_uncompressed_12bit_reverse();
    default:
        return Codings::zorvraw_uncompressed_13bit();
    }
}

std::uint32_t nativeImageIndex(std::string_view codingText) {
    return static_cast<std::uint32_t>(hdeCoding(codingText)) -
           static_cast<std::uint32_t>(Coding::Coding12bitHde);
}

} // namespace QorLib::Sdk::HdeDecoder
