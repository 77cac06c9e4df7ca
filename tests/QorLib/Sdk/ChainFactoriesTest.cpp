// The real factories behind the chain's slots: an HDE raw clip configures through the own HDE
// decoder and the SDK's raw decoder into the working format.
#include "Transform/ChainFactories.h"
#include "Transform/ImageSdkConfig.h"
#include "Transform/RenderOutput.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Sdk;

namespace {

StaticMetadata hdeClip() {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.clipInfo.videoCodec = Clip::VideoCodec::ZorvrawHde;
    m.clipInfo.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding::Coding12bitHde;
    m.imageSize.storedSize = {216, 384};
    m.imageSize.sampledRect = {216, 0, 0, 384};
    m.imageSize.displayRect = {"", 216, 0, 0, 384};
    m.color->sceneColorEncoding = {Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::Kurv4};
    m.color->cdl = {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1, std::nullopt};
    m.sensorDevice->colorFilterArrayLayout = Sensor::ColorFilterArrayLayout::Rggb;
    m.texture->textureGen1 = Processing::TextureGen1{{Processing::NoiseReductionMode::Off, 0.0}, {0.0, 0.0}};
    m.processing->imageProcessingModel = Processing::ImageProcessingModel::ImageProcessingGen2;
    m.processing->maxSampleValue = 4095;
    return m;
}

class TiffLikeSink : public Output::IClipSink {
public:
    void open(const StaticMetadata&) override {}
    bool isOpen() const override { return false; }
    void push(std::uint64_t, std::shared_ptr<const IMemBlock>, span<const span<const std::uint8_t>>,
              const DynamicMetadata&, const StaticMetadata&) override {}
    std::vector<PixelFormat> supportedPixelFormats() const override {
        return {PixelFormat::RgbUShortInterleaved, PixelFormat::RgbaFloatInterleaved};
    }
    Platform platform() const override { return Platform::Cpu; }
    bool supportsSoftLetterbox() const override { return false; }
    void close() override {}
};

} // namespace

TEST(ChainFactoriesTest, EverySlotGetsANewFactoryOfItsOwn) {
    for (std::uint8_t slot = 0; slot < transformSlotCount; ++slot) {
        const auto id = static_cast<TransformId>(slot);
        SCOPED_TRACE(transformName(id));
        const auto first = makeChainFactory(id);
        ASSERT_TRUE(first);
        EXPECT_FALSE(first == makeChainFactory(id));
    }
}

TEST(ChainFactoriesTest, ConfiguresAnHdeClipThroughTheRealDecoders) {
    ImageSdkConfig config;
    config.configure(hdeClip());
    ASSERT_TRUE(config.isValid()) << config.status().msg();
    StaticMetadata out;
    config.getOutputDescriptor(out);
    EXPECT_EQ(out.application.pixelFormat, PixelFormat::RgbFloatInterleaved);
    EXPECT_EQ(out.imageSize.storedSize.width, 384);
    EXPECT_EQ(config.createSdkAbstracts().size(), 2u);

    // Flip and flop come from the decoder's defaults; the chain stays valid.
    ZorvRawDecoderParameters parameters;
    config.setDecoderParameters(parameters);
    EXPECT_TRUE(config.isValid()) << config.status().msg();
    const auto defaults = config.getDefaultDecoderParameters();
    ASSERT_NE(defaults->toZorvRawDecoderParameters(), nullptr);
}

TEST(ChainFactoriesTest, AddsTheLookAndTheSinksFormatToARealChain) {
    ImageSdkConfig config;
    config.configure(hdeClip());
    const LookDescriptor look = config.getDefaultLookDescriptor();
    LookTransformConstraints constraints;
    EXPECT_TRUE(config.calcLookConstraints(look, constraints));
    EXPECT_FALSE(config.hasLookDescriptor());
    config.setLookDescriptor(look);
    ASSERT_TRUE(config.isValid()) << config.status().msg();

    setBestPixelFormat(config, TiffLikeSink());
    ASSERT_TRUE(config.isValid()) << config.status().msg();
    const StaticMetadata out = buildOutputMetadata(config, hdeClip(), 0);
    EXPECT_EQ(out.application.pixelFormat, PixelFormat::RgbUShortInterleaved);
    EXPECT_TRUE(out.color->lookApplied);
    EXPECT_EQ(config.createSdkAbstracts().size(), 4u); // HDE, raw, look, output converter
}

TEST(ChainFactoriesTest, ConvertsDecodedProResIntoTheWorkingFormat) {
    StaticMetadata clip = hdeClip();
    clip.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
    clip.clipInfo.zorvRawPictureEssenceCoding.reset();
    ImageSdkConfig config;
    config.configure(clip);
    ASSERT_TRUE(config.isValid()) << config.status().msg();
    StaticMetadata out;
    config.getOutputDescriptor(out);
    EXPECT_EQ(out.application.pixelFormat, PixelFormat::RgbFloatInterleaved);
    EXPECT_EQ(config.createSdkAbstracts().size(), 2u);
}
