// Decoder and pixel-format converter parameters to and from metadata-element trees.
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"

#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Converter/PropertyAccess.h"
#include "Metadata/Sdk/SdkError.h"
#include "Metadata/Sdk/ToStringSdk.h"

#include <ZorvImageSdk/Transform/Names.h>

#include <string>

namespace QorLib::Sdk {

namespace {

namespace Meta = ZorvImageSdk::Metadata;
namespace Common = ZorvImageSdk::Transform::ZorvDecoder;
namespace Raw = ZorvImageSdk::Transform::ZorvRawDecoder;
namespace Core = ZorvImageSdk::Transform::ZorvCoreDecoder;
namespace PixelConverter = ZorvImageSdk::Transform::PixelFormatConverter;
using namespace ElementAccess;
using Converter = StaticIMetaElementConverter;

// An optional text property converted through E's SDK text map; a text the map rejects fails.
template <typename E>
void optionalEnum(const MetaElement& element, const char* name, std::optional<E>& field) {
    // The text is read into a local first, because optional() can only fill an optional of the
    // type it reads. When the property is missing, text stays empty and field keeps whatever it
    // held before the call.
    std::optional<std::string> text;
    optional(element, name, text);
    if (text)
        field = fromString<E>(*text);
}

// Stores the enum as the SDK text that optionalEnum reads back. An empty field adds no property at
// all, so after a round trip it is still empty and has not turned into some default.
template <typename E>
void setEnumIfPresent(MetaElement& element, const char* name, const std::optional<E>& field) {
    if (field)
        set(element, name, toString(*field));
}

// The values are matched to the record by position and all have the same type, so a swapped pair
// would still compile. The order is width, height, x offset, y offset: properties of 1920, 1080,
// 10 and 20 give {1920, 1080, 10, 20}. They are read left to right, and the first one missing ends
// the read with the SDK's Result.
InputCrop readCrop(const MetaElement& e) {
    return {required<std::uint32_t>(e, Common::Properties::displayWidthOverride()),
            required<std::uint32_t>(e, Common::Properties::displayHeightOverride()),
            required<std::uint32_t>(e, Common::Properties::displayXOffsetOverride()),
            required<std::uint32_t>(e, Common::Properties::displayYOffsetOverride())};
}

// Position counts here as in readCrop: width first, then height. Neither can be given alone.
OutputScaling readScaling(const MetaElement& e) {
    return {required<std::uint32_t>(e, Common::Properties::targetWidth()),
            required<std::uint32_t>(e, Common::Properties::targetHeight())};
}

// Red, green, blue, by position. There is no partial fine tune: if one of the values is missing,
// the whole read fails.
Dbq5SwParams readFineTune(const MetaElement& e) {
    return {required<std::uint32_t>(e, Raw::Properties::finetuneRed()),
            required<std::uint32_t>(e, Raw::Properties::finetuneGreen()),
            required<std::uint32_t>(e, Raw::Properties::finetuneBlue())};
}

Debayer readDebayer(const MetaElement& e) {
    Debayer d;
    // Two different failures are possible here: required() throws when the property is absent, and
    // fromString fails when the text is there but names no known mode.
    d.mode = fromString<DebayerMode>(required<std::string>(e, Raw::Properties::debayerMode()));
    // The child may be absent, which leaves dbq5SwParams empty. Once it exists, readFineTune
    // demands all of its values.
    if (const auto fineTune = e.subElement(Raw::Elements::dbq5SwParams()))
        d.dbq5SwParams = readFineTune(*fineTune);
    return d;
}

TextureGen1Override readOverride(const MetaElement& e) {
    TextureGen1Override t;
    // The mode is stricter than the fields below: a text the map does not know fails the read,
    // while a strength, sharpness or detail that does not convert is skipped and stays empty.
    optionalEnum(e, Raw::Properties::noiseReductionModeOverride(), t.noiseReductionModeOverride);
    optional(e, Raw::Properties::noiseReductionStrengthOverride(), t.noiseReductionStrengthOverride);
    optional(e, Raw::Properties::sharpnessOverride(), t.sharpnessOverride);
    optional(e, Raw::Properties::detailOverride(), t.detailOverride);
    return t;
}

PixelCoordinate readPixel(const MetaElement& e) {
    PixelCoordinate p;
    // Both coordinates are required. They are assigned by field name, so unlike in readCrop the
    // order of these lines does not affect the result.
    p.yPos = required<std::uint32_t>(e, Raw::Properties::yPos());
    p.xPos = required<std::uint32_t>(e, Raw::Properties::xPos());
    return p;
}

UserPixelMask readMask(const MetaElement& e) {
    UserPixelMask mask;
    // The count and the index below both go by the pixelCoordinate name, so children of other
    // names are passed over and each index asked for lies within the count. With no such child the
    // list stays empty; one incomplete pixel fails the whole mask.
    const std::size_t count = e.subElementCount(Raw::Elements::pixelCoordinate());
    for (std::size_t i = 0; i < count; ++i)
        mask.pixelCoordinate.push_back(readPixel(*e.subElement(Raw::Elements::pixelCoordinate(), i)));
    return mask;
}

// Reads the fields both decoders share, straight into p. Whatever the element lacks is left as it
// was in p, so a caller that wants only the element's values must pass a fresh record. An absent
// crop or scaling is accepted, but one that is present must be complete or the read throws.
void readBase(const MetaElement& e, DecoderParameters& p) {
    if (const auto crop = e.subElement(Common::Elements::inputCrop()))
        p.inputCrop = readCrop(*crop);
    if (const auto scaling = e.subElement(Common::Elements::outputScaling()))
        p.outputScaling = readScaling(*scaling);
    // Unset and false are kept apart: a stored false gives a field that holds false, while an
    // absent property does not touch the field.
    optional(e, Common::Properties::applyFlip(), p.applyFlip);
    optional(e, Common::Properties::applyFlop(), p.applyFlop);
    optional(e, Common::Properties::colorTemperatureOverride(), p.colorTemperatureOverride);
    optional(e, Common::Properties::tintOverride(), p.tintOverride);
    optional(e, Common::Properties::exposureIndexOverride(), p.exposureIndexOverride);
}

ZorvRawDecoderParameters readRaw(const MetaElement& e) {
    ZorvRawDecoderParameters p;
    // p is new here, so every shared field the element lacks ends up empty.
    readBase(e, p);
    if (const auto debayer = e.subElement(Raw::Elements::debayer()))
        p.debayer = readDebayer(*debayer);
    if (const auto texture = e.subElement(Raw::Elements::textureGen1Override()))
        p.textureGen1Override = readOverride(*texture);
    optionalEnum(e, Raw::Properties::transferCurveOverride(), p.transferCurveOverride);
    optionalEnum(e, Raw::Properties::inputBinning(), p.inputBinning);
    // A mask element without pixels gives a field that holds an empty mask, which is not the same
    // as no mask.
    if (const auto mask = e.subElement(Raw::Elements::userPixelMask()))
        p.userPixelMask = readMask(*mask);
    return p;
}

} // namespace

// The readers above throw the SDK's Result. callSdk is applied here, at the public edge, so that
// callers see the library's own error; code inside the namespace calls the plain readers.
InputCrop StaticIMetaElementConverter::toInputCrop(const MetaElement& e) {
    return callSdk([&] { return readCrop(e); });
}

OutputScaling StaticIMetaElementConverter::toOutputScaling(const MetaElement& e) {
    return callSdk([&] { return readScaling(e); });
}

// The nested fine tune is read inside the same callSdk, so a failure there reaches the caller in
// the same way as one in the debayer element itself.
Debayer StaticIMetaElementConverter::toDebayer(const MetaElement& e) {
    return callSdk([&] { return readDebayer(e); });
}

Dbq5SwParams StaticIMetaElementConverter::toDbq5SwParams(const MetaElement& e) {
    return callSdk([&] { return readFineTune(e); });
}

TextureGen1Override StaticIMetaElementConverter::toTextureGen1Override(const MetaElement& e) {
    return callSdk([&] { return readOverride(e); });
}

PixelCoordinate StaticIMetaElementConverter::toPixelCoordinate(const MetaElement& e) {
    return callSdk([&] { return readPixel(e); });
}

UserPixelMask StaticIMetaElementConverter::toUserPixelMask(const MetaElement& e) {
    return callSdk([&] { return readMask(e); });
}

// out belongs to the caller and is not cleared first. It is also filled step by step: with a
// complete crop and a scaling that lacks its height, the call fails after the new crop has already
// been stored in out.
void StaticIMetaElementConverter::toDecoderParameters(const MetaElement& e, DecoderParameters& out) {
    callSdk([&] { readBase(e, out); });
}

ZorvRawDecoderParameters StaticIMetaElementConverter::toZorvRawDecoderParameters(const MetaElement& e) {
    return callSdk([&] { return readRaw(e); });
}

ZorvCoreDecoderParameters StaticIMetaElementConverter::toZorvCoreDecoderParameters(const MetaElement& e) {
    return callSdk([&] {
        ZorvCoreDecoderParameters p;
        readBase(e, p);
        // The one field read here beyond the shared ones. It is optional, but a text the map
        // rejects fails the whole conversion.
        optionalEnum(e, Core::Properties::proxyMode(), p.proxyMode);
        return p;
    });
}

PixelFormatConverterParameters
StaticIMetaElementConverter::toPixelFormatConverterParameters(const MetaElement& e) {
    // Whatever the read finds, the text goes to the conversion: a missing one fails there.
    std::string text;
    // This form of property_get reports its outcome as a return value, which optional() tests and
    // this call ignores.
    Meta::property_get(e, PixelConverter::Properties::targetPixelFormat(), text);
    return {fromString<PixelFormat>(text)};
}

// All values are written, zeros included, because readCrop requires each of them. The element name
// is the one readBase looks for.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const InputCrop& crop) {
    MetaElementPtr e = Meta::makeMetaElement(Common::Elements::inputCrop());
    set(*e, Common::Properties::displayWidthOverride(), crop.displayWidthOverride);
    set(*e, Common::Properties::displayHeightOverride(), crop.displayHeightOverride);
    set(*e, Common::Properties::displayXOffsetOverride(), crop.displayXOffsetOverride);
    set(*e, Common::Properties::displayYOffsetOverride(), crop.displayYOffsetOverride);
    return e;
}

// Writes both sizes, as readScaling accepts no element with only one of them.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const OutputScaling& scaling) {
    MetaElementPtr e = Meta::makeMetaElement(Common::Elements::outputScaling());
    set(*e, Common::Properties::targetWidth(), scaling.targetWidth);
    set(*e, Common::Properties::targetHeight(), scaling.targetHeight);
    return e;
}

MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const Dbq5SwParams& params) {
    MetaElementPtr e = Meta::makeMetaElement(Raw::Elements::dbq5SwParams());
    set(*e, Raw::Properties::finetuneRed(), params.finetuneRed);
    set(*e, Raw::Properties::finetuneGreen(), params.finetuneGreen);
    set(*e, Raw::Properties::finetuneBlue(), params.finetuneBlue);
    return e;
}

// The mode is always written, since readDebayer requires it; the fine tune becomes a child only
// when it is set.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const Debayer& debayer) {
    MetaElementPtr e = Meta::makeMetaElement(Raw::Elements::debayer());
    set(*e, Raw::Properties::debayerMode(), toString(debayer.mode));
    if (debayer.dbq5SwParams)
        append(*e, toIMetaElement(*debayer.dbq5SwParams));
    return e;
}

// The element is made even if no field is set. It then reads back as an override that is present
// but empty, so leaving it out altogether is up to the caller, as the raw decoder writer does.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const TextureGen1Override& t) {
    MetaElementPtr e = Meta::makeMetaElement(Raw::Elements::textureGen1Override());
    setEnumIfPresent(*e, Raw::Properties::noiseReductionModeOverride(), t.noiseReductionModeOverride);
    setIfPresent(*e, Raw::Properties::noiseReductionStrengthOverride(), t.noiseReductionStrengthOverride);
    setIfPresent(*e, Raw::Properties::sharpnessOverride(), t.sharpnessOverride);
    setIfPresent(*e, Raw::Properties::detailOverride(), t.detailOverride);
    return e;
}

MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const PixelCoordinate& pixel) {
    MetaElementPtr e = Meta::makeMetaElement(Raw::Elements::pixelCoordinate());
    set(*e, Raw::Properties::yPos(), pixel.yPos);
    set(*e, Raw::Properties::xPos(), pixel.xPos);
    return e;
}

// Adds one child per pixel in list order. Duplicates are neither merged nor refused, and an empty
// mask gives an element without children.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const UserPixelMask& mask) {
    MetaElementPtr e = Meta::makeMetaElement(Raw::Elements::userPixelMask());
    for (const PixelCoordinate& pixel : mask.pixelCoordinate)
        append(*e, toIMetaElement(pixel));
    return e;
}

// Adds the shared fields to an element the caller has already made, so each decoder can choose its
// own root name. The pointer is dereferenced at once and must not be null. Children are appended,
// so call this once for each new element.
void StaticIMetaElementConverter::decoderParametersToIMetaElement(const DecoderParameters& p,
                                                                  const MetaElementPtr& element) {
    MetaElement& e = *element;
    if (p.inputCrop)
        append(e, toIMetaElement(*p.inputCrop));
    if (p.outputScaling)
        append(e, toIMetaElement(*p.outputScaling));
    // The test is whether the field is set, not what it holds: an applyFlip of false is written,
    // an empty one is not.
    setIfPresent(e, Common::Properties::applyFlip(), p.applyFlip);
    setIfPresent(e, Common::Properties::applyFlop(), p.applyFlop);
    setIfPresent(e, Common::Properties::colorTemperatureOverride(), p.colorTemperatureOverride);
    setIfPresent(e, Common::Properties::tintOverride(), p.tintOverride);
    setIfPresent(e, Common::Properties::exposureIndexOverride(), p.exposureIndexOverride);
}

MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const ZorvRawDecoderParameters& p) {
    MetaElementPtr e = Meta::makeMetaElement(Raw::Elements::zorvRawDecoderParameters());
    // The record is passed as its shared base, so only the common fields are written by this call;
    // those of the raw decoder follow below.
    decoderParametersToIMetaElement(p, e);
    if (p.debayer)
        append(*e, toIMetaElement(*p.debayer));
    if (p.textureGen1Override)
        append(*e, toIMetaElement(*p.textureGen1Override));
    if (p.userPixelMask)
        append(*e, toIMetaElement(*p.userPixelMask));
    // These two are properties of the root element and not children. The reader finds properties
    // and children by name, so writing them last makes no difference to it.
    setEnumIfPresent(*e, Raw::Properties::inputBinning(), p.inputBinning);
    setEnumIfPresent(*e, Raw::Properties::transferCurveOverride(), p.transferCurveOverride);
    return e;
}

// Mirrors toZorvCoreDecoderParameters: the shared part goes in first, then proxyMode if it is set.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const ZorvCoreDecoderParameters& p) {
    MetaElementPtr e = Meta::makeMetaElement(Core::Elements::zorvCoreDecoderParameters());
    decoderParametersToIMetaElement(p, e);
    setEnumIfPresent(*e, Core::Properties::proxyMode(), p.proxyMode);
    return e;
}

// The format has no unset state here, so the property is always written, and the reader relies on
// finding it.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const PixelFormatConverterParameters& p) {
    MetaElementPtr e = Meta::makeMetaElement(PixelConverter::Elements::pixelFormatConverterParameters());
    set(*e, PixelConverter::Properties::targetPixelFormat(), toString(p.targetPixelFormat));
    return e;
}

} // namespace QorLib::Sdk
