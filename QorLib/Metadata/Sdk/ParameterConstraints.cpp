// Decoder and pixel-format converter constraints read from the SDK's reflection descriptors.
#include "Metadata/Sdk/ParameterConstraints.h"

#include "Metadata/EnumText.h"
#include "Metadata/Sdk/SdkError.h"
#include "Metadata/Sdk/ToStringSdk.h"

#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Transform/Names.h>
#include <ZorvImageSdk/Transform/UserPixelMask.h>

#include <algorithm>
#include <string_view>

namespace QorLib::Sdk {

namespace {

namespace M = ZorvImageSdk::Metadata;
namespace Reflect = ZorvImageSdk::Metadata::Reflect;
namespace Decoder = ZorvImageSdk::Transform::ZorvDecoder;
namespace RawDecoder = ZorvImageSdk::Transform::ZorvRawDecoder;
namespace CoreDecoder = ZorvImageSdk::Transform::ZorvCoreDecoder;
namespace PixelConverter = ZorvImageSdk::Transform::PixelFormatConverter;
using M::PropertyAccessor;
using M::SubElementAccessor;

// The parameter records hold these as unsigned values, so a negative bound of the SDK's signed
// offsets is no offset at all: it becomes 0 rather than 2^32 - n, which would invert the range.
template <typename T, typename Stored> T narrow(Stored value) {
    if constexpr (std::is_signed_v<Stored> && std::is_unsigned_v<T>)
        return value < 0 ? T{0} : static_cast<T>(value);
    else
        return static_cast<T>(value);
}

DefaultMinMax<bool> flagFromMetadata(const ZorvImageSdk::Transform::ITransformFactory& factory,
                                     const char* property) {
    DefaultMinMax<bool> flag;
    flag.minValue = false;
    flag.maxValue = true;
    std::uint8_t value = 0;
    const auto metadata = factory.metadata();
    flag.defaultValue = metadata && M::property_get<std::uint8_t>(*metadata, property, value) && value != 0;
    return flag;
}

void readRawDecoder(ZorvRawDecoderConstraints& c, const M::ElementAccessor& root,
                    const ZorvImageSdk::Transform::ITransformFactory& factory) {
    commonDecoderConstraints(&c, root, factory);

    const SubElementAccessor debayer(root, RawDecoder::Elements::debayer());
    if (debayer.isAvailable()) {
        c.debayer.mode = getPossibleEnumValues<DebayerMode>(
            PropertyAccessor(debayer, RawDecoder::Properties::debayerMode()));
        const SubElementAccessor fineTune(debayer, RawDecoder::Elements::dbq5SwParams());
        if (fineTune.isAvailable()) {
            Dbq5SwParamsConstraints& f = c.debayer.dbq5SwParams.emplace();
            f.finetuneRed = getDefaultMinMaxValue<std::uint32_t>(
                PropertyAccessor(fineTune, RawDecoder::Properties::finetuneRed()));
            f.finetuneGreen = getDefaultMinMaxValue<std::uint32_t>(
                PropertyAccessor(fineTune, RawDecoder::Properties::finetuneGreen()));
            f.finetuneBlue = getDefaultMinMaxValue<std::uint32_t>(
                PropertyAccessor(fineTune, RawDecoder::Properties::finetuneBlue()));
        }
    }

    const SubElementAccessor texture(root, RawDecoder::Elements::textureGen1Override());
    if (texture.isAvailable()) {
        TextureGen1OverrideConstraints& t = c.textureGen1Override.emplace();
        t.noiseReductionModeOverride = getPossibleEnumValues<Processing::NoiseReductionMode>(
            PropertyAccessor(texture, RawDecoder::Properties::noiseReductionModeOverride()));
        t.noiseReductionStrengthOverride = getDefaultMinMaxValue<float>(
            PropertyAccessor(texture, RawDecoder::Properties::noiseReductionStrengthOverride()));
        t.sharpnessOverride = getDefaultMinMaxValue<float>(
            PropertyAccessor(texture, RawDecoder::Properties::sharpnessOverride()));
        t.detailOverride =
            getDefaultMinMaxValue<float>(PropertyAccessor(texture, RawDecoder::Properties::detailOverride()));
    }

    const PropertyAccessor transferCurve(root, RawDecoder::Properties::transferCurveOverride());
    if (transferCurve.isAvailable())
        c.transferCurveOverride = getPossibleEnumValues<Processing::TransferCurve>(transferCurve);

    const PropertyAccessor binning(root, RawDecoder::Properties::inputBinning());
    if (binning.isAvailable())
        c.inputBinning = getPossibleEnumValues<InputBinning>(binning);

    // The bounds of a masked pixel are those of the list's first entry, so one scratch entry is
    // made in the reading's own tree (never on the factory) to reach its descriptor.
    const SubElementAccessor mask(root, RawDecoder::Elements::userPixelMask());
    if (mask.isAvailable()) {
        RawDecoder::UserPixelMask::append(*mask.lockElementReference(), 0, 0);
        const SubElementAccessor first(mask, std::size_t{0});
        c.userPixelMask.pixelCoordinate.yPos =
            getDefaultMinMaxValue<std::uint32_t>(PropertyAccessor(first, RawDecoder::Properties::yPos()));
        c.userPixelMask.pixelCoordinate.xPos =
            getDefaultMinMaxValue<std::uint32_t>(PropertyAccessor(first, RawDecoder::Properties::xPos()));
    }
}

} // namespace

template <typename T, typename Stored>
DefaultMinMax<T> getDefaultMinMaxValue(const PropertyAccessor& property) {
    DefaultMinMax<T> result;
    const Reflect::IMetaDescriptor& descriptor = *property.descriptor();
    if (const auto value = descriptor.defaultValue())
        result.defaultValue = narrow<T>(Reflect::cast<Stored>(value));
    const auto range = Reflect::constraint<Reflect::INumericRangeConstraint>(descriptor);
    result.minValue = narrow<T>(Reflect::cast<Stored>(range->minimum()));
    result.maxValue = narrow<T>(Reflect::cast<Stored>(range->maximum()));
    return result;
}

template <typename E> PossibleValues<E> getPossibleEnumValues(const PropertyAccessor& property) {
    PossibleValues<E> result;
    const Reflect::IMetaDescriptor& descriptor = *property.descriptor();
    std::optional<E> defaultValue;
    if (const auto value = descriptor.defaultValue())
        defaultValue = fromString<E>(std::string_view(Reflect::cast<const char*>(value)));
    const auto list = Reflect::constraint<Reflect::IEnumConstraint>(descriptor);
    for (std::size_t i = 0; i < list->entryCount(); ++i) {
        const E entry = fromString<E>(std::string_view(Reflect::cast<const char*>(list->entry(i))));
        result.entries.push_back(entry);
        if (defaultValue && *defaultValue == entry)
            result.defaultIdx = i;
    }
    return result;
}

MinMaxBytes getMinMaxBytes(const PropertyAccessor& property) {
    const auto length = Reflect::constraint<Reflect::ILengthConstraint>(*property.descriptor());
    return {length->minimum(), length->maximum()};
}

template DefaultMinMax<std::uint32_t> getDefaultMinMaxValue<std::uint32_t>(const PropertyAccessor&);
template DefaultMinMax<std::uint32_t>
getDefaultMinMaxValue<std::uint32_t, std::int32_t>(const PropertyAccessor&);
template DefaultMinMax<float> getDefaultMinMaxValue<float>(const PropertyAccessor&);
template PossibleValues<DebayerMode> getPossibleEnumValues<DebayerMode>(const PropertyAccessor&);
template PossibleValues<InputBinning> getPossibleEnumValues<InputBinning>(const PropertyAccessor&);
template PossibleValues<ZorvCoreProxyMode> getPossibleEnumValues<ZorvCoreProxyMode>(const PropertyAccessor&);
template PossibleValues<Processing::NoiseReductionMode>
getPossibleEnumValues<Processing::NoiseReductionMode>(const PropertyAccessor&);
template PossibleValues<Processing::TransferCurve>
getPossibleEnumValues<Processing::TransferCurve>(const PropertyAccessor&);
template PossibleValues<Processing::Primaries>
getPossibleEnumValues<Processing::Primaries>(const PropertyAccessor&);
template PossibleValues<Processing::WhitePoint>
getPossibleEnumValues<Processing::WhitePoint>(const PropertyAccessor&);
template PossibleValues<PixelFormat> getPossibleEnumValues<PixelFormat>(const PropertyAccessor&);

void commonDecoderConstraints(DecoderConstraints* c, const M::ElementAccessor& root,
                              const ZorvImageSdk::Transform::ITransformFactory& factory) {
    const SubElementAccessor crop(root, Decoder::Elements::inputCrop());
    if (crop.isAvailable()) {
        c->inputCrop.displayWidthOverride = getDefaultMinMaxValue<std::uint32_t>(
            PropertyAccessor(crop, Decoder::Properties::displayWidthOverride()));
        c->inputCrop.displayHeightOverride = getDefaultMinMaxValue<std::uint32_t>(
            PropertyAccessor(crop, Decoder::Properties::displayHeightOverride()));
        c->inputCrop.displayXOffsetOverride = getDefaultMinMaxValue<std::uint32_t, std::int32_t>(
            PropertyAccessor(crop, Decoder::Properties::displayXOffsetOverride()));
        c->inputCrop.displayYOffsetOverride = getDefaultMinMaxValue<std::uint32_t, std::int32_t>(
            PropertyAccessor(crop, Decoder::Properties::displayYOffsetOverride()));
    }
    const SubElementAccessor scaling(root, Decoder::Elements::outputScaling());
    if (scaling.isAvailable()) {
        c->outputScaling.targetWidth = getDefaultMinMaxValue<std::uint32_t>(
            PropertyAccessor(scaling, Decoder::Properties::targetWidth()));
        c->outputScaling.targetHeight = getDefaultMinMaxValue<std::uint32_t>(
            PropertyAccessor(scaling, Decoder::Properties::targetHeight()));
    }
    const PropertyAccessor temperature(root, Decoder::Properties::colorTemperatureOverride());
    if (temperature.isAvailable())
        c->colorTemperatureOverride = getDefaultMinMaxValue<std::uint32_t>(temperature);
    const PropertyAccessor tint(root, Decoder::Properties::tintOverride());
    if (tint.isAvailable())
        c->tintOverride = getDefaultMinMaxValue<float>(tint);
    const PropertyAccessor exposure(root, Decoder::Properties::exposureIndexOverride());
    if (exposure.isAvailable())
        c->exposureIndexOverride = getDefaultMinMaxValue<std::uint32_t>(exposure);

    c->applyFlip = flagFromMetadata(factory, ZorvImageSdk::Metadata::Structural::Properties::flip());
    c->applyFlop = flagFromMetadata(factory, ZorvImageSdk::Metadata::Structural::Properties::flop());
}

template <>
ZorvRawDecoderConstraints
parametersConstraints<ZorvRawDecoderConstraints>(const ZorvImageSdk::Transform::ITransformFactory& factory) {
    return callSdk([&] {
        ZorvRawDecoderConstraints c;
        const auto root = M::makeAccessor(RawDecoder::Elements::zorvRawDecoderParameters(),
                                          factory.parametersConstraints());
        readRawDecoder(c, root, factory);
        return c;
    });
}

template <>
ZorvCoreDecoderConstraints
parametersConstraints<ZorvCoreDecoderConstraints>(const ZorvImageSdk::Transform::ITransformFactory& factory) {
    return callSdk([&] {
        ZorvCoreDecoderConstraints c;
        const auto root = M::makeAccessor(CoreDecoder::Elements::zorvCoreDecoderParameters(),
                                          factory.parametersConstraints());
        commonDecoderConstraints(&c, root, factory);
        const PropertyAccessor proxy(root, CoreDecoder::Properties::proxyMode());
        if (proxy.isAvailable())
            c.proxyMode = getPossibleEnumValues<ZorvCoreProxyMode>(proxy);
        return c;
    });
}

template <>
PixelFormatConverterConstraints parametersConstraints<PixelFormatConverterConstraints>(
    const ZorvImageSdk::Transform::ITransformFactory& factory) {
    return callSdk([&] {
        PixelFormatConverterConstraints c;
        const auto root = M::makeAccessor(PixelConverter::Elements::pixelFormatConverterParameters(),
                                          factory.parametersConstraints());
        c.targetPixelFormat = getPossibleEnumValues<PixelFormat>(
            PropertyAccessor(root, PixelConverter::Properties::targetPixelFormat()));
        return c;
    });
}

} // namespace QorLib::Sdk
