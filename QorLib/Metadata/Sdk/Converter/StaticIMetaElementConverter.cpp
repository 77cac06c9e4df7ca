// Picture-track descriptors to and from metadata-element trees.
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"

#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Converter/PropertyAccess.h"
#include "Metadata/Sdk/Keys.h"
#include "Metadata/Sdk/SdkError.h"
#include "Metadata/Sdk/ToStringSdk.h"

#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QorLib::Sdk {

namespace {

namespace Meta = ZorvImageSdk::Metadata;
namespace P = ZorvImageSdk::Metadata::Structural::Properties;
namespace E = ZorvImageSdk::Metadata::Structural::Elements;
using namespace ElementAccess;
using Converter = StaticIMetaElementConverter;

using BlobArray = ZorvImageSdk::Types::BlobArray;
using UInt16Array = ZorvImageSdk::Types::UInt16Array;

// The first first-generation child wins over any second-generation one.
std::optional<Texture> readTexture(const MetaElement& element) {
    if (const auto gen1 = element.subElement(E::textureGen1()))
        return Texture(Converter::toTextureGen1(*gen1));
    if (const auto gen2 = element.subElement(E::textureGen2()))
        return Texture(Converter::toTextureGen2(*gen2));
    // No texture is not an error at this point. The caller decides: readRaw turns the empty result
    // into a failure, readUncompressed stores it as it is.
    return std::nullopt;
}

// Inverse of readTexture. The type held by the variant selects the toIMetaElement overload, and
// with it the element name that readTexture searches for. A Texture holding neither type would
// make std::get throw std::bad_variant_access.
MetaElementPtr textureElement(const Texture& texture) {
    if (const auto* gen2 = std::get_if<TextureGen2>(&texture))
        return Converter::toIMetaElement(*gen2);
    return Converter::toIMetaElement(std::get<TextureGen1>(texture));
}

// Runs inside callSdk through toZorvRawPictureTrackDescriptor, so it can call the SDK directly
// without translating errors itself. The descriptor is a local, so a failure halfway through
// leaves nothing partly filled with the caller.
ZorvRawPictureTrackDescriptor readRaw(const MetaElement& element) {
    ZorvRawPictureTrackDescriptor d;
    // The shared fields come first, so an element that lacks one of them fails here before the raw
    // properties are looked at.
    Converter::toGenericPictureDescriptor(element, d);
    d.pictureEssenceCoding = required<std::string>(element, P::pictureEssenceCoding());
    d.colorFilterArrayLayout = required<std::string>(element, P::colorFilterArrayLayout());
    d.colorimetricDataSet = required<std::string>(element, P::colorimetricDataSet());
    // toGenericPictureDescriptor has already required this same property, so an element without it
    // does not get this far.
    d.imageProcessingModel = required<std::string>(element, P::imageProcessingModel());
    // Unlike required, a property that is absent here raises no failure, and the field stays as
    // the new descriptor was built.
    optional(element, P::bitPackingType(), d.bitPackingType);
    auto texture = readTexture(element);
    // This test has to stay ahead of the dereference below, because reading an empty std::optional
    // is undefined. A raw descriptor has no way to express "no texture", hence the failure instead
    // of a default.
    if (!texture)
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Missing texture data in IMetaElement");
    d.texture = std::move(*texture);
    d.minimumRequiredImageProcessingVersion =
        required<std::string>(element, P::minimumRequiredImageProcessingVersion());
    optional(element, P::tbccForwardDataSets(), d.tbccForwardDataSets);
    optional(element, P::tbccForwardFilterMap(), d.tbccForwardFilterMap);
    optional(element, P::imageProcessingModelParametersDataArray(),
             d.imageProcessingModelParametersDataArray);
    return d;
}

// Same pattern as readRaw, with two differences: the base image geometry is required, and a
// missing texture is accepted.
ZorvCorePictureTrackDescriptor readCore(const MetaElement& element) {
    ZorvCorePictureTrackDescriptor d;
    Converter::toGenericPictureDescriptor(element, d);
    d.colorimetricDataSet = required<std::string>(element, P::colorimetricDataSet());
    d.imageProcessingModel = required<std::string>(element, P::imageProcessingModel());
    d.minimumRequiredImageProcessingVersion =
        required<std::string>(element, P::minimumRequiredImageProcessingVersion());
    optional(element, P::tbccForwardDataSets(), d.tbccForwardDataSets);
    optional(element, P::tbccForwardFilterMap(), d.tbccForwardFilterMap);
    // Read into a local and moved over only on success, so without the property the descriptor
    // keeps its initial array. The writer for this type sets the array without a presence test, so
    // the property appears in written trees even if it was absent from the one read.
    BlobArray parameters;
    if (Meta::property_get(element, P::imageProcessingModelParametersDataArray(), parameters))
        d.imageProcessingModelParametersDataArray = std::move(parameters);
    // Each value is looked up by its own key, so these lines need not match the order in which the
    // writer sets them. Their order only decides which missing property is reported first.
    d.baseImageSampledWidth = required<std::uint32_t>(element, P::baseImageSampledWidth());
    d.baseImageSampledHeight = required<std::uint32_t>(element, P::baseImageSampledHeight());
    d.baseImageSampledXOffset = required<std::uint32_t>(element, P::baseImageSampledXOffset());
    d.baseImageSampledYOffset = required<std::uint32_t>(element, P::baseImageSampledYOffset());
    d.baseImageStoredWidth = required<std::uint32_t>(element, P::baseImageStoredWidth());
    d.baseImageStoredHeight = required<std::uint32_t>(element, P::baseImageStoredHeight());
    // Only the second generation is looked for, and a first-generation child is ignored. Without a
    // match textureGen2 keeps its initial value, which the writer still emits as a child element.
    if (const auto gen2 = element.subElement(E::textureGen2()))
        d.textureGen2 = Converter::toTextureGen2(*gen2);
    return d;
}

// Only the generic part and the pixel format are demanded by this reader itself. The colour data
// set, source colour space and texture may all be missing.
UncompressedPictureTrackDescriptor readUncompressed(const MetaElement& element) {
    UncompressedPictureTrackDescriptor d;
    Converter::toGenericPictureDescriptor(element, d);
    // Enums are stored as text in the tree. The text must be one that fromString knows for
    // PixelFormat, and the writer produces it with the matching toString.
    d.pixelFormat = fromString<PixelFormat>(required<std::string>(element, P::pixelFormat()));
    optional(element, P::videoRenderingVersion(), d.videoRenderingVersion);
    // This child is separate from the colorSpace child that the generic part requires. Both have
    // the same three properties and differ only in element name, so toColorSpace serves for both.
    if (const auto source = element.subElement(ZorvImageSdk::Look::Elements::sourceColorSpace()))
        d.sourceColorSpace = Converter::toColorSpace(*source);
    optional(element, P::colorimetricDataSet(), d.colorimetricDataSet);
    // Optional in this call, but the generic read above has already failed if the property is
    // missing.
    optional(element, P::imageProcessingModel(), d.imageProcessingModel);
    d.texture = readTexture(element);
    return d;
}

VideoPictureTrackDescriptor readVideo(const MetaElement& element) {
    VideoPictureTrackDescriptor d;
    Converter::toGenericPictureDescriptor(element, d);
    // The key comes from QorProperties and not from the SDK's structural properties, and the
    // writer has to use the same one for the value to be found again.
    d.videoCodec = fromString<Clip::VideoCodec>(required<std::string>(element, QorProperties::videoCodec()));
    return d;
}

} // namespace

ZorvRawPictureTrackDescriptor
StaticIMetaElementConverter::toZorvRawPictureTrackDescriptor(const MetaElement& e) {
    // The whole reader runs inside callSdk, so a failure from any property or child access in it
    // is translated in one place. The building blocks it calls have their own callSdk because
    // other converters use them directly.
    return callSdk([&] { return readRaw(e); });
}

ZorvCorePictureTrackDescriptor
StaticIMetaElementConverter::toZorvCorePictureTrackDescriptor(const MetaElement& e) {
    return callSdk([&] { return readCore(e); });
}

UncompressedPictureTrackDescriptor
StaticIMetaElementConverter::toUncompressedPictureTrackDescriptor(const MetaElement& e) {
    return callSdk([&] { return readUncompressed(e); });
}

VideoPictureTrackDescriptor StaticIMetaElementConverter::toVideoPictureTrackDescriptor(const MetaElement& e) {
    return callSdk([&] { return readVideo(e); });
}

// Counterpart of readRaw: whatever that reader requires is set here unconditionally, so a tree
// written here has every property and child the reader insists on.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const ZorvRawPictureTrackDescriptor& d) {
    MetaElementPtr element = Meta::makeMetaElement(E::zorvRawPictureTrackDescriptor());
    // Writes the shared properties and appends the colorSpace child, so that child is added before
    // the texture. imageProcessingModel is set in there and once more below, under the same key.
    toIMetaElementGeneric(d, *element);
    set(*element, P::pictureEssenceCoding(), d.pictureEssenceCoding);
    set(*element, P::colorFilterArrayLayout(), d.colorFilterArrayLayout);
    set(*element, P::colorimetricDataSet(), d.colorimetricDataSet);
    set(*element, P::imageProcessingModel(), d.imageProcessingModel);
    setIfPresent(*element, P::bitPackingType(), d.bitPackingType);
    // No presence test is needed, since the raw descriptor holds a texture of one generation or
    // the other. Exactly one texture child is written.
    append(*element, textureElement(d.texture));
    set(*element, P::minimumRequiredImageProcessingVersion(), d.minimumRequiredImageProcessingVersion);
    setIfPresent(*element, P::tbccForwardDataSets(), d.tbccForwardDataSets);
    setIfPresent(*element, P::tbccForwardFilterMap(), d.tbccForwardFilterMap);
    setIfPresent(*element, P::imageProcessingModelParametersDataArray(),
                 d.imageProcessingModelParametersDataArray);
    return element;
}

// Counterpart of readCore. The parameter array and the texture are written without a test,
// although the reader tolerates their absence.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const ZorvCorePictureTrackDescriptor& d) {
    MetaElementPtr element = Meta::makeMetaElement(E::zorvCorePictureTrackDescriptor());
    toIMetaElementGeneric(d, *element);
    set(*element, P::colorimetricDataSet(), d.colorimetricDataSet);
    set(*element, P::imageProcessingModel(), d.imageProcessingModel);
    set(*element, P::minimumRequiredImageProcessingVersion(), d.minimumRequiredImageProcessingVersion);
    setIfPresent(*element, P::tbccForwardDataSets(), d.tbccForwardDataSets);
    setIfPresent(*element, P::tbccForwardFilterMap(), d.tbccForwardFilterMap);
    set(*element, P::imageProcessingModelParametersDataArray(), d.imageProcessingModelParametersDataArray);
    set(*element, P::baseImageSampledHeight(), d.baseImageSampledHeight);
    set(*element, P::baseImageSampledWidth(), d.baseImageSampledWidth);
    set(*element, P::baseImageSampledXOffset(), d.baseImageSampledXOffset);
    set(*element, P::baseImageSampledYOffset(), d.baseImageSampledYOffset);
    set(*element, P::baseImageStoredHeight(), d.baseImageStoredHeight);
    set(*element, P::baseImageStoredWidth(), d.baseImageStoredWidth);
    // Appended even when textureGen2 was never filled from an element, so reading a tree without
    // this child and writing it back adds one.
    append(*element, toIMetaElement(d.textureGen2));
    return element;
}

// Counterpart of readUncompressed. Absent optional values leave no trace in the tree, which is
// what lets the reader restore them as absent.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const UncompressedPictureTrackDescriptor& d) {
    MetaElementPtr element = Meta::makeMetaElement(E::uncompressedPictureTrackDescriptor());
    toIMetaElementGeneric(d, *element);
    set(*element, P::pixelFormat(), toString(d.pixelFormat));
    setIfPresent(*element, P::videoRenderingVersion(), d.videoRenderingVersion);
    // The element name is passed explicitly because the generic part has already appended a colour
    // space under the name colorSpace. readUncompressed finds this one only by the name
    // sourceColorSpace.
    if (d.sourceColorSpace)
        append(*element,
               toIMetaElement(*d.sourceColorSpace, ZorvImageSdk::Look::Elements::sourceColorSpace()));
    setIfPresent(*element, P::colorimetricDataSet(), d.colorimetricDataSet);
    setIfPresent(*element, P::imageProcessingModel(), d.imageProcessingModel);
    // The optional has to be tested before it is dereferenced, as textureElement needs an actual
    // Texture.
    if (d.texture)
        append(*element, textureElement(*d.texture));
    return element;
}

MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const VideoPictureTrackDescriptor& d) {
    // Both the element name and the codec property are QorLib's own, while the shared part still
    // uses the SDK's structural keys.
    MetaElementPtr element = Meta::makeMetaElement(QorElements::videoPictureTrackDescriptor());
    toIMetaElementGeneric(d, *element);
    set(*element, QorProperties::videoCodec(), toString(d.videoCodec));
    return element;
}

Processing::ColorSpace StaticIMetaElementConverter::toColorSpace(const MetaElement& element) {
    // Has its own callSdk because it is also called directly, not just from within the picture
    // descriptor readers.
    return callSdk([&] {
        Processing::ColorSpace cs;
        cs.primaries = fromString<Processing::Primaries>(required<std::string>(element, P::colorPrimaries()));
        cs.whitePoint = fromString<Processing::WhitePoint>(required<std::string>(element, P::whitePoint()));
        cs.transferCurve =
            fromString<Processing::TransferCurve>(required<std::string>(element, P::transferCurve()));
        return cs;
    });
}

// Sets the three texts that toColorSpace requires, whichever name the element is given. An enum
// value has to survive toString followed by fromString for the round trip to hold.
MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const Processing::ColorSpace& cs,
                                                           const char* elementName) {
    MetaElementPtr element = Meta::makeMetaElement(elementName);
    set(*element, P::colorPrimaries(), toString(cs.primaries));
    set(*element, P::whitePoint(), toString(cs.whitePoint));
    set(*element, P::transferCurve(), toString(cs.transferCurve));
    return element;
}

TextureGen1 StaticIMetaElementConverter::toTextureGen1(const MetaElement& element) {
    return callSdk([&] {
        TextureGen1 t;
        t.temporalProcessingApplied = required<bool>(element, P::temporalProcessingApplied());
        t.noiseReductionMode = fromString<Processing::NoiseReductionMode>(
            required<std::string>(element, P::noiseReductionMode()));
        // The only value of this texture that may be missing. The mode alone does not decide it: a
        // strength is neither demanded for one mode nor rejected for another.
        optional(element, P::noiseReductionStrength(), t.noiseReductionStrength);
        t.imageSharpness = required<float>(element, P::imageSharpness());
        t.imageDetail = required<float>(element, P::imageDetail());
        return t;
    });
}

MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const TextureGen1& t) {
    MetaElementPtr element = Meta::makeMetaElement(E::textureGen1());
    set(*element, P::temporalProcessingApplied(), t.temporalProcessingApplied);
    set(*element, P::noiseReductionMode(), toString(t.noiseReductionMode));
    // Skipped when empty, so that toTextureGen1 reads the strength back as absent and not as some
    // number.
    setIfPresent(*element, P::noiseReductionStrength(), t.noiseReductionStrength);
    set(*element, P::imageSharpness(), t.imageSharpness);
    set(*element, P::imageDetail(), t.imageDetail);
    return element;
}

TextureGen2 StaticIMetaElementConverter::toTextureGen2(const MetaElement& element) {
    return callSdk([&] {
        TextureGen2 t;
        t.temporalProcessingApplied = required<bool>(element, P::temporalProcessingApplied());
        // The texture is carried as raw bytes and is not interpreted or checked here beyond being
        // present.
        t.textureData = required<Bytes>(element, P::textureData());
        return t;
    });
}

MetaElementPtr StaticIMetaElementConverter::toIMetaElement(const TextureGen2& t) {
    MetaElementPtr element = Meta::makeMetaElement(E::textureGen2());
    set(*element, P::temporalProcessingApplied(), t.temporalProcessingApplied);
    set(*element, P::textureData(), t.textureData);
    return element;
}

// Fills an existing object instead of returning one, so the derived descriptors can pass
// themselves in as their base. If a required property is missing, the fields before it have
// already been overwritten. The readers in this file are unaffected, since they pass a local that
// is dropped on failure.
void StaticIMetaElementConverter::toGenericPictureDescriptor(const MetaElement& element,
                                                             GenericPictureTrackDescriptor& d) {
    callSdk([&] {
        d.storedWidth = required<std::uint32_t>(element, P::storedWidth());
        d.storedHeight = required<std::uint32_t>(element, P::storedHeight());
        d.sampledXOffset = required<std::uint32_t>(element, P::sampledXOffset());
        d.sampledYOffset = required<std::uint32_t>(element, P::sampledYOffset());
        d.sampledWidth = required<std::uint32_t>(element, P::sampledWidth());
        d.sampledHeight = required<std::uint32_t>(element, P::sampledHeight());
        d.displayXOffset = required<std::uint32_t>(element, P::displayXOffset());
        d.displayYOffset = required<std::uint32_t>(element, P::displayYOffset());
        d.displayWidth = required<std::uint32_t>(element, P::displayWidth());
        d.displayHeight = required<std::uint32_t>(element, P::displayHeight());
        d.clipStartFrameNumber = required<std::uint32_t>(element, P::clipStartFrameNumber());
        d.sensorName = required<std::string>(element, P::sensorName());
        d.imageProcessingModel = required<std::string>(element, P::imageProcessingModel());
        optional(element, P::flip(), d.flip);
        optional(element, P::flop(), d.flop);
        optional(element, P::exposureIndex(), d.exposureIndex);
        // Absent calibration data leaves the field as it was. Empty data stands for "none":
        // toIMetaElementGeneric does not write the property for it.
        Bytes calibration;
        if (Meta::property_get(element, P::unitCalibrationData(), calibration))
            d.unitCalibrationData = std::move(calibration);
        // requiredChild fails on a missing colour space, so its result can be dereferenced
        // directly. The child's own three texts are then required in turn.
        d.colorSpace = toColorSpace(*requiredChild(element, E::colorSpace()));
        optional(element, P::maxSampleValue(), d.maxSampleValue);
        // The SDK has its own rational type, so the value passes through a local that starts from
        // the current ratio. Without the property the descriptor is untouched: a ratio of 1/1
        // stays 1/1, while a stored 2/1 replaces numerator and denominator together. The fraction
        // is neither reduced nor checked for a zero denominator.
        ZorvImageSdk::Types::Rational ratio{d.pixelAspectRatio.numerator, d.pixelAspectRatio.denominator};
        if (Meta::property_get(element, QorKeys::pixelAspectRatio(), ratio))
            d.pixelAspectRatio = {ratio.numerator, ratio.denominator};
    });
}

// Adds to an element the caller has already created, since the element name depends on the
// descriptor type. Every property that toGenericPictureDescriptor requires is set unconditionally,
// and so is the pixel aspect ratio, which is optional on reading.
void StaticIMetaElementConverter::toIMetaElementGeneric(const GenericPictureTrackDescriptor& d,
                                                        MetaElement& element) {
    set(element, P::storedWidth(), d.storedWidth);
    set(element, P::storedHeight(), d.storedHeight);
    set(element, P::sampledXOffset(), d.sampledXOffset);
    set(element, P::sampledYOffset(), d.sampledYOffset);
    set(element, P::sampledWidth(), d.sampledWidth);
    set(element, P::sampledHeight(), d.sampledHeight);
    set(element, P::displayXOffset(), d.displayXOffset);
    set(element, P::displayYOffset(), d.displayYOffset);
    set(element, P::displayWidth(), d.displayWidth);
    set(element, P::displayHeight(), d.displayHeight);
    set(element, P::clipStartFrameNumber(), d.clipStartFrameNumber);
    set(element, P::sensorName(), d.sensorName);
    set(element, P::imageProcessingModel(), d.imageProcessingModel);
    append(element, toIMetaElement(d.colorSpace, E::colorSpace()));
    setIfPresent(element, P::flip(), d.flip);
    setIfPresent(element, P::flop(), d.flop);
    setIfPresent(element, P::exposureIndex(), d.exposureIndex);
    // The field is a plain byte container without a separate "absent" state, so emptiness takes
    // that role and setIfPresent is not used.
    if (!d.unitCalibrationData.empty())
        set(element, P::unitCalibrationData(), d.unitCalibrationData);
    setIfPresent(element, P::maxSampleValue(), d.maxSampleValue);
    set(element, QorKeys::pixelAspectRatio(),
        ZorvImageSdk::Types::Rational{d.pixelAspectRatio.numerator, d.pixelAspectRatio.denominator});
}

} // namespace QorLib::Sdk
