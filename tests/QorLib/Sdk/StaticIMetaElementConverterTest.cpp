// Picture-track descriptors to element trees and back: round trips, written layout and failures.
#include <gtest/gtest.h>

#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/Keys.h"
#include "Result.h"

#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Sdk;
namespace Meta = ZorvImageSdk::Metadata;
namespace P = ZorvImageSdk::Metadata::Structural::Properties;
namespace E = ZorvImageSdk::Metadata::Structural::Elements;
using Converter = StaticIMetaElementConverter;

namespace {

// fillGeneric stores this in the common part of a descriptor, and the raw round trip then expects
// its primaries and curve back as the texts GMX4 and Kurv4.
const Processing::ColorSpace kGmx4{Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::Kurv4};
// Differs from kGmx4 in primaries and curve, so an uncompressed descriptor that holds both fails
// its comparison if colorSpace and sourceColorSpace are read from each other's child.
const Processing::ColorSpace kRec709{Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                                     Processing::TransferCurve::BT1886};

// Fills the part that the four descriptor types share, through a reference to their base. No two
// of the numbers are equal, so a field read back from another field's property breaks the equality
// check after a round trip.
void fillGeneric(GenericPictureTrackDescriptor& d) {
    d.storedWidth = 4448;
    d.storedHeight = 3096;
    d.sampledXOffset = 8;
    d.sampledYOffset = 4;
    d.sampledWidth = 4432;
    d.sampledHeight = 3088;
    d.displayXOffset = 16;
    d.displayYOffset = 12;
    d.displayWidth = 4096;
    d.displayHeight = 2160;
    d.clipStartFrameNumber = 86400;
    d.sensorName = "SENVA III";
    // The parameter is the base type, so this reaches the common part's member even when the
    // derived type declares one of the same name. Tests with such a type set their own member
    // separately.
    d.imageProcessingModel = "ImageProcessingGen2";
    d.colorSpace = kGmx4;
}

// Builds a raw descriptor with its optional members set, so that a test can take away or damage
// one thing and see the effect of that alone. The result is returned by value, and a test may
// change its copy freely.
ZorvRawPictureTrackDescriptor fullRaw() {
    ZorvRawPictureTrackDescriptor d;
    fillGeneric(d);
    d.maxSampleValue = 4095;
    d.exposureIndex = 800;
    d.flip = 1;
    // A present zero, which is not the same as an unset optional: it must be written as a property
    // and come back as 0 for the round trip to compare equal.
    d.flop = 0;
    d.unitCalibrationData = {1, 2, 3};
    // Must not be 1:1, because that is what the reader falls back to when the property is absent,
    // and a lost ratio would then go unnoticed.
    d.pixelAspectRatio = {4, 3};
    d.imageProcessingModel = "ImageProcessingGen2";
    d.texture = TextureGen2{true, {5, 6, 7}};
    d.colorFilterArrayLayout = "rggb";
    d.colorimetricDataSet = "s3_z";
    d.pictureEssenceCoding = "zorvraw_uncompressed_12bit";
    d.minimumRequiredImageProcessingVersion = "2.10.0";
    d.bitPackingType = "packed";
    // The two blobs have different lengths, so the boundary between them has to survive: {1}, {2,
    // 3} must not come back as {1, 2}, {3}.
    d.tbccForwardDataSets = std::vector<Bytes>{{1}, {2, 3}};
    // 65535 is the largest 16-bit unsigned value and would turn negative on the way through a
    // signed 16-bit type.
    d.tbccForwardFilterMap = std::vector<std::uint16_t>{7, 65535};
    d.imageProcessingModelParametersDataArray = std::vector<Bytes>{{9, 9}};
    return d;
}

ZorvCorePictureTrackDescriptor fullCore() {
    ZorvCorePictureTrackDescriptor d;
    fillGeneric(d);
    d.imageProcessingModel = "ImageProcessingGen3";
    // fillGeneric left ImageProcessingGen2 in the common part. Assigning through the base as well
    // makes both views of the descriptor agree, which the round trip needs because the element
    // carries a single imageProcessingModel property.
    static_cast<GenericPictureTrackDescriptor&>(d).imageProcessingModel = "ImageProcessingGen3";
    d.colorimetricDataSet = "s4_rev_a";
    d.minimumRequiredImageProcessingVersion = "3.0.0";
    d.tbccForwardFilterMap = std::vector<std::uint16_t>{1, 2};
    // The empty blob in the middle must keep its place; dropping it would leave two entries
    // instead of three.
    d.imageProcessingModelParametersDataArray = {{1, 2}, {}, {3}};
    // The six base image values run from 1 to 6, so a width taken for a height, or a sampled value
    // taken for a stored one, shows in the comparison.
    d.baseImageStoredWidth = 1;
    d.baseImageStoredHeight = 2;
    d.baseImageSampledXOffset = 3;
    d.baseImageSampledYOffset = 4;
    d.baseImageSampledWidth = 5;
    d.baseImageSampledHeight = 6;
    d.textureGen2 = TextureGen2{true, {42}};
    return d;
}

// Walks the properties by index, so the result keeps the order in which the element holds them and
// a comparison checks the order as well as the presence.
std::vector<std::string> propertyNames(const MetaElement& element) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < element.propertyCount(); ++i)
        names.emplace_back(element.propertyName(i));
    return names;
}

// The child counterpart of propertyNames. Positions in this list are the indexes that
// removeSubElement takes in the tests below.
std::vector<std::string> childNames(const MetaElement& element) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < element.subElementCount(); ++i)
        names.emplace_back(element.subElement(i)->name());
    return names;
}

// The message of the failure, caught as a standard exception: no SDK Result may get past the converter.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& e) {
        // A non-fatal check: a wrong code marks the test as failed, yet the message is still
        // returned, so the caller's comparison runs too.
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
        return e.msg();
    } catch (const std::exception& e) {
        // The prefix keeps an exception of another type from passing for the expected one where a
        // test compares the whole message, even if its text were the same.
        return std::string("other exception: ") + e.what();
    }
    // Reached only when the call returns normally. Tests that leave the exact wording open compare
    // against this marker.
    return "<no error>";
}

} // namespace

TEST(StaticIMetaElementConverterTest, RawDescriptorRoundTripsInItsWrittenOrder) {
    const ZorvRawPictureTrackDescriptor raw = fullRaw();
    const MetaElementPtr element = Converter::toIMetaElement(raw);
    // Fatal on purpose, since the lines below dereference the pointer.
    ASSERT_TRUE(element);
    EXPECT_STREQ(element->name(), E::zorvRawPictureTrackDescriptor());
    // The common part comes first, from storedWidth to imageProcessingModel, then flip to
    // pixelAspectRatio, then the raw descriptor's own properties. The texture and the colour space
    // are missing here because they are written as children.
    EXPECT_EQ(propertyNames(*element), (std::vector<std::string>{"storedWidth",
                                                                 "storedHeight",
                                                                 "sampledXOffset",
                                                                 "sampledYOffset",
                                                                 "sampledWidth",
                                                                 "sampledHeight",
                                                                 "displayXOffset",
                                                                 "displayYOffset",
                                                                 "displayWidth",
                                                                 "displayHeight",
                                                                 "clipStartFrameNumber",
                                                                 "sensorName",
                                                                 "imageProcessingModel",
                                                                 "flip",
                                                                 "flop",
                                                                 "exposureIndex",
                                                                 "unitCalibrationData",
                                                                 "maxSampleValue",
                                                                 "pixelAspectRatio",
                                                                 "pictureEssenceCoding",
                                                                 "colorFilterArrayLayout",
                                                                 "colorimetricDataSet",
                                                                 "bitPackingType",
                                                                 "minimumRequiredImageProcessingVersion",
                                                                 "tbccForwardDataSets",
                                                                 "tbccForwardFilterMap",
                                                                 "imageProcessingModelParametersDataArray"}));
    // Other tests rely on these positions: the colour space is child 0 and the texture is child 1.
    EXPECT_EQ(childNames(*element), (std::vector<std::string>{"colorSpace", "textureGen2"}));
    const auto colorSpace = element->subElement(E::colorSpace());
    EXPECT_EQ(Meta::property_get<std::string>(*colorSpace, P::colorPrimaries()), "GMX4");
    EXPECT_EQ(Meta::property_get<std::string>(*colorSpace, P::transferCurve()), "Kurv4");
    EXPECT_EQ(Meta::property_get<ZorvImageSdk::Types::Rational>(*element, QorKeys::pixelAspectRatio()),
              (ZorvImageSdk::Types::Rational{4, 3}));

    // The checks above look at the written form piece by piece; this one compares the whole
    // descriptor, and so covers the values that were not looked at individually.
    EXPECT_EQ(Converter::toZorvRawPictureTrackDescriptor(*element), raw);

    // A first-generation texture and empty optionals: nothing of them is written or read back.
    ZorvRawPictureTrackDescriptor plain;
    fillGeneric(plain);
    plain.imageProcessingModel = "ImageProcessingGen2";
    // The fractions 0.25, 0.5 and -1 are exact in binary floating point, so the comparison at the
    // end needs no tolerance.
    plain.texture = TextureGen1{true, Processing::NoiseReductionMode::Dnz1, 0.25f, 0.5f, -1.0f};
    const MetaElementPtr plainElement = Converter::toIMetaElement(plain);
    // The list mixes unset optionals with unitCalibrationData, a plain byte vector for which empty
    // means absent. That differs from tbccForwardDataSets, where an empty list that is set does
    // get written.
    for (const char* absent : {P::bitPackingType(), P::unitCalibrationData(), P::tbccForwardDataSets(),
                               P::flip(), P::maxSampleValue()})
        EXPECT_FALSE(plainElement->property(absent)) << absent;
    EXPECT_EQ(childNames(*plainElement), (std::vector<std::string>{"colorSpace", "textureGen1"}));
    EXPECT_EQ(Converter::toZorvRawPictureTrackDescriptor(*plainElement), plain);
}

TEST(StaticIMetaElementConverterTest, RawTextureChildrenAndEmptyLists) {
    const MetaElementPtr element = Converter::toIMetaElement(fullRaw()); // holds textureGen2
    // Appending puts the second texture at index 2, after colorSpace and textureGen2. The reader
    // therefore meets the second generation first and must still prefer the other one.
    element->append(
        Converter::toIMetaElement(TextureGen1{false, Processing::NoiseReductionMode::Off, {}, 2, 3}));
    const auto both = Converter::toZorvRawPictureTrackDescriptor(*element);
    ASSERT_EQ(both.texture.index(), 0u); // first generation wins, even when it comes second
    // The 2 in the initializer above is this member's value, which shows that the variant holds
    // the appended texture and not a default one.
    EXPECT_EQ(std::get<TextureGen1>(both.texture).imageSharpness, 2.0f);

    // Index 2 goes before index 1, because removing a child moves the later ones down. Only the
    // colour space is left, and a raw descriptor cannot be read without a texture, unlike the core
    // descriptor, which falls back to a default.
    element->removeSubElement(2);
    element->removeSubElement(1);
    EXPECT_EQ(failureOf([&] { Converter::toZorvRawPictureTrackDescriptor(*element); }),
              "Missing texture data in IMetaElement");

    // An empty stored list is a present, empty field, and is written back as such.
    ZorvRawPictureTrackDescriptor raw = fullRaw();
    raw.tbccForwardDataSets = std::vector<Bytes>{};
    const auto read = Converter::toZorvRawPictureTrackDescriptor(*Converter::toIMetaElement(raw));
    // Has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(read.tbccForwardDataSets.has_value());
    EXPECT_TRUE(read.tbccForwardDataSets->empty());
    const auto rewritten = Converter::toIMetaElement(read);
    ASSERT_TRUE(rewritten->property(P::tbccForwardDataSets()));
    EXPECT_TRUE(
        Meta::property_get<ZorvImageSdk::Types::BlobArray>(*rewritten, P::tbccForwardDataSets()).empty());
}

// Each case damages one required item of an otherwise complete element and expects the exact
// message, which names the element and the property or child concerned. For a part of a child, the
// message names the child and not the descriptor.
TEST(StaticIMetaElementConverterTest, RequiredValuesFailAsLibraryErrorsWithTheSdkTexts) {
    // The 'j' in the cast messages is the name typeid gives unsigned int under GCC and Clang, so
    // these texts depend on the compiler's type names. A negative number fails the same way as a
    // text: -1 has no unsigned 32-bit value.
    const struct {
        const char* what;
        std::function<void(MetaElement&)> damage;
        std::string message;
    } cases[] = {
        {"missing", [](MetaElement& e) { e.removeProperty(P::storedWidth()); },
         "Element 'zorvRawPictureTrackDescriptor' doesn't have 'storedWidth' property value set."},
        {"text for u32", [](MetaElement& e) { Meta::property_set(e, P::storedWidth(), std::string("wide")); },
         "Element's 'zorvRawPictureTrackDescriptor' property 'storedWidth' cannot be casted to 'j'."},
        {"negative for u32", [](MetaElement& e) { Meta::property_set(e, P::displayHeight(), int32_t{-1}); },
         "Element's 'zorvRawPictureTrackDescriptor' property 'displayHeight' cannot be casted to 'j'."},
        {"own property", [](MetaElement& e) { e.removeProperty(P::minimumRequiredImageProcessingVersion()); },
         "Element 'zorvRawPictureTrackDescriptor' doesn't have 'minimumRequiredImageProcessingVersion' "
         "property value set."},
        {"colour space child", [](MetaElement& e) { e.removeSubElement(0); },
         "Element 'zorvRawPictureTrackDescriptor' doesn't have 'colorSpace' sub element."},
        {"colour space part",
         [](MetaElement& e) { e.subElement(E::colorSpace())->removeProperty(P::whitePoint()); },
         "Element 'colorSpace' doesn't have 'whitePoint' property value set."},
        {"texture part",
         [](MetaElement& e) { e.subElement(E::textureGen2())->removeProperty(P::textureData()); },
         "Element 'textureGen2' doesn't have 'textureData' property value set."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new element for each case, so the damage of one does not carry over into the next.
        const MetaElementPtr element = Converter::toIMetaElement(fullRaw());
        c.damage(*element);
        EXPECT_EQ(failureOf([&] { Converter::toZorvRawPictureTrackDescriptor(*element); }), c.message);
    }

    // Enum texts without a value fail with the conversion's own error, still a library error.
    const MetaElementPtr element = Converter::toIMetaElement(fullRaw());
    // The property is present and is a string, so both the presence check and the cast succeed;
    // the failure comes from looking up the enum value.
    Meta::property_set(*element->subElement(E::colorSpace()), P::colorPrimaries(), std::string("Sepia"));
    EXPECT_NE(failureOf([&] { Converter::toZorvRawPictureTrackDescriptor(*element); }), "<no error>");
}

// Optional values are lenient where required ones are strict: a value that cannot be cast counts
// as absent and raises no error. The last two removals show what the non-optional members fall
// back to.
TEST(StaticIMetaElementConverterTest, OptionalCommonValuesFollowTheCastRules) {
    const MetaElementPtr element = Converter::toIMetaElement(fullRaw());
    Meta::property_set(*element, P::flip(), true);                        // bool enters u8 as 1
    // 300 is above 255, the largest value of the 8-bit field; it is dropped and neither truncated
    // to 44 nor clamped.
    Meta::property_set(*element, P::flop(), int16_t{300});                // does not fit: skipped
    Meta::property_set(*element, P::exposureIndex(), std::string("800")); // text: skipped
    element->removeProperty(QorKeys::pixelAspectRatio());
    element->removeProperty(P::unitCalibrationData());
    const auto read = Converter::toZorvRawPictureTrackDescriptor(*element);
    EXPECT_EQ(read.flip, std::optional<std::uint8_t>(1));
    EXPECT_FALSE(read.flop.has_value());
    EXPECT_FALSE(read.exposureIndex.has_value());
    // The element was written with 4:3, so 1:1 can only be the fallback for the removed property.
    EXPECT_EQ(read.pixelAspectRatio, (PixelAspectRatio{1, 1}));
    EXPECT_TRUE(read.unitCalibrationData.empty());
}

TEST(StaticIMetaElementConverterTest, CoreDescriptorRoundTripsAndKeepsItsTextureDefaults) {
    const ZorvCorePictureTrackDescriptor core = fullCore();
    const MetaElementPtr element = Converter::toIMetaElement(core);
    EXPECT_STREQ(element->name(), E::zorvCorePictureTrackDescriptor());
    const auto names = propertyNames(*element);
    // Guards the iterator arithmetic below: with fewer than ten names, names.end() - 10 would
    // point before the start of the vector.
    ASSERT_GE(names.size(), 10u);
    // Only the last ten names are compared, the ones that follow the common part. The base image
    // values are written with height before width and sampled before stored, which is not the
    // order fullCore sets them in.
    EXPECT_EQ(std::vector<std::string>(names.end() - 10, names.end()),
              (std::vector<std::string>{"colorimetricDataSet", "minimumRequiredImageProcessingVersion",
                                        "tbccForwardFilterMap", "imageProcessingModelParametersDataArray",
                                        "baseImageSampledHeight", "baseImageSampledWidth",
                                        "baseImageSampledXOffset", "baseImageSampledYOffset",
                                        "baseImageStoredHeight", "baseImageStoredWidth"}));
    EXPECT_EQ(Converter::toZorvCorePictureTrackDescriptor(*element), core);

    ZorvCorePictureTrackDescriptor empty = fullCore();
    empty.imageProcessingModelParametersDataArray.clear();
    const MetaElementPtr emptyElement = Converter::toIMetaElement(empty);
    ASSERT_TRUE(
        emptyElement->property(P::imageProcessingModelParametersDataArray())); // written even when empty
    // Child 1 is the texture, as in the raw element. With it gone the read must still succeed.
    emptyElement->removeSubElement(1);
    const auto read = Converter::toZorvCorePictureTrackDescriptor(*emptyElement);
    // fullCore stored a texture with the byte 42, so equality with a default TextureGen2 proves
    // that nothing of the removed child is left.
    EXPECT_EQ(read.textureGen2, TextureGen2{});
    EXPECT_TRUE(read.imageProcessingModelParametersDataArray.empty());
}

// Here the descriptor's own imageProcessingModel is an optional that hides the common part's
// string, while the element has room for one value. The test settles which is written and what
// both members hold after reading.
TEST(StaticIMetaElementConverterTest, UncompressedDescriptorKeepsItsOwnProcessingModelAndOptionalChildren) {
    UncompressedPictureTrackDescriptor d;
    fillGeneric(d);
    d.pixelFormat = PixelFormat::AycbcrUShortInterleaved;
    // Sets the own member only; the common part still says ImageProcessingGen2 from fillGeneric,
    // so the two disagree when the element is written.
    d.imageProcessingModel = "ImageProcessingGen3";
    d.videoRenderingVersion = "1.2";
    d.sourceColorSpace = kGmx4;
    d.colorSpace = kRec709;
    d.colorimetricDataSet = "s3_rev_c";
    d.texture = TextureGen1{};
    const MetaElementPtr element = Converter::toIMetaElement(d);
    // The own value replaces the common one in the single property.
    EXPECT_EQ(Meta::property_get<std::string>(*element, P::imageProcessingModel()), "ImageProcessingGen3");
    EXPECT_EQ(Meta::property_get<std::string>(*element, P::pixelFormat()), "aycbcr/ushort/interleaved");
    EXPECT_EQ(childNames(*element),
              (std::vector<std::string>{"colorSpace", ZorvImageSdk::Look::Elements::sourceColorSpace(),
                                        "textureGen1"}));
    const auto read = Converter::toUncompressedPictureTrackDescriptor(*element);
    EXPECT_EQ(static_cast<const GenericPictureTrackDescriptor&>(read).imageProcessingModel,
              "ImageProcessingGen3");
    UncompressedPictureTrackDescriptor expected = d;
    // Reading puts the one stored text into both members, so the expected value differs from d in
    // the common part, which becomes ImageProcessingGen3.
    static_cast<GenericPictureTrackDescriptor&>(expected).imageProcessingModel = "ImageProcessingGen3";
    EXPECT_EQ(read, expected);

    UncompressedPictureTrackDescriptor bare;
    fillGeneric(bare);
    bare.pixelFormat = PixelFormat::RgbFloatInterleaved;
    const auto bareRead = Converter::toUncompressedPictureTrackDescriptor(*Converter::toIMetaElement(bare));
    // None of the four was set, and each must come back empty rather than as a default value
    // inside a filled optional.
    EXPECT_FALSE(bareRead.sourceColorSpace || bareRead.texture || bareRead.videoRenderingVersion ||
                 bareRead.colorimetricDataSet);
    // The element has one imageProcessingModel, the common part's, so the own optional field takes it.
    EXPECT_EQ(bareRead.imageProcessingModel, std::optional<std::string>("ImageProcessingGen2"));
    // Brings the own member in line with what reading produces, so that the rest of the descriptor
    // can be compared as a whole.
    bare.imageProcessingModel = "ImageProcessingGen2";
    EXPECT_EQ(bareRead, bare);

    const MetaElementPtr badFormat = Converter::toIMetaElement(bare);
    // A text that names no pixel format. The message is left open, and only the fact that reading
    // fails is checked.
    Meta::property_set(*badFormat, P::pixelFormat(), std::string("cmyk"));
    EXPECT_NE(failureOf([&] { Converter::toUncompressedPictureTrackDescriptor(*badFormat); }), "<no error>");
}

TEST(StaticIMetaElementConverterTest, VideoDescriptorCarriesTheCodecText) {
    VideoPictureTrackDescriptor d;
    fillGeneric(d);
    d.videoCodec = Clip::VideoCodec::ProRes4444XQ;
    const MetaElementPtr element = Converter::toIMetaElement(d);
    EXPECT_STREQ(element->name(), "videoPictureTrackDescriptor");
    // Compares with toString instead of a literal, so the stored text is tied to the library's own
    // spelling of the codec.
    EXPECT_EQ(Meta::property_get<std::string>(*element, QorProperties::videoCodec()), toString(d.videoCodec));
    EXPECT_EQ(Converter::toVideoPictureTrackDescriptor(*element), d);
    element->removeProperty(QorProperties::videoCodec());
    // The codec is required like storedWidth, and its absence gives the same form of message with
    // this descriptor's element name.
    EXPECT_EQ(failureOf([&] { Converter::toVideoPictureTrackDescriptor(*element); }),
              "Element 'videoPictureTrackDescriptor' doesn't have 'videoCodec' property value set.");
}
