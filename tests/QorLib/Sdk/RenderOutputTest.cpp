// The rendered clip's pixel format choice and its static metadata derived from the source's.
#include "Transform/RenderOutput.h"
#include "../ErrorCapture.h"
#include "ConstraintTrees.h"
#include "FakeChainFactory.h"
#include "Transform/ImageSdkConfig.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Sdk;
using QorLib::Testing::catchError;

namespace {

// Checks how a render picks its pixel format and how the metadata of the rendered clip is derived
// from that of the source. One path goes through ProResChain, a configured chain of fake
// transforms: setBestPixelFormat matches a sink's formats against the output converter, and
// buildOutputMetadata then reads the picture and the look from the chain. The other tests call
// bestPixelFormat and the lower buildOutputMetadata overload directly, with sourceClip as the
// source, renderedPicture as the chain's result, an optional look and a frame offset.
UncompressedPictureTrackDescriptor renderedPicture(PixelFormat format) {
    UncompressedPictureTrackDescriptor d;
    d.storedWidth = d.sampledWidth = d.displayWidth = 1920;
    d.storedHeight = d.sampledHeight = d.displayHeight = 1080;
    d.clipStartFrameNumber = 1000;
    d.GenericPictureTrackDescriptor::imageProcessingModel = "ImageProcessingGen2";
    d.pixelFormat = format;
    return d;
}

// Fills in values that the output must drop, replace or carry over, and makes them differ from
// neutral ones so that a forgotten step shows. The slope of 0.5, for instance, must survive
// without a look and vanish with one.
StaticMetadata sourceClip() {
    StaticMetadata m;
    // Has to come first: the colour and processing sets are optional and are dereferenced below.
    addEmptyCameraSets(m);
    m.clipInfo.clipStartFrameNumber = 1000;
    m.color->cdl.cdlSlope = {0.5, 0.5, 0.5};
    m.color->cdl.lut3DID = "lut-1";
    m.color->lut3D.emplace_back();
    m.color->lut3DDesign.emplace_back();
    m.color->lookInfo = {"camera.klk4", 80, true, "camera note"};
    m.processing->imageProcessingModelParameterTables.emplace(1);
    auto& native = m.mxfMetadata.emplace().nativePictureEssenceDescriptor;
    // These fields describe the layout of the source file. They are set so that the test can see
    // them being cleared for the rendered pictures.
    native.storedF2Offset = 1;
    native.displayF2Offset = 2;
    native.imageStartOffset = 3;
    native.imageEndOffset = 4;
    native.coded.emplace();
    native.type = "zorvraw";
    native.rawColorLabels.colorPrimaries = Mxf::RawColorLabels::Label{0x06, 0x0e, 0x2b, 0x34};
    native.rawColorLabels.codingEquations = Mxf::RawColorLabels::Label{0x06, 0x0e, 0x2b, 0x34};
    return m;
}

// A sink reduced to its list of accepted formats; opening, pushing and closing do nothing. The
// order of the list matters, since the first format that the chain can deliver wins.
class FormatSink : public Output::IClipSink {
public:
    // Inside the initialiser, formats names the parameter, so the argument is moved into the
    // member of the same name.
    explicit FormatSink(std::vector<PixelFormat> formats) : formats(std::move(formats)) {}
    void open(const StaticMetadata&) override {}
    bool isOpen() const override { return false; }
    void push(std::uint64_t, std::shared_ptr<const IMemBlock>, span<const span<const std::uint8_t>>,
              const DynamicMetadata&, const StaticMetadata&) override {}
    std::vector<PixelFormat> supportedPixelFormats() const override { return formats; }
    Platform platform() const override { return Platform::Cpu; }
    bool supportsSoftLetterbox() const override { return false; }
    void close() override {}

    std::vector<PixelFormat> formats;
};

// A ProRes chain whose converters deliver the format they are asked for.
struct ProResChain {
    // Must be declared before config, whose initialiser calls maker() on it; members are
    // initialised in the order of declaration.
    FakeChain::Factories factories;
    ImageSdkConfig config{factories.maker()};

    ProResChain() {
        auto decoded = FakeChain::picture(PixelFormat::AycbcrUShortInterleaved);
        decoded.clipStartFrameNumber = 1000;
        factories[TransformId::ProResDecoder].output = FakeChain::outputs(decoded);
        for (const TransformId converter : {TransformId::PixelTransformIn, TransformId::PixelTransformOut}) {
            // Returns the input description with just the pixel format exchanged for the requested
            // one. Size and start frame pass through, and without parameters the picture comes out
            // unchanged.
            factories[converter].output = [](const auto& input, const auto& parameters) {
                auto out = StaticIMetaElementConverter::toUncompressedPictureTrackDescriptor(*input);
                if (parameters) {
                    out.pixelFormat =
                        StaticIMetaElementConverter::toPixelFormatConverterParameters(*parameters)
                            .targetPixelFormat;
                }
                return StaticIMetaElementConverter::toIMetaElement(out);
            };
        }
        // The target formats in this tree are what setBestPixelFormat can choose from, so the
        // output converter needs it while the input converter goes without.
        factories[TransformId::PixelTransformOut].constraints = ConstraintTrees::pixelFormatConverter();
        StaticMetadata clip = sourceClip();
        clip.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
        clip.processing->imageProcessingModel = Processing::ImageProcessingModel::ImageProcessingGen2;
        // Runs last, when the outputs and constraints of the fakes are in place.
        config.configure(clip);
    }
};

} // namespace

TEST(RenderOutputTest, SetsTheChainsOutputFormatForTheSink) {
    using enum PixelFormat;
    ProResChain chain;
    // The converter offers rgb/float, aycbcr/ushort and rgba/ushort; the chain itself rgb/float.
    setBestPixelFormat(chain.config, FormatSink({RgbUShortInterleaved, RgbaUShortInterleaved}));
    StaticMetadata described;
    chain.config.getOutputDescriptor(described);
    // The sink prefers rgb/ushort, which the converter does not offer, so its second choice is
    // set.
    EXPECT_EQ(described.application.pixelFormat, RgbaUShortInterleaved);

    // A second call replaces the earlier choice; the chain is not bound to its first format.
    setBestPixelFormat(chain.config, FormatSink({RgbFloatInterleaved, RgbaUShortInterleaved}));
    chain.config.getOutputDescriptor(described);
    EXPECT_EQ(described.application.pixelFormat, RgbFloatInterleaved);

    // With no format in common the call throws instead of leaving the sink with pictures that it
    // cannot take.
    EXPECT_EQ(
        catchError([&] { setBestPixelFormat(chain.config, FormatSink({RgbUShortInterleaved})); }).errorCode(),
        ErrorCode::INVALID_FORMAT);

    // The rendered clip's metadata follows the chain's output and look.
    LookDescriptor look;
    look.operatorList.push_back(Lut3d{});
    chain.factories[TransformId::LookTransform].output = {};
    chain.config.setLookDescriptor(look);
    const auto out = buildOutputMetadata(chain.config, sourceClip(), 24);
    // Still the last format that was set successfully, after the refused sink above.
    EXPECT_EQ(out.application.pixelFormat, RgbFloatInterleaved);
    // The start moves by the offset of the first rendered frame: 1000 + 24 = 1024.
    EXPECT_EQ(out.clipInfo.clipStartFrameNumber, 1024);
    EXPECT_TRUE(out.color->lookApplied);
}

TEST(RenderOutputTest, ChoosesTheSinksFirstFormatTheConverterOffers) {
    using enum PixelFormat;
    const std::vector<PixelFormat> offered{RgbaFloatInterleaved, RgbUShortInterleaved, RgbFloatInterleaved};
    // The order of the sink decides, not that of the offer: rgba/float is offered first, but the
    // sink names rgb/ushort first.
    EXPECT_EQ(bestPixelFormat({RgbUShortInterleaved, RgbaFloatInterleaved}, offered), RgbUShortInterleaved);
    EXPECT_EQ(bestPixelFormat({AycbcrUShortInterleaved, RgbFloatInterleaved}, offered), RgbFloatInterleaved);
    // An empty sink list is treated like one without a match; it does not mean that any format
    // will do.
    for (const std::vector<PixelFormat>& sink :
         {std::vector<PixelFormat>{AycbcrUShortInterleaved}, std::vector<PixelFormat>{}}) {
        const auto error = catchError([&] { bestPixelFormat(sink, offered); });
        EXPECT_EQ(error.errorCode(), ErrorCode::INVALID_FORMAT);
        EXPECT_STREQ(error.msg(), "Couldn't find pixelFormat fitting both SDK output and TargetSink Input");
    }
}

TEST(RenderOutputTest, DescribesTheRenderedPictureAndMovesTheStart) {
    const StaticMetadata in = sourceClip();
    // The empty optional stands for a render without a look, and 120 is added to the source's
    // start frame of 1000.
    const auto at120 =
        buildOutputMetadata(in, renderedPicture(PixelFormat::RgbFloatInterleaved), std::nullopt, 120);
    EXPECT_EQ(at120.clipInfo.clipStartFrameNumber, 1120);
    EXPECT_EQ(buildOutputMetadata(in, renderedPicture(PixelFormat::RgbFloatInterleaved), std::nullopt, 0)
                  .clipInfo.clipStartFrameNumber,
              1000);
    EXPECT_EQ(at120.application.pixelFormat, PixelFormat::RgbFloatInterleaved);
    EXPECT_EQ(at120.imageSize.storedSize.width, 1920);
    EXPECT_TRUE(at120.whiteBalance->whiteBalanceApplied);
    // The source carried these tables; they must not be passed on with the rendered picture.
    EXPECT_FALSE(at120.processing->imageProcessingModelParameterTables);
    // Without a look the colour record stays as the source had it.
    EXPECT_EQ(at120.color->cdl, in.color->cdl);
    EXPECT_EQ(at120.color->lookInfo, in.color->lookInfo);
    EXPECT_EQ(at120.color->lut3D.size(), 1u);

    ASSERT_TRUE(at120.mxfMetadata);
    const auto& native = at120.mxfMetadata->nativePictureEssenceDescriptor;
    // The source file's own colour labels do not describe the rendered pictures.
    EXPECT_FALSE(native.storedF2Offset || native.displayF2Offset || native.imageStartOffset ||
                 native.imageEndOffset || native.coded);
    EXPECT_EQ(native.rawColorLabels, Mxf::RawColorLabels{});
    EXPECT_EQ(native.type, "coded");
    // The depth follows the rendered format, not the source: a float picture reports 254 rather
    // than 32, and a ushort picture reports 16.
    EXPECT_EQ(native.componentDepth, 254u);
    EXPECT_EQ(buildOutputMetadata(in, renderedPicture(PixelFormat::RgbUShortInterleaved), std::nullopt, 0)
                  .mxfMetadata->nativePictureEssenceDescriptor.componentDepth,
              16u);
}

TEST(RenderOutputTest, KeepsWhiteBalanceStateOfMonochromeOutput) {
    struct Case {
        PixelFormat format;
        bool sourceApplied;
        bool expected;
    };
    // Monochrome output keeps the flag of the source, whether false or true, while RGB output sets
    // it even when the source had it false.
    const Case cases[] = {
        {PixelFormat::MonochromeUShort, false, false},
        {PixelFormat::MonochromeFloat, false, false},
        {PixelFormat::MonochromeFloat, true, true},
        {PixelFormat::RgbUShortInterleaved, false, true},
    };
    for (const auto& c : cases) {
        StaticMetadata in = sourceClip();
        in.whiteBalance->whiteBalanceApplied = c.sourceApplied;
        EXPECT_EQ(buildOutputMetadata(in, renderedPicture(c.format), std::nullopt, 0)
                      .whiteBalance->whiteBalanceApplied,
                  c.expected)
            << static_cast<int>(c.format);
    }
}

TEST(RenderOutputTest, MarksTheLookAppliedWithItsCdlAndNames) {
    const StaticMetadata in = sourceClip();
    const auto picture = renderedPicture(PixelFormat::RgbFloatInterleaved);

    LookDescriptor cdlLook;
    // The values are slope, offset, power and saturation, in this order. Each is exact in binary,
    // so widening from float to double leaves it equal to the literals below; 0.1f, for example,
    // would not match 0.1.
    cdlLook.operatorList.push_back(
        Cdl{{1.5f, 1.25f, 1.0f}, {0.25f, 0.0f, -0.25f}, {0.5f, 1.0f, 2.0f}, 0.75f});
    cdlLook.description = "show look";
    const auto withCdl = buildOutputMetadata(in, picture, cdlLook, 0);
    EXPECT_TRUE(withCdl.color->lookApplied);
    EXPECT_EQ(withCdl.color->cdl.cdlSlope, (Processing::Rgb{1.5, 1.25, 1.0}));
    EXPECT_EQ(withCdl.color->cdl.cdlOffset, (Processing::Rgb{0.25, 0.0, -0.25}));
    EXPECT_EQ(withCdl.color->cdl.cdlPower, (Processing::Rgb{0.5, 1.0, 2.0}));
    EXPECT_EQ(withCdl.color->cdl.cdlSaturation, 0.75);
    // The source had one LUT and one design record. They belong to the camera look, so applying a
    // different look removes them.
    EXPECT_TRUE(withCdl.color->lut3D.empty());
    EXPECT_TRUE(withCdl.color->lut3DDesign.empty());
    // The record is replaced as a whole, not merged: the file name camera.klk4 and the value 80
    // are gone, and the look's description takes the place of the camera note.
    EXPECT_EQ(withCdl.color->lookInfo,
              (Processing::LookInfo{std::nullopt, std::nullopt, false, "show look"}));

    LookDescriptor lutLook;
    lutLook.operatorList.push_back(Lut3d{});
    lutLook.operatorList.push_back(Cdl{});
    lutLook.lookFilename = "show.klk4";
    const auto withLut = buildOutputMetadata(in, picture, lutLook, 0);
    EXPECT_TRUE(withLut.color->lookApplied);
    // With a LUT in the operator list the record ends as the identity, slope and power 1, offset 0
    // and saturation 1, instead of keeping the source's slope of 0.5.
    EXPECT_EQ(withLut.color->cdl.cdlSlope, (Processing::Rgb{1, 1, 1}));
    EXPECT_EQ(withLut.color->cdl.cdlOffset, (Processing::Rgb{0, 0, 0}));
    EXPECT_EQ(withLut.color->cdl.cdlPower, (Processing::Rgb{1, 1, 1}));
    EXPECT_EQ(withLut.color->cdl.cdlSaturation, 1.0);
    EXPECT_EQ(withLut.color->lookInfo,
              (Processing::LookInfo{"show.klk4", std::nullopt, false, std::nullopt}));

    // A look without operators changes nothing.
    EXPECT_EQ(buildOutputMetadata(in, picture, LookDescriptor{}, 0).color, in.color);
}

TEST(RenderOutputTest, WritesTheDisplayAspectUnreducedWithTheSqueeze) {
    struct Case {
        std::optional<std::string> squeeze;
        std::string expected;
    };
    // The squeeze multiplies the width by its numerator and the height by its denominator. For 4/3
    // this gives 1920 * 4 = 7680 and 1080 * 3 = 3240. Nothing is reduced, so 1920/1080 does not
    // become 16/9, and an absent squeeze counts as 1.
    const Case cases[] = {{std::nullopt, "1920/1080"}, {"2/1", "3840/1080"}, {"4/3", "7680/3240"}};
    for (const auto& c : cases) {
        StaticMetadata in = sourceClip();
        if (c.squeeze) {
            in.descriptiveMetadataSets.lensDevice.emplace().lensSqueezeFactor = c.squeeze;
        }
        EXPECT_EQ(buildOutputMetadata(in, renderedPicture(PixelFormat::RgbFloatInterleaved), std::nullopt, 0)
                      .imageSize.displayRect.aspectRatio,
                  c.expected);
    }
    StaticMetadata bad = sourceClip();
    // Text that is not a ratio is an error of its own kind, INVALID_ARGUMENT; it is not ignored as
    // an absent squeeze would be.
    bad.descriptiveMetadataSets.lensDevice.emplace().lensSqueezeFactor = "wide";
    EXPECT_EQ(catchError([&] {
                  buildOutputMetadata(bad, renderedPicture(PixelFormat::RgbFloatInterleaved), std::nullopt,
                                      0);
              }).errorCode(),
              ErrorCode::INVALID_ARGUMENT);
    auto flat = renderedPicture(PixelFormat::RgbFloatInterleaved);
    // A zero height would become the denominator of the aspect ratio, so it is refused, here with
    // INVALID_VALUE.
    flat.displayHeight = 0;
    EXPECT_EQ(catchError([&] { buildOutputMetadata(sourceClip(), flat, std::nullopt, 0); }).errorCode(),
              ErrorCode::INVALID_VALUE);
}
