// The image SDK stand-in's own decoders and pixel-format converter take the descriptions and
// parameter elements QorLib writes, and QorLib reads their constraints and output descriptions back.
#include <gtest/gtest.h>

#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/ParameterConstraints.h"
#include "Metadata/Sdk/PixelFormatConverterParameters.h"
#include "SdkSamples.h"

#include <ZorvImageSdk/Transform/PixelFormatConverter.h>
#include <ZorvImageSdk/Transform/ZorvCoreDecoder.h>
#include <ZorvImageSdk/Transform/ZorvRawDecoder.h>

#include <algorithm>

using namespace QorLib;
using namespace QorLib::Sdk;
using Converter = StaticIMetaElementConverter;
using ZorvImageSdk::SharedPtr;
using ZorvImageSdk::Transform::ITransformFactory;

namespace {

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
    d.sensorName = "S4";
    d.imageProcessingModel = "ImageProcessingGen3";
    d.colorSpace = SdkSamples::gmx4;
    d.flip = 1;
}

ZorvRawPictureTrackDescriptor rawClip() {
    ZorvRawPictureTrackDescriptor d;
    fillGeneric(d);
    d.imageProcessingModel = "ImageProcessingGen3";
    d.texture = TextureGen1{false, Processing::NoiseReductionMode::Off, 0.5f, 0.5f, 0.25f};
    d.colorFilterArrayLayout = "rggb";
    d.colorimetricDataSet = "s4_rev_a";
    d.pictureEssenceCoding = "zorvraw_uncompressed_12bit";
    d.minimumRequiredImageProcessingVersion = "2.10.0";
    d.bitPackingType = "packed";
    return d;
}

ZorvCorePictureTrackDescriptor coreClip() {
    ZorvCorePictureTrackDescriptor d;
    fillGeneric(d);
    d.imageProcessingModel = "ImageProcessingGen3";
    d.colorimetricDataSet = "s4_rev_a";
    d.minimumRequiredImageProcessingVersion = "3.0.0";
    d.baseImageStoredWidth = 4448;
    d.baseImageStoredHeight = 3096;
    d.baseImageSampledWidth = 4432;
    d.baseImageSampledHeight = 3088;
    return d;
}

template <class E> bool lists(const PossibleValues<E>& values, E wanted) {
    return std::find(values.entries.begin(), values.entries.end(), wanted) != values.entries.end();
}

template <class E> E defaultOf(const PossibleValues<E>& values) {
    return values.entries.at(values.defaultIdx.value());
}

} // namespace

TEST(StandInTransformsTest, RawDecoderConstraintsReadBackWithTheClipsDefaults) {
    const SharedPtr<ITransformFactory> factory = ZorvImageSdk::Transform::ZorvRawDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(Converter::toIMetaElement(rawClip())));
    const auto c = parametersConstraints<ZorvRawDecoderConstraints>(*factory);
    EXPECT_EQ(c.inputCrop.displayWidthOverride.defaultValue, 4096u);
    EXPECT_EQ(c.inputCrop.displayXOffsetOverride.defaultValue, 16u);
    EXPECT_EQ(c.outputScaling.targetWidth.defaultValue, 4096u);
    EXPECT_EQ(c.applyFlip.defaultValue, true);
    EXPECT_FALSE(c.colorTemperatureOverride.defaultValue);
    EXPECT_EQ(c.debayer.mode.entries.size(), 5u);
    EXPECT_FALSE(c.debayer.dbq5SwParams);
    ASSERT_TRUE(c.textureGen1Override);
    EXPECT_TRUE(lists(c.textureGen1Override->noiseReductionModeOverride, noiseReductionModeDnz2));
    EXPECT_EQ(defaultOf(c.textureGen1Override->noiseReductionModeOverride),
              Processing::NoiseReductionMode::Off);
    EXPECT_EQ(defaultOf(c.transferCurveOverride), Processing::TransferCurve::Kurv4);
    EXPECT_TRUE(lists(c.transferCurveOverride, Processing::TransferCurve::Linear));
    EXPECT_EQ(defaultOf(c.inputBinning), InputBinning::off);
    EXPECT_EQ(c.userPixelMask.pixelCoordinate.xPos.maxValue, 4447u);
}

TEST(StandInTransformsTest, RawDecoderTakesQorLibsParametersAndDescribesItsOutputForQorLib) {
    const SharedPtr<ITransformFactory> factory = ZorvImageSdk::Transform::ZorvRawDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(Converter::toIMetaElement(rawClip())));
    const ZorvRawDecoderParameters parameters = SdkSamples::fullRaw();
    ASSERT_TRUE(factory->setParameters(Converter::toIMetaElement(parameters)));
    ASSERT_TRUE(factory->status()) << factory->status().msg();
    EXPECT_EQ(Converter::toZorvRawDecoderParameters(*factory->parameters()).userPixelMask,
              parameters.userPixelMask);
    SharedPtr<ZorvImageSdk::Metadata::IMetaElement> capability;
    ASSERT_TRUE(factory->outputCapability(0, capability));
    const auto out = Converter::toUncompressedPictureTrackDescriptor(*capability);
    EXPECT_EQ(out.pixelFormat, PixelFormat::RgbFloatInterleaved);
    EXPECT_EQ(out.storedWidth, 1920u);
    EXPECT_EQ(out.displayHeight, 1080u);
    EXPECT_EQ(out.colorSpace.transferCurve, Processing::TransferCurve::Linear);
    EXPECT_EQ(out.colorSpace.primaries, Processing::Primaries::GMX4);
    EXPECT_EQ(out.imageProcessingModel, "ImageProcessingGen3");
    EXPECT_FALSE(out.flip);

    // The constraints fitted to these parameters offer the fine-tuning of the software debayer.
    EXPECT_TRUE(parametersConstraints<ZorvRawDecoderConstraints>(*factory).debayer.dbq5SwParams);
}

TEST(StandInTransformsTest, CoreDecoderTakesProxyModesAndReportsItsEntries) {
    const SharedPtr<ITransformFactory> factory = ZorvImageSdk::Transform::ZorvCoreDecoder::makeFactory();
    ASSERT_TRUE(factory->setMetadata(Converter::toIMetaElement(coreClip())));
    const auto c = parametersConstraints<ZorvCoreDecoderConstraints>(*factory);
    EXPECT_EQ(c.proxyMode.entries.size(), 4u);
    EXPECT_EQ(defaultOf(c.proxyMode), ZorvCoreProxyMode::none);
    ZorvCoreDecoderParameters parameters;
    parameters.proxyMode = ZorvCoreProxyMode::halfBase;
    ASSERT_TRUE(factory->setParameters(Converter::toIMetaElement(parameters)));
    SharedPtr<ZorvImageSdk::Metadata::IMetaElement> capability;
    ASSERT_TRUE(factory->outputCapability(0, capability)) << factory->status().msg();
    EXPECT_EQ(Converter::toUncompressedPictureTrackDescriptor(*capability).storedWidth, 2048u);
}

TEST(StandInTransformsTest, PixelFormatConverterOffersTheSinksFormatsAndConvertsTheDescription) {
    UncompressedPictureTrackDescriptor video;
    fillGeneric(video);
    video.pixelFormat = PixelFormat::AycbcrUShortInterleaved;
    const SharedPtr<ITransformFactory> factory = ZorvImageSdk::Transform::PixelFormatConverter::makeFactory();
    ASSERT_TRUE(factory->setMetadata(Converter::toIMetaElement(video)));
    const auto c = parametersConstraints<PixelFormatConverterConstraints>(*factory);
    for (PixelFormat wanted : {PixelFormat::RgbUShortInterleaved, PixelFormat::RgbFloatInterleaved,
                               PixelFormat::RgbaFloatInterleaved})
        EXPECT_TRUE(lists(c.targetPixelFormat, wanted)) << int(wanted);
    EXPECT_EQ(defaultOf(c.targetPixelFormat), PixelFormat::RgbFloatInterleaved);
    ASSERT_TRUE(factory->setParameters(
        Converter::toIMetaElement(PixelFormatConverterParameters{PixelFormat::RgbUShortInterleaved})));
    SharedPtr<ZorvImageSdk::Metadata::IMetaElement> capability;
    ASSERT_TRUE(factory->outputCapability(0, capability));
    EXPECT_EQ(Converter::toUncompressedPictureTrackDescriptor(*capability).pixelFormat,
              PixelFormat::RgbUShortInterleaved);
    EXPECT_EQ(Converter::toPixelFormatConverterParameters(*factory->parameters()).targetPixelFormat,
              PixelFormat::RgbUShortInterleaved);
}
