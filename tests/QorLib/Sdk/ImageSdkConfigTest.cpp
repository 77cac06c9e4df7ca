// Per-clip chain configuration: slots chosen by codec, the default look, decoder parameters with
// flip defaults and look adaptation, default parameters, look checks, the output converter and XML.
#include "Transform/ImageSdkConfig.h"
#include "../ErrorCapture.h"
#include "../LogCapture.h"
#include "ConstraintTrees.h"
#include "FakeChainFactory.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/XmlFromTo.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Sdk;
using FakeChain::Factories;
using FakeChain::picture;
using QorLib::Testing::catchError;
using QorLib::Testing::errorMessage;
using Id = TransformId;
using P = Processing::Primaries;
using W = Processing::WhitePoint;
using T = Processing::TransferCurve;

namespace {

const Processing::ColorSpace gmx4{P::GMX4, W::D65, T::Kurv4};
const Processing::ColorSpace gmx4Linear{P::GMX4, W::D65, T::Linear};
const Processing::ColorSpace rec709{P::Rec709, W::D65, T::BT1886};

// A raw clip with every item each picture description needs, flipped vertically, no look of its own.
StaticMetadata clip(Clip::VideoCodec codec) {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.clipInfo.videoCodec = codec;
    m.imageSize.storedSize = {2160, 4096};
    m.imageSize.sampledRect = {2160, 0, 0, 4096};
    m.imageSize.displayRect = {"", 2160, 0, 0, 4096};
    m.imageSize.baseImageSampledSize = Recording::SampledImageRectangle{2160, 0, 0, 4096};
    m.imageSize.baseImageStoredSize = Recording::ImageSizeRectangle{2160, 4096};
    m.color->sceneColorEncoding = {P::GMX4, W::D65, T::Kurv4};
    m.sensorState->imageReversal.vertical = 1;
    m.sensorState->imageReversal.horizontal = 0;
    m.sensorDevice->colorFilterArrayLayout = Sensor::ColorFilterArrayLayout::Rggb;
    m.whiteBalance->colorimetricDataSetIdentifier = Processing::ColorimetricDataSetIdentifier::S3Z;
    m.texture->textureGen1 = Processing::TextureGen1{{Processing::NoiseReductionMode::Off, 0.0}, {0.0, 0.0}};
    m.texture->textureGen2 = Processing::TextureGen2{{1, 1, 2}, "tex.bin"};
    m.processing->imageProcessingModel = Processing::ImageProcessingModel::ImageProcessingGen2;
    m.processing->minimumRequiredImageProcessingVersion = "2.12.1";
    m.processing->maxSampleValue = 4095;
    m.processing->imageProcessingModelParameterTables =
        std::vector<Processing::ImageProcessingModelParametersTable>{{{5, 6}, "", ""}};
    m.color->cdl = {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1, std::nullopt}; // the identity: no look
    return m;
}

LookDescriptor conversionLook(const Processing::ColorSpace& source,
                              const Processing::ColorSpace& target = rec709) {
    LookDescriptor look;
    look.sourceColorSpace = source;
    look.targetColorSpace = target;
    look.operatorList.push_back(ColorSpaceTransform(target));
    return look;
}

// Decoders deliver `decoded` as rgb/float, ProRes delivers aycbcr/ushort; the look transform only
// takes looks from its input's colour space.
struct Chain {
    Factories factories;
    ImageSdkConfig config{factories.maker()};
    Processing::ColorSpace decoded = gmx4;

    Chain() {
        for (const Id decoder : {Id::ZorvRawDecoder, Id::ZorvCoreDecoder}) {
            factories[decoder].output = [this](const auto&, const auto&) {
                return StaticIMetaElementConverter::toIMetaElement(
                    picture(PixelFormat::RgbFloatInterleaved, decoded));
            };
            factories[decoder].constraints = decoder == Id::ZorvRawDecoder ? ConstraintTrees::rawDecoder()
                                                                           : ConstraintTrees::coreDecoder();
        }
        factories[Id::ProResDecoder].output =
            FakeChain::outputs(picture(PixelFormat::AycbcrUShortInterleaved, {P::Rec709, W::D65, T::BT1886}));
        factories[Id::PixelTransformIn].output = [](const auto& input, const auto& parameters) {
            auto out = StaticIMetaElementConverter::toUncompressedPictureTrackDescriptor(*input);
            out.pixelFormat =
                StaticIMetaElementConverter::toPixelFormatConverterParameters(*parameters).targetPixelFormat;
            return StaticIMetaElementConverter::toIMetaElement(out);
        };
        factories[Id::PixelTransformOut].constraints = ConstraintTrees::pixelFormatConverter();
        factories[Id::LookTransform].constraints = ConstraintTrees::lookTransform();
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
    }
};

std::vector<std::string> slotNames(ImageSdkConfig& config) {
    std::vector<std::string> names;
    for (const auto& abstraction : config.createSdkAbstracts()) {
        names.push_back(static_cast<FakeChain::Abstraction*>(abstraction.get())->slot);
    }
    return names;
}

} // namespace

TEST(ImageSdkConfigTest, ChoosesTheSlotsForTheClipsCodec) {
    using C = Clip::VideoCodec;
    struct Case {
        int codec;
        std::vector<std::string> slots;
    };
    const Case cases[] = {
        {int(C::ZorvrawHde), {"HDE", "ZorvRawDecoder"}},
        {int(C::ZorvrawUncompressed), {"ZorvRawDecoder"}},
        {int(C::ZorvcoreCbeStandard), {"ZorvCoreDecoder"}},
        {int(C::ZorvcoreVbeStandard), {"ZorvCoreDecoder"}},
        {int(C::ProRes422), {"ProResDecoder", "PixelTransformIn"}},
        {int(C::ProRes4444XQ), {"ProResDecoder", "PixelTransformIn"}},
        {10, {"PixelTransformIn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        Chain chain;
        chain.config.configure(clip(static_cast<C>(c.codec)));
        EXPECT_TRUE(chain.config.isConfigured());
        EXPECT_EQ(slotNames(chain.config), c.slots);
        if (chain.factories.made[int(Id::PixelTransformIn)] > 0) {
            EXPECT_EQ(StaticIMetaElementConverter::toPixelFormatConverterParameters(
                          *chain.factories[Id::PixelTransformIn].params)
                          .targetPixelFormat,
                      PixelFormat::RgbFloatInterleaved);
        }
    }

    // A picture already in the working format needs nothing, which is no chain at all.
    Chain chain;
    StaticMetadata working = clip(static_cast<C>(10));
    working.application.pixelFormat = PixelFormat::RgbFloatInterleaved;
    EXPECT_EQ(errorMessage([&] { chain.config.configure(working); }, ErrorCode::INVALID_STATE),
              "Couldn't configure the SDK with the metadata provided.");
    EXPECT_FALSE(chain.config.isConfigured());
    EXPECT_EQ(errorMessage([&] { chain.config.getDefaultLookDescriptor(); }, ErrorCode::INVALID_STATE),
              "No input metadata set");

    // A new clip starts from an empty chain.
    chain.config.configure(clip(C::ZorvrawHde));
    chain.config.configure(clip(C::ZorvcoreCbeStandard));
    EXPECT_EQ(slotNames(chain.config), std::vector<std::string>{"ZorvCoreDecoder"});
    chain.config.clear();
    EXPECT_FALSE(chain.config.isConfigured());
    EXPECT_FALSE(chain.config.isValid());
}

TEST(ImageSdkConfigTest, FallsBackToAConversionFromTheCameraEncoding) {
    struct Case {
        T curve;
        std::optional<Processing::ColorSpace> source;
    };
    const Case cases[] = {{T::Kurv4, gmx4},
                          {T::Kurv3, Processing::ColorSpace{P::GMX3, W::D65, T::Kurv3}},
                          {T::Linear, std::nullopt}};
    for (const auto& c : cases) {
        Chain chain;
        StaticMetadata m = clip(Clip::VideoCodec::ZorvrawUncompressed);
        m.color->sceneColorEncoding.sceneColorEncodingTransferCurve = c.curve;
        Testing::LogCapture log;
        if (c.source) {
            chain.config.configure(m);
            EXPECT_EQ(chain.config.getDefaultLookDescriptor(), conversionLook(*c.source));
        } else {
            EXPECT_EQ(errorMessage([&] { chain.config.configure(m); }, ErrorCode::INVALID_FORMAT),
                      "Only Kurv3-, Kurv4- or ZORVRAW-content can be processed.");
            // The chain stays configured, with an empty default look.
            EXPECT_TRUE(chain.config.isConfigured());
            EXPECT_EQ(chain.config.getDefaultLookDescriptor(), LookDescriptor{});
        }
        EXPECT_TRUE(log.contains(LogLevel::Debug, "[QorLib] Error caught: Cannot extract look"));
        EXPECT_TRUE(log.contains(LogLevel::Info,
                                 "[QorLib] Cannot extract LookDescriptor from StaticMetadata. Falling "
                                 "back to plain colorspace conversion to 'Rec.709/D65/BT.1886' as "
                                 "embedded look."));
    }

    // A clip's own look is the default look.
    Chain chain;
    StaticMetadata m = clip(Clip::VideoCodec::ZorvrawUncompressed);
    m.color->cdl.cdlSlope = {1.5, 1.5, 1.5};
    chain.config.configure(m);
    const auto look = chain.config.getDefaultLookDescriptor();
    ASSERT_FALSE(look.operatorList.empty());
    EXPECT_EQ(std::get<Cdl>(look.operatorList.front()).slope[0], 1.5f);
}

TEST(ImageSdkConfigTest, FillsAbsentFlipsWithTheDecodersDefaults) {
    Chain chain;
    chain.config.configure(clip(Clip::VideoCodec::ZorvrawUncompressed)); // recorded flipped vertically
    auto& decoder = chain.factories[Id::ZorvRawDecoder];
    struct Case {
        std::optional<bool> flip, flop;
        bool expectedFlip, expectedFlop;
        std::size_t trials; // parameters the decoder saw only while its constraints were read
    };
    const Case cases[] = {
        {true, false, true, false, 0},
        {false, true, false, true, 0},
        {std::nullopt, true, true, true, 2},
        {false, std::nullopt, false, false, 2},
        {std::nullopt, std::nullopt, true, false, 2},
    };
    for (const auto& c : cases) {
        ZorvRawDecoderParameters parameters;
        parameters.applyFlip = c.flip;
        parameters.applyFlop = c.flop;
        const auto before = decoder.parameterHistory.size();
        chain.config.setDecoderParameters(parameters);
        EXPECT_EQ(decoder.parameterHistory.size() - before, c.trials + 1);
        const auto applied = StaticIMetaElementConverter::toZorvRawDecoderParameters(*decoder.params);
        EXPECT_EQ(applied.applyFlip, c.expectedFlip);
        EXPECT_EQ(applied.applyFlop, c.expectedFlop);
    }

    EXPECT_EQ(errorMessage([&] { chain.config.setDecoderParameters(DecoderParameters{}); },
                           ErrorCode::INVALID_STATE),
              "parameters are not ZORVCORE nor ZORVRAW");
    Chain prores;
    prores.config.configure(clip(Clip::VideoCodec::ProRes422HQ));
    EXPECT_EQ(errorMessage([&] { prores.config.setDecoderParameters(ZorvRawDecoderParameters{}); },
                           ErrorCode::INVALID_STATE),
              "setDecoderParameters: no ZorvRaw or ZorvCore Transform.");
    EXPECT_EQ(errorMessage([&] { prores.config.getDefaultDecoderParameters(); }, ErrorCode::INVALID_STATE),
              "Chain doesn't have any Render Parameters.");
}

TEST(ImageSdkConfigTest, AdaptsAPlainConversionLookToTheDecodersNewOutput) {
    ZorvRawDecoderParameters flips;
    flips.applyFlip = flips.applyFlop = false;
    struct Case {
        const char* what;
        LookDescriptor look;
        Processing::ColorSpace decoded;
        std::optional<LookDescriptor> expected; // empty: the look is dropped
        const char* logLine;
    };
    LookDescriptor withCdl = conversionLook(gmx4);
    withCdl.operatorList.insert(withCdl.operatorList.begin(), Cdl{});
    LookDescriptor toSamePrimaries = conversionLook(gmx4, {P::GMX4, W::D65, T::Linear});
    LookDescriptor movedPrimaries = conversionLook({P::AP0, W::D60, T::Linear}, {P::AP0, W::D65, T::Linear});
    const Case cases[] = {
        {"other primaries kept", conversionLook(gmx4), gmx4Linear, conversionLook(gmx4Linear),
         "[QorLib] Adapted LookDescriptor to match transfer curve"},
        {"primaries follow the source",
         toSamePrimaries,
         {P::AP0, W::D60, T::Linear},
         movedPrimaries,
         "[QorLib] Adapted LookDescriptor to match transfer curve"},
        {"not a plain conversion", withCdl, gmx4Linear, std::nullopt,
         "[QorLib] Removed non-applicable LookTransform"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain;
        chain.config.configure(clip(Clip::VideoCodec::ZorvrawUncompressed));
        chain.config.setLookDescriptor(c.look);
        ASSERT_TRUE(chain.config.isValid());
        chain.decoded = c.decoded;
        Testing::LogCapture log;
        chain.config.setDecoderParameters(flips);
        EXPECT_TRUE(chain.config.isValid());
        EXPECT_EQ(chain.config.getLookDescriptor(), c.expected);
        EXPECT_EQ(chain.config.hasLookDescriptor(), c.expected.has_value());
        EXPECT_TRUE(log.contains(LogLevel::Debug, c.logLine));
    }
}

TEST(ImageSdkConfigTest, DefaultParametersComeFromTheDecodersConstraints) {
    Chain raw;
    raw.config.configure(clip(Clip::VideoCodec::ZorvrawUncompressed));
    const auto rawDefaults = raw.config.getDefaultDecoderParameters();
    const auto* r = rawDefaults->toZorvRawDecoderParameters();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->inputCrop->displayWidthOverride, 4096u);
    EXPECT_EQ(r->inputCrop->displayHeightOverride, 0u); // no default: 0
    EXPECT_EQ(r->outputScaling, (OutputScaling{0, 0}));
    EXPECT_EQ(r->applyFlip, true); // from the clip's recorded flip
    EXPECT_EQ(r->applyFlop, false);
    EXPECT_EQ(r->colorTemperatureOverride, 5600u);
    EXPECT_EQ(r->tintOverride, 0.0f);
    EXPECT_EQ(r->exposureIndexOverride, std::nullopt);
    EXPECT_EQ(r->lensSqueezeOverride, std::nullopt);
    EXPECT_EQ(r->fitAspectMode, std::nullopt);
    EXPECT_EQ(r->debayer, (Debayer{DebayerMode::dbq5_hw, Dbq5SwParams{50, 0, 0}}));
    EXPECT_EQ(r->inputBinning, InputBinning::off);
    EXPECT_EQ(r->transferCurveOverride, std::nullopt); // its list has no default
    ASSERT_TRUE(r->textureGen1Override);
    EXPECT_EQ(r->textureGen1Override->noiseReductionModeOverride, Processing::NoiseReductionMode::Off);
    EXPECT_EQ(r->textureGen1Override->noiseReductionStrengthOverride, std::nullopt);
    EXPECT_EQ(r->userPixelMask, std::nullopt);

    Chain core;
    core.config.configure(clip(Clip::VideoCodec::ZorvcoreVbeStandard));
    const auto coreDefaults = core.config.getDefaultDecoderParameters();
    ASSERT_NE(coreDefaults->toZorvCoreDecoderParameters(), nullptr);
    EXPECT_EQ(coreDefaults->toZorvCoreDecoderParameters()->proxyMode, ZorvCoreProxyMode::none);
}

TEST(ImageSdkConfigTest, ChecksLooksAndParametersWithoutChangingTheChain) {
    Chain chain;
    chain.config.configure(clip(Clip::VideoCodec::ZorvrawUncompressed));
    LookTransformConstraints constraints;
    EXPECT_TRUE(chain.config.calcLookConstraints(conversionLook(gmx4), constraints));
    EXPECT_FALSE(chain.config.calcLookConstraints(conversionLook(rec709), constraints));
    EXPECT_FALSE(chain.config.hasLookDescriptor());
    EXPECT_FALSE(constraints.sourceColorSpace.entries.empty());

    chain.config.setLookDescriptor(conversionLook(gmx4));
    EXPECT_FALSE(chain.config.calcLookConstraints(conversionLook(rec709), constraints));
    EXPECT_EQ(chain.config.getLookDescriptor(), conversionLook(gmx4));
    chain.config.clearLookDescriptor();

    // A check that fails leaves no look slot behind either.
    chain.factories[Id::LookTransform].constraints = ConstraintTrees::rawDecoder();
    catchError([&] { chain.config.calcLookConstraints(conversionLook(gmx4), constraints); });
    EXPECT_FALSE(chain.config.hasLookDescriptor());
    EXPECT_TRUE(chain.config.isValid());

    // Decoder checks answer with a text, never an exception.
    ZorvRawDecoderConstraints rawConstraints;
    EXPECT_EQ(chain.config.calcZorvRawConstraints(ZorvRawDecoderParameters{}, rawConstraints), "");
    EXPECT_EQ(rawConstraints.colorTemperatureOverride.defaultValue, 5600u);
    ZorvCoreDecoderConstraints coreConstraints;
    EXPECT_NE(chain.config.calcZorvCoreConstraints(ZorvCoreDecoderParameters{}, coreConstraints)
                  .find("Transform ZorvCoreDecoder not present"),
              std::string::npos);
}

TEST(ImageSdkConfigTest, AddsAnOutputConverterOnlyForFormatsOtherThanTheFloatOnes) {
    Chain chain;
    chain.config.configure(clip(Clip::VideoCodec::ProRes4444));
    // The converter's own list, then what the chain delivers without it as the default.
    const auto constraints = chain.config.getOutputPixelFormatConstraints();
    EXPECT_EQ(
        constraints.targetPixelFormat.entries,
        (std::vector<PixelFormat>{PixelFormat::RgbFloatInterleaved, PixelFormat::AycbcrUShortInterleaved,
                                  PixelFormat::RgbaUShortInterleaved, PixelFormat::RgbFloatInterleaved}));
    EXPECT_EQ(constraints.targetPixelFormat.defaultIdx, 3u);
    EXPECT_EQ(slotNames(chain.config), (std::vector<std::string>{"ProResDecoder", "PixelTransformIn"}));

    chain.config.setOutputPixelFormatParameters({PixelFormat::RgbaUShortInterleaved});
    EXPECT_EQ(slotNames(chain.config),
              (std::vector<std::string>{"ProResDecoder", "PixelTransformIn", "PixelTransformOut"}));
    for (const PixelFormat working : {PixelFormat::MonochromeFloat, PixelFormat::RgbFloatInterleaved}) {
        chain.config.setOutputPixelFormatParameters({PixelFormat::RgbaUShortInterleaved});
        chain.config.setOutputPixelFormatParameters({working});
        EXPECT_EQ(slotNames(chain.config), (std::vector<std::string>{"ProResDecoder", "PixelTransformIn"}));
    }

    StaticMetadata described;
    chain.config.getOutputDescriptor(described);
    EXPECT_EQ(described.application.pixelFormat, PixelFormat::RgbFloatInterleaved);
}

TEST(ImageSdkConfigTest, ReadsXmlParametersOfEitherDecoder) {
    ZorvCoreDecoderParameters core;
    core.proxyMode = ZorvCoreProxyMode::halfBase;
    const auto fromCore = ImageSdkConfig::parametersFromXml(toXml(core));
    ASSERT_NE(fromCore->toZorvCoreDecoderParameters(), nullptr);
    EXPECT_EQ(fromCore->toZorvCoreDecoderParameters()->proxyMode, ZorvCoreProxyMode::halfBase);

    ZorvRawDecoderParameters raw;
    raw.inputBinning = InputBinning::bin2x2;
    const auto fromRaw = ImageSdkConfig::parametersFromXml(toXml(raw));
    ASSERT_NE(fromRaw->toZorvRawDecoderParameters(), nullptr);
    EXPECT_EQ(fromRaw->toZorvRawDecoderParameters()->inputBinning, InputBinning::bin2x2);

    EXPECT_THROW(ImageSdkConfig::parametersFromXml("<broken"), ErrorValue);
}
