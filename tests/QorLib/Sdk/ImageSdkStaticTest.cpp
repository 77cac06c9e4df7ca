// The chain's seven slots: configuration passed from slot to slot, mismatches kept as status,
// parameters applied, read and tried without leaving a trace, abstractions and the log report.
#include "Transform/ImageSdkStatic.h"
#include "../ErrorCapture.h"
#include "../LogCapture.h"
#include "ConstraintTrees.h"
#include "FakeChainFactory.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Sdk;
using FakeChain::Factories;
using FakeChain::picture;
using QorLib::Testing::catchError;
using QorLib::Testing::errorMessage;
using Id = TransformId;

namespace {

// The two colour spaces share the D65 white point and differ in primaries and transfer curve, so
// comparing a look's source with the decoder's output tells them apart.
const Processing::ColorSpace gmx4{Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                  Processing::TransferCurve::Kurv4};
const Processing::ColorSpace rec709{Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                                    Processing::TransferCurve::BT1886};

// Describes the raw picture that every RawChain starts from, with stored, sampled and display
// sizes all 4096 by 2160.
ZorvRawPictureTrackDescriptor rawInput() {
    ZorvRawPictureTrackDescriptor d;
    d.storedWidth = d.sampledWidth = d.displayWidth = 4096;
    d.storedHeight = d.sampledHeight = d.displayHeight = 2160;
    // The qualified name reaches the base class's member and the plain name on the next line the
    // derived descriptor's own, so both are given the same text.
    d.GenericPictureTrackDescriptor::imageProcessingModel = "ImageProcessingGen2";
    d.imageProcessingModel = "ImageProcessingGen2";
    return d;
}

// Builds a look that always ends in rec709, both as its target and in its single operator. Only
// the source varies: gmx4 fits what the raw decoder delivers, while rec709 makes the look
// transform's check fail.
LookDescriptor conversionLook(const Processing::ColorSpace& source) {
    LookDescriptor look;
    look.sourceColorSpace = source;
    look.targetColorSpace = rec709;
    look.operatorList.push_back(ColorSpaceTransform(rec709));
    return look;
}

// A raw decoder delivering GMX4 rgb/float, and a look transform that refuses looks from other
// colour spaces than its input's.
struct RawChain {
    // Must be declared before chain, whose initialiser calls factories.maker(). Members are built
    // in declaration order and destroyed in reverse, so the chain also goes away before the
    // factories.
    Factories factories;
    ImageSdkStatic chain{factories.maker()};

    // Prepares the fake answers and the input but fills no slot. Each test adds its own transforms
    // and may still change a factory's answers before or after doing so.
    RawChain() {
        factories[Id::ZorvRawDecoder].output =
            FakeChain::outputs(picture(PixelFormat::RgbFloatInterleaved, gmx4));
        factories[Id::PixelTransformOut].output =
            FakeChain::outputs(picture(PixelFormat::RgbUShortInterleaved, rec709));
        // Without parameters there is no source to compare, so the check passes and an added look
        // transform with no look yet leaves the chain valid. With parameters, both elements are
        // converted back to descriptors and their colour spaces compared: a rec709 look on the
        // gmx4 picture gives code 1 with the text that the tests look for in the status.
        factories[Id::LookTransform].check = [](const auto& input, const auto& parameters) {
            if (!parameters) {
                return ZorvImageSdk::Result();
            }
            const auto look = StaticIMetaElementConverter::toLookDescriptor(*parameters);
            const auto in = StaticIMetaElementConverter::toUncompressedPictureTrackDescriptor(*input);
            return look.sourceColorSpace == in.colorSpace
                       ? ZorvImageSdk::Result()
                       : ZorvImageSdk::Result(1, "source colour space differs");
        };
        chain.setInputMetadata(rawInput());
    }
};

} // namespace

TEST(ImageSdkStaticTest, PassesEachSlotsOutputToTheNextAndHandsOutAbstractionsInOrder) {
    RawChain raw;
    auto& chain = raw.chain;
    // Input metadata alone is not enough: the chain is not valid while no slot is filled.
    EXPECT_FALSE(chain.isValid());
    // The second argument is true only for the last transform added, and the chain is expected to
    // be valid after that call.
    chain.addTransform(Id::ZorvRawDecoder, false);
    chain.addTransform(Id::PixelTransformIn, false);
    chain.addTransform(Id::PixelTransformOut, true);
    ASSERT_TRUE(chain.isValid());
    // Slot 4 hands its input on, so slot 6 sees the decoder's picture.
    const auto seenByOutput = StaticIMetaElementConverter::toUncompressedPictureTrackDescriptor(
        *raw.factories[Id::PixelTransformOut].input);
    EXPECT_EQ(seenByOutput.colorSpace, gmx4);
    // Without an id the chain answers with the output of its last filled slot, here the rec709
    // ushort picture. With an id it answers for that slot, here the decoder's float picture.
    EXPECT_EQ(chain.getOutputDescriptor().pixelFormat, PixelFormat::RgbUShortInterleaved);
    EXPECT_EQ(chain.getOutputDescriptor(Id::ZorvRawDecoder).pixelFormat, PixelFormat::RgbFloatInterleaved);

    const auto abstractions = chain.createSdkAbstracts();
    std::vector<std::string> slots;
    for (const auto& abstraction : abstractions) {
        // The cast holds because each abstraction comes from a fake factory. The vector keeps
        // ownership, and get() only lends the pointer for reading the slot's name.
        slots.push_back(static_cast<FakeChain::Abstraction*>(abstraction.get())->slot);
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"ZorvRawDecoder", "PixelTransformIn", "PixelTransformOut"}));

    // A filled slot keeps its factory and parameters and is not configured again.
    chain.setParameters(Id::PixelTransformOut,
                        PixelFormatConverterParameters{PixelFormat::RgbUShortInterleaved});
    // Counted after setParameters, because setting parameters configures the chain again and would
    // otherwise be mistaken for an effect of the repeated addTransform.
    const int calls = raw.factories[Id::ZorvRawDecoder].metadataCalls;
    chain.addTransform(Id::PixelTransformOut, true);
    // A count of one shows that the second addTransform for the same id did not ask the maker for
    // another factory.
    EXPECT_EQ(raw.factories.made[static_cast<int>(Id::PixelTransformOut)], 1);
    EXPECT_EQ(raw.factories[Id::ZorvRawDecoder].metadataCalls, calls);
    EXPECT_EQ(chain.getParameters<PixelFormatConverterParameters>()->targetPixelFormat,
              PixelFormat::RgbUShortInterleaved);

    // Removing every slot leaves a chain that is not valid but reports no error.
    for (const Id id : {Id::ZorvRawDecoder, Id::PixelTransformIn, Id::PixelTransformOut}) {
        chain.removeTransform(id);
    }
    EXPECT_FALSE(chain.isValid());
    EXPECT_TRUE(chain.status());
}

TEST(ImageSdkStaticTest, KeepsAMismatchAsStatusWithoutThrowing) {
    RawChain raw;
    auto& chain = raw.chain;
    chain.addTransform(Id::ZorvRawDecoder, false);
    chain.addTransform(Id::LookTransform, true);
    EXPECT_TRUE(chain.isValid());

    // The decoder hands on gmx4 while this look starts from rec709. The call returns normally, and
    // the refusal is found only through isValid() and status().
    chain.setParameters(Id::LookTransform, conversionLook(rec709));
    EXPECT_FALSE(chain.isValid());
    EXPECT_STREQ(chain.status().msg(), "Mismatch in factory LookTransform: source colour space differs");
    EXPECT_EQ(chain.status().errorCode(), ErrorCode::INVALID_STATE);
    // Validity by id is judged per slot: the decoder stays valid although its successor does not
    // fit, and the empty ProResDecoder slot counts as valid too. This differs from the chain as a
    // whole, which is not valid when empty.
    EXPECT_TRUE(chain.isValid(Id::ZorvRawDecoder));
    EXPECT_FALSE(chain.isValid(Id::LookTransform));
    EXPECT_TRUE(chain.isValid(Id::ProResDecoder));
    // Reading the output is where the stored mismatch turns into an exception, with the status
    // text appended. createSdkAbstracts also throws, but with a fixed text that leaves the reason
    // out.
    EXPECT_EQ(
        errorMessage([&] { chain.getOutputDescriptor(); }, ErrorCode::INVALID_STATE),
        "Processing chain is not configured properly: Mismatch in factory LookTransform: source colour space "
        "differs");
    EXPECT_EQ(errorMessage([&] { chain.createSdkAbstracts(); }, ErrorCode::INVALID_STATE),
              "ImageSdkStatic::createSdkAbstracts: invalid state");

    // A fitting look makes the chain usable again.
    chain.setParameters(Id::LookTransform, conversionLook(gmx4));
    EXPECT_TRUE(chain.isValid());
    EXPECT_EQ(chain.createSdkAbstracts().size(), 2u);
}

TEST(ImageSdkStaticTest, ReportsFailuresWithTheSlotsName) {
    // One failing call with the error code and the full message expected from it. The chain is
    // passed in, so a case can first bring it into the state it needs.
    struct Case {
        const char* what;
        std::function<void(RawChain&)> call;
        ErrorCode code;
        std::string message;
    };
    // The order of checks shows in the messages. Converter parameters for ZorvRawDecoder are
    // refused for their type although that slot is empty as well, so the type is checked before
    // the slot's presence.
    const Case cases[] = {
        {"metadata refused",
         [](RawChain& r) {
             r.factories[Id::ZorvRawDecoder].metadataResult = ZorvImageSdk::Result(8, "no coding");
             r.chain.addTransform(Id::ZorvRawDecoder, true);
         },
         ErrorCode::INVALID_STATE, "Invalid metadata for factory ZorvRawDecoder: no coding"},
        {"no capability",
         [](RawChain& r) {
             r.factories[Id::ZorvRawDecoder].capabilityResult = ZorvImageSdk::Result(4, "none");
             r.chain.addTransform(Id::ZorvRawDecoder, true);
         },
         ErrorCode::INVALID_STATE, "Factory ZorvRawDecoder did not return output capability:\nnone"},
        {"parameters refused",
         [](RawChain& r) {
             r.chain.addTransform(Id::LookTransform, true);
             // Refusal is switched on only once the slot is filled, so the error belongs to
             // setParameters and not to adding the transform.
             r.factories[Id::LookTransform].parametersResult = ZorvImageSdk::Result(2, "bad lut");
             r.chain.setParameters(Id::LookTransform, conversionLook(gmx4));
         },
         ErrorCode::INVALID_STATE, "Could not set Parameters for factory LookTransform:\nbad lut"},
        {"slot does not take the type",
         [](RawChain& r) { r.chain.setParameters(Id::ZorvRawDecoder, PixelFormatConverterParameters{}); },
         ErrorCode::UNKNOWN_ERROR, "Invalid id for ParametersType"},
        {"slot empty", [](RawChain& r) { r.chain.setParameters(Id::LookTransform, conversionLook(gmx4)); },
         ErrorCode::INVALID_STATE, "Transform LookTransform not present"},
        {"slot empty on read", [](RawChain& r) { r.chain.getOutputDescriptor(Id::HDE); },
         ErrorCode::INVALID_STATE, "Transform HDE not present"},
        {"slot not ready",
         [](RawChain& r) {
             r.chain.addTransform(Id::ZorvRawDecoder, false);
             // Replacing the check after the slot was added is enough to make the read fail, so
             // the factory's readiness is asked when the output is requested.
             r.factories[Id::ZorvRawDecoder].check = [](auto&, auto&) {
                 return ZorvImageSdk::Result(1, "busy");
             };
             r.chain.getOutputDescriptor(Id::ZorvRawDecoder);
         },
         ErrorCode::INVALID_STATE, "Factory ZorvRawDecoder not ready: busy"},
        {"id beyond the table", [](RawChain& r) { r.chain.addTransform(static_cast<Id>(7), true); },
         ErrorCode::INVALID_VALUE, "Invalid transformId 7"},
        {"name beyond the table", [](RawChain&) { transformName(static_cast<Id>(200)); },
         ErrorCode::INVALID_VALUE, "Invalid transformId 200"},
        {"abstraction refused",
         [](RawChain& r) {
             r.chain.addTransform(Id::ZorvRawDecoder, true);
             // The capability has to succeed while the chain is configured and fail afterwards.
             // Otherwise addTransform would throw first, with the message of the "no capability"
             // case. The factory's own code 4 and text do not appear in the expected message.
             r.factories[Id::ZorvRawDecoder].capabilityResult = ZorvImageSdk::Result(4, "gone");
             r.chain.createSdkAbstracts();
         },
         ErrorCode::UNKNOWN_ERROR, "ImageSdkStatic::createSdkAbstracts: unknown SDK error 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases change the factories' answers, so each one gets a new chain and cannot influence
        // the next.
        RawChain raw;
        EXPECT_EQ(errorMessage([&] { c.call(raw); }, c.code), c.message);
    }

    // A failing configuration is also the chain's status.
    RawChain raw;
    raw.factories[Id::ZorvRawDecoder].metadataResult = ZorvImageSdk::Result(8, "no coding");
    // The exception is caught and dropped here, because the point is what the chain still reports
    // afterwards.
    catchError([&] { raw.chain.addTransform(Id::ZorvRawDecoder, true); });
    EXPECT_STREQ(raw.chain.status().msg(), "Invalid metadata for factory ZorvRawDecoder: no coding");
    EXPECT_FALSE(raw.chain.isValid());
}

TEST(ImageSdkStaticTest, ReadsParametersAndConstraintsFromTheTypesSlot) {
    RawChain raw;
    auto& chain = raw.chain;
    chain.addTransform(Id::ZorvRawDecoder, false);
    chain.addTransform(Id::PixelTransformIn, false);
    chain.addTransform(Id::PixelTransformOut, true);
    chain.setParameters(Id::PixelTransformIn,
                        PixelFormatConverterParameters{PixelFormat::RgbFloatInterleaved});
    // Converter parameters are read from the output converter, never from the input one.
    EXPECT_EQ(chain.getParameters<PixelFormatConverterParameters>(), std::nullopt);
    chain.setParameters(Id::PixelTransformOut,
                        PixelFormatConverterParameters{PixelFormat::AycbcrUShortInterleaved});
    EXPECT_EQ(chain.getParameters<PixelFormatConverterParameters>()->targetPixelFormat,
              PixelFormat::AycbcrUShortInterleaved);

    // The constraint tree is supplied after configuration and is still found, so it is read from
    // the factory when getConstraints is called.
    raw.factories[Id::PixelTransformOut].constraints = ConstraintTrees::pixelFormatConverter();
    const auto constraints = chain.getConstraints<PixelFormatConverterConstraints>();
    EXPECT_EQ(constraints.targetPixelFormat.entries.size(), 3u);
    // For an empty slot the read throws and does not return empty constraints.
    EXPECT_EQ(
        errorMessage([&] { chain.getConstraints<LookTransformConstraints>(); }, ErrorCode::INVALID_STATE),
        "Transform LookTransform not present");
}

TEST(ImageSdkStaticTest, TriedParametersNeverStayInTheFactory) {
    RawChain raw;
    auto& chain = raw.chain;
    // Gives a direct view of what the factory holds, so the test can see leftovers without relying
    // on the chain's own getters.
    auto& look = raw.factories[Id::LookTransform];
    look.constraints = ConstraintTrees::lookTransform();
    chain.addTransform(Id::ZorvRawDecoder, false);
    chain.addTransform(Id::LookTransform, true);
    const auto outputBefore = chain.getOutputDescriptor();
    // Baseline taken after configuration. The trials below must not add to it.
    const int calls = look.metadataCalls;

    // None held before: none held after, and the reason for the misfit is the answer.
    LookTransformConstraints constraints;
    // The answer is a text: the reason when the parameters do not fit, and an empty string when
    // they do. The constraints are filled in even for a misfit.
    EXPECT_EQ(chain.calcParametersConstraints(conversionLook(rec709), constraints),
              "source colour space differs");
    EXPECT_FALSE(look.params);
    EXPECT_FALSE(constraints.sourceColorSpace.entries.empty());
    EXPECT_EQ(chain.calcParametersConstraints(conversionLook(gmx4), constraints), "");
    EXPECT_FALSE(look.params);

    // Now the factory holds a gmx4 look, so each later trial has something to put back. Trying
    // rec709 must leave gmx4 in place, the chain valid and its output unchanged.
    chain.setParameters(Id::LookTransform, conversionLook(gmx4));
    EXPECT_EQ(chain.calcParametersConstraints(conversionLook(rec709), constraints),
              "source colour space differs");
    EXPECT_EQ(chain.getParameters<LookDescriptor>(), conversionLook(gmx4));
    EXPECT_TRUE(chain.isValid());
    EXPECT_EQ(chain.getOutputDescriptor(), outputBefore);
    EXPECT_EQ(look.metadataCalls, calls + 1); // only setParameters configured again

    // Refused trial parameters and unreadable constraints give the kept parameters back too.
    look.parametersResult = ZorvImageSdk::Result(2, "bad lut");
    EXPECT_EQ(errorMessage([&] { chain.calcParametersConstraints(conversionLook(rec709), constraints); }),
              "Invalid parameters: bad lut");
    // Accepting parameters again lets the next trial get past that step and fail at reading the
    // constraints.
    look.parametersResult = {};
    EXPECT_EQ(chain.getParameters<LookDescriptor>(), conversionLook(gmx4));
    look.constraints = ConstraintTrees::rawDecoder(); // a tree of the wrong kind cannot be read as a look's
    catchError([&] { chain.calcParametersConstraints(conversionLook(rec709), constraints); });
    EXPECT_EQ(chain.getParameters<LookDescriptor>(), conversionLook(gmx4));

    // Parameters of another kind than the factory holds are refused before they reach it.
    look.params =
        StaticIMetaElementConverter::toIMetaElement(PixelFormatConverterParameters{PixelFormat::None});
    // The history grows with parameters handed to the factory, so an unchanged size proves that
    // the look was turned away before reaching it. Comparing only the held parameters could miss a
    // set followed by a restore.
    const auto tried = look.parameterHistory.size();
    EXPECT_EQ(errorMessage([&] { chain.calcParametersConstraints(conversionLook(gmx4), constraints); },
                           ErrorCode::INVALID_ARGUMENT),
              "Parameters type for transform LookTransform does not match provided parameters type.");
    EXPECT_EQ(look.parameterHistory.size(), tried);
}

TEST(ImageSdkStaticTest, LeavesTheOutputDefaultWhenTheLastSlotDescribesNoUncompressedPicture) {
    RawChain raw;
    raw.factories[Id::ZorvRawDecoder].output = {}; // hands its raw input on unchanged
    raw.chain.addTransform(Id::ZorvRawDecoder, true);
    // A raw picture as final output is no error: the chain is valid, and getOutputDescriptor
    // returns a default descriptor where it might have been expected to throw.
    EXPECT_TRUE(raw.chain.isValid());
    EXPECT_EQ(raw.chain.getOutputDescriptor(), UncompressedPictureTrackDescriptor{});
}

TEST(ImageSdkStaticTest, ReportsTheConfigurationToTheLog) {
    RawChain raw;
    {
        // Lives in its own block so that this capture ends before the chain is configured and the
        // second capture begins.
        Testing::LogCapture log;
        raw.chain.reportConfiguration();
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(
            log.lines[0],
            std::make_pair(LogLevel::Info, std::string("[QorLib] Processing chain is not yet configured!")));
    }
    raw.chain.addTransform(Id::ZorvRawDecoder, false);
    raw.chain.addTransform(Id::PixelTransformOut, true);
    // Gives the report something to print under its parameters heading; the pixel format set here
    // is looked for below.
    raw.chain.setParameters(Id::PixelTransformOut,
                            PixelFormatConverterParameters{PixelFormat::RgbUShortInterleaved});
    Testing::LogCapture log;
    raw.chain.reportConfiguration();
    std::vector<std::string> lines;
    for (const auto& [level, text] : log.lines) {
        EXPECT_EQ(level, LogLevel::Info);
        // Headings are shorter than 40 characters and survive whole, while long bodies are cut.
        // The bodies are therefore searched in log.lines, where the full text remains.
        lines.push_back(text.substr(0, 40));
    }
    // Three headings, each followed by one body, make six lines. The assertion stops the test here
    // if lines are missing, since the checks below index up to 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "[QorLib] Metadata:");
    EXPECT_NE(log.lines[1].second.find("zorvRawPictureTrackDescriptor"), std::string::npos);
    EXPECT_EQ(lines[2], "[QorLib] Parameters:");
    EXPECT_NE(log.lines[3].second.find("rgb/ushort/interleaved"), std::string::npos);
    EXPECT_EQ(lines[4], "[QorLib] Capability:");
    EXPECT_NE(log.lines[5].second.find("uncompressedPictureTrackDescriptor"), std::string::npos);
}
