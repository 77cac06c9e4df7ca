// Decoder and pixel-format converter constraints read from a programmed descriptor tree.
#include <gtest/gtest.h>

#include "ConstraintTrees.h"
#include "Metadata/Sdk/ParameterConstraints.h"
#include "Result.h"

#include <ZorvImageSdk/Metadata/Xml.h>
#include <ZorvImageSdk/Transform/FakeTransformFactory.h>

#include <functional>

using namespace QorLib;
using namespace QorLib::Sdk;
using ZorvImageSdk::makeShared;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Metadata::makeMetaElement;
using ZorvImageSdk::Metadata::makePropertyValue;
using ZorvImageSdk::Transform::FakeTransformFactory;
namespace Raw = ZorvImageSdk::Transform::ZorvRawDecoder;
namespace Common = ZorvImageSdk::Transform::ZorvDecoder;
namespace Structural = ZorvImageSdk::Metadata::Structural;

namespace {

// Checks how parametersConstraints turns a tree of meta descriptors into plain constraint structs,
// and how it fails on a malformed tree. Each test takes a ready tree from ConstraintTrees, may
// edit it, and hands it to factory, which wraps it with optional input metadata in a fake
// transform factory. The reading then combines both sources: ranges and choices come from the
// tree, while the flip default comes from the metadata. An unavailable entry yields an empty
// constraint, but a missing or mistyped one throws an ErrorValue, which failure turns into a
// comparable pair.
SharedPtr<FakeTransformFactory> factory(ConstraintTrees::Node root,
                                        SharedPtr<ZorvImageSdk::Metadata::IMetaElement> metadata = {}) {
    auto f = makeShared<FakeTransformFactory>();
    f->setParametersConstraints(std::move(root));
    f->setMetadata(std::move(metadata));
    return f;
}

// Without a third argument the default stays empty, so comparing with the result also checks that
// no default was read. T cannot be deduced from a bare value for the optional parameter: callers
// either spell out T, as in dmm<std::uint32_t>(0, 100, 50), or pass a std::optional.
template <typename T> DefaultMinMax<T> dmm(T min, T max, std::optional<T> def = {}) {
    DefaultMinMax<T> r;
    r.defaultValue = def;
    r.minValue = min;
    r.maxValue = max;
    return r;
}

// Returns code and message together so that one comparison covers both. An exception of another
// type passes through and fails the test.
std::pair<ErrorCode, std::string> failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const ErrorValue& e) {
        return {e.errorCode(), e.msg()};
    }
    // Reached when f returns normally; SUCCESS can never equal the INVALID_VALUE that the callers
    // expect, so a missing error is reported as a mismatch.
    return {ErrorCode::SUCCESS, "(nothing thrown)"};
}

} // namespace

TEST(ParameterConstraintsTest, RawDecoderReadsEveryMember) {
    auto metadata = makeMetaElement(Structural::Elements::zorvRawPictureTrackDescriptor());
    metadata->setProperty(Structural::Properties::flip(), makePropertyValue(std::uint8_t{1}));
    const auto f = factory(ConstraintTrees::rawDecoder(), metadata);
    // Kept as text because a second pointer to the element would show any change on both sides of
    // the later comparison.
    const std::string metadataBefore = ZorvImageSdk::Metadata::to_xml(metadata, true).str();

    const auto c = parametersConstraints<ZorvRawDecoderConstraints>(*f);

    EXPECT_EQ(c.inputCrop.displayWidthOverride, dmm<std::uint32_t>(16, 8192, 4096));
    EXPECT_EQ(c.inputCrop.displayHeightOverride, dmm<std::uint32_t>(16, 4096));
    // The signed offsets: a negative bound or default means no offset, never 2^32 - n.
    EXPECT_EQ(c.inputCrop.displayXOffsetOverride, dmm<std::uint32_t>(0, 16, 0));
    EXPECT_EQ(c.inputCrop.displayYOffsetOverride, dmm<std::uint32_t>(0, 16));
    EXPECT_EQ(c.outputScaling.targetWidth, dmm<std::uint32_t>(1, 16384));
    // The input metadata carries flip 1 and no flop, hence the defaults true and false.
    EXPECT_EQ(c.applyFlip, dmm(false, true, std::optional<bool>(true)));
    EXPECT_EQ(c.applyFlop, dmm(false, true, std::optional<bool>(false)));
    EXPECT_EQ(c.colorTemperatureOverride, dmm<std::uint32_t>(2000, 11000, 5600));
    EXPECT_EQ(c.tintOverride, dmm(-1.0f, 1.0f, std::optional<float>(0.0f)));
    EXPECT_EQ(c.exposureIndexOverride, dmm<std::uint32_t>(100, 12800));
    // These two equal default-constructed constraints: the reading leaves them empty instead of
    // throwing.
    EXPECT_EQ(c.lensSqueezeOverride, DefaultMinMax<float>{});
    EXPECT_EQ(c.fitAspectMode, PossibleValues<FitAspectMode>{});

    EXPECT_EQ(c.debayer.mode.entries,
              (std::vector<DebayerMode>{DebayerMode::dbq5_sw, DebayerMode::dbq5_hw, DebayerMode::dbq7_hw}));
    // The default is an index into entries, not a value: 1 means dbq5_hw.
    EXPECT_EQ(c.debayer.mode.defaultIdx, 1u);
    ASSERT_TRUE(c.debayer.dbq5SwParams);
    EXPECT_EQ(c.debayer.dbq5SwParams->finetuneRed, dmm<std::uint32_t>(0, 100, 50));
    ASSERT_TRUE(c.textureGen1Override);
    EXPECT_EQ(c.textureGen1Override->noiseReductionModeOverride.entries,
              (std::vector<Processing::NoiseReductionMode>{Processing::NoiseReductionMode::Off,
                                                           Processing::NoiseReductionMode::Dnz1,
                                                           Processing::NoiseReductionMode::Dnz2}));
    EXPECT_EQ(c.textureGen1Override->detailOverride, dmm(0.0f, 3.0f));
    EXPECT_EQ(c.transferCurveOverride.entries,
              (std::vector<Processing::TransferCurve>{Processing::TransferCurve::Kurv4,
                                                      Processing::TransferCurve::Linear}));
    // An empty index means that no default was given. It differs from the index 0 of inputBinning
    // below, which names the first entry.
    EXPECT_FALSE(c.transferCurveOverride.defaultIdx);
    EXPECT_EQ(c.inputBinning.defaultIdx, 0u);
    // Coordinates count from zero, so 0 to 6143 spans 6144 columns and 0 to 3071 spans 3072 rows.
    EXPECT_EQ(c.userPixelMask.pixelCoordinate.xPos, dmm<std::uint32_t>(0, 6143));
    EXPECT_EQ(c.userPixelMask.pixelCoordinate.yPos, dmm<std::uint32_t>(0, 3071));

    // The reading changes nothing on the factory.
    EXPECT_EQ(ZorvImageSdk::Metadata::to_xml(f->metadata(), true).str(), metadataBefore);

    // Cloning through the base reference must keep the derived type: the raw decoder accessor
    // gives a pointer and the core decoder one gives null.
    const std::unique_ptr<DecoderConstraints> copy = static_cast<const DecoderConstraints&>(c).clone();
    ASSERT_NE(copy->toZorvRawDecoderConstraints(), nullptr);
    EXPECT_EQ(copy->toZorvCoreDecoderConstraints(), nullptr);
    EXPECT_EQ(*copy->toZorvRawDecoderConstraints(), c);
    // Emptying the clone's list must leave the three entries of the original, which shows that the
    // clone owns its own data.
    copy->toZorvRawDecoderConstraints()->debayer.mode.entries.clear();
    EXPECT_EQ(c.debayer.mode.entries.size(), 3u);
}

TEST(ParameterConstraintsTest, UnavailableGroupsStayEmpty) {
    auto root = ConstraintTrees::rawDecoder();
    // The entries stay in the tree and are just marked unavailable. Removing one instead would be
    // an error, as the inputCrop case in the Failures test shows.
    for (const char* name :
         {Common::Elements::inputCrop(), Common::Elements::outputScaling(),
          Common::Properties::colorTemperatureOverride(), Common::Properties::tintOverride(),
          Common::Properties::exposureIndexOverride(), Raw::Elements::debayer(),
          Raw::Elements::textureGen1Override(), Raw::Properties::transferCurveOverride(),
          Raw::Properties::inputBinning(), Raw::Elements::userPixelMask()})
        ZorvImageSdk::safeCast<ZorvImageSdk::Metadata::Reflect::MetaDescriptor>(root->subDescriptor(name))
            ->setAvailable(false);
    const auto c = parametersConstraints<ZorvRawDecoderConstraints>(*factory(root));
    ZorvRawDecoderConstraints expected;
    // Starting from a default-constructed struct makes the comparison cover the other members as
    // empty. Flip and flop keep their false to true range, and without input metadata both default
    // to false.
    expected.applyFlip = dmm(false, true, std::optional<bool>(false));
    expected.applyFlop = expected.applyFlip;
    // dbq5SwParams is available on its own but sits under an unavailable debayer.
    EXPECT_EQ(c, expected);
}

TEST(ParameterConstraintsTest, FlipDefaultComesFromTheInputMetadata) {
    struct Case {
        const char* what;
        SharedPtr<ZorvImageSdk::Metadata::IPropertyValue> flip;
        bool expected;
    };
    // A text value gives false rather than an error, unlike a wrongly typed default in the
    // constraint tree, which throws.
    const Case cases[] = {
        {"absent", {}, false},
        {"u8 1", makePropertyValue(std::uint8_t{1}), true},
        {"u8 0", makePropertyValue(std::uint8_t{0}), false},
        {"i32 200 does not fit a u8", makePropertyValue(std::int32_t{200}), false},
        {"text", makePropertyValue("1"), false},
    };
    for (const Case& c : cases) {
        // The tag is arbitrary: the default depends on the flip property, not on the kind of
        // element that carries it.
        auto metadata = makeMetaElement("input");
        metadata->setProperty(Structural::Properties::flip(), c.flip);
        const auto read = parametersConstraints<ZorvCoreDecoderConstraints>(
            *factory(ConstraintTrees::coreDecoder(), metadata));
        // defaultValue is an optional, and an empty one does not equal false. The false cases
        // therefore also require that a default was set.
        EXPECT_EQ(read.applyFlip.defaultValue, c.expected) << c.what;
    }
}

TEST(ParameterConstraintsTest, EnumDefaults) {
    struct Case {
        const char* what;
        std::initializer_list<const char*> entries;
        const char* def;
        std::optional<std::uint64_t> defaultIdx;
    };
    // A default that is not among the entries reads the same as no default, with an empty index
    // and no error. With none, halfBase, none and the default none, both 0 and 2 would match, and
    // the last match, 2, is kept.
    const Case cases[] = {
        {"second is the default", {"none", "fullBase", "halfBase"}, "fullBase", 1u},
        {"no default", {"none", "fullBase", "halfBase"}, nullptr, std::nullopt},
        {"default not listed", {"none", "fullBase"}, "quarterBase", std::nullopt},
        {"listed twice: the last one", {"none", "halfBase", "none"}, "none", 2u},
    };
    for (const Case& c : cases) {
        auto root = ConstraintTrees::coreDecoder();
        ConstraintTrees::choices(root, ZorvImageSdk::Transform::ZorvCoreDecoder::Properties::proxyMode(),
                                 c.entries, c.def);
        const auto read = parametersConstraints<ZorvCoreDecoderConstraints>(*factory(root));
        // Repeated entries are kept, so the list with none twice still has three elements and the
        // index stays valid for it.
        EXPECT_EQ(read.proxyMode.entries.size(), c.entries.size()) << c.what;
        EXPECT_EQ(read.proxyMode.defaultIdx, c.defaultIdx) << c.what;
    }
}

TEST(ParameterConstraintsTest, PixelFormatConverter) {
    const auto c = parametersConstraints<PixelFormatConverterConstraints>(
        *factory(ConstraintTrees::pixelFormatConverter()));
    EXPECT_EQ(c.targetPixelFormat.entries, (std::vector<PixelFormat>{PixelFormat::RgbFloatInterleaved,
                                                                     PixelFormat::AycbcrUShortInterleaved,
                                                                     PixelFormat::RgbaUShortInterleaved}));
    // Index 1 picks the AYCbCr entry, so the default need not be the first one listed.
    EXPECT_EQ(c.targetPixelFormat.defaultIdx, 1u);
}

TEST(ParameterConstraintsTest, Failures) {
    namespace Core = ZorvImageSdk::Transform::ZorvCoreDecoder;
    using ConstraintTrees::Node;
    // Each edit puts one defect into an otherwise readable tree, and text is the complete message
    // expected for it.
    struct Case {
        const char* what;
        std::function<void(Node&)> edit;
        std::string text;
    };
    // The messages quote type names in the mangled form of the Itanium C++ ABI, where j is
    // unsigned int and f is float. The exact texts therefore hold for compilers that follow this
    // ABI.
    const Case cases[] = {
        {"no root descriptor", [](Node& root) { root = {}; },
         "Failed to find a constraint for element 'zorvCoreDecoderParameters'."},
        {"no inputCrop entry",
         [](Node& root) {
             // The new root keeps the old tag, so the root lookup succeeds and the failure moves
             // on to the first sub element asked for, inputCrop.
             auto bare = ZorvImageSdk::Metadata::Reflect::makeMetaDescriptor(root->tag());
             root = bare;
         },
         "Could not find constraint for sub element 'inputCrop'."},
        {"no numeric range",
         [](Node& root) { root->addSubDescriptor(Common::Properties::colorTemperatureOverride()); },
         "Meta descriptor for tag 'colorTemperatureOverride' does not have "
         "'N12ZorvImageSdk8Metadata7Reflect23INumericRangeConstraintE' constraint."},
        {"no enum", [](Node& root) { root->addSubDescriptor(Core::Properties::proxyMode()); },
         "Meta descriptor for tag 'proxyMode' does not have "
         "'N12ZorvImageSdk8Metadata7Reflect15IEnumConstraintE' "
         "constraint."},
        {"default of the wrong kind",
         [](Node& root) {
             // The bounds 1 and 2 are valid for the unsigned member, which leaves the text default
             // as the sole cause of the error.
             ConstraintTrees::range<std::uint32_t>(root, Common::Properties::exposureIndexOverride(), 1, 2)
                 ->setDefaultValue(makePropertyValue("high"));
         },
         "Property cannot be casted to 'j'."},
        {"negative unsigned bound",
         [](Node& root) {
             // A negative bound is refused here, whereas the signed display offsets of the raw
             // decoder turn it into 0.
             ConstraintTrees::range<std::int32_t>(root, Common::Properties::exposureIndexOverride(), -1, 2);
         },
         "Property cannot be casted to 'j'."},
        {"bool bounds for a float",
         [](Node& root) {
             // C++ would convert a bool to a float silently; the reading does not accept that.
             ConstraintTrees::range<bool>(root, Common::Properties::tintOverride(), false, true);
         },
         "Property cannot be casted to 'f'."},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the edits change the tree in place.
        Node root = ConstraintTrees::coreDecoder();
        c.edit(root);
        const auto f = factory(root);
        EXPECT_EQ(failure([&] { parametersConstraints<ZorvCoreDecoderConstraints>(*f); }),
                  std::make_pair(ErrorCode::INVALID_VALUE, c.text))
            << c.what;
    }
    // An entry text the map does not know fails the reading with the map's own error.
    Node root = ConstraintTrees::coreDecoder();
    // The entry none is valid and comes first, so the reading fails at the second entry. Just the
    // code and the offending text are checked, not the whole message.
    ConstraintTrees::choices(root, Core::Properties::proxyMode(), {"none", "eighthBase"});
    const auto [code, text] =
        failure([&] { parametersConstraints<ZorvCoreDecoderConstraints>(*factory(root)); });
    EXPECT_EQ(code, ErrorCode::INVALID_VALUE);
    EXPECT_NE(text.find("eighthBase"), std::string::npos) << text;
}
