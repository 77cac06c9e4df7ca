// The camera metadata model to picture-track descriptors and frame capture sets, and back.
#include <gtest/gtest.h>

#include "Metadata/CameraMetadata.h"
#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/DynamicSdkConverter.h"
#include "Metadata/Sdk/PictureTrackModel.h"
#include "Metadata/Sdk/StaticSdkConverter.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"

#include <functional>
#include <string>
#include <vector>

using namespace QorLib;
using namespace QorLib::Sdk;

namespace {

const std::string kCoreError = "Error converting static metadata to ZorvCorePictureTrackDescriptor: ";

// A clip as a raw camera records it: first-generation texture, tbcc, parameter tables, squeeze.
StaticMetadata rawClip() {
    StaticMetadata m;
    addEmptyCameraSets(m);
    m.imageSize.storedSize = {3096, 4448};
    m.imageSize.sampledRect = {3088, 8, 4, 4432};
    m.imageSize.displayRect = {"", 2160, 16, 12, 4096};
    m.clipInfo.clipStartFrameNumber = 1234;
    m.clipInfo.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding::Coding13bit;
    m.color->sceneColorEncoding = {Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                   Processing::TransferCurve::Kurv4};
    m.color->tbcc = Processing::Tbcc{{{1, 2}, {3}}, {4, 255}, {}, {}};
    m.sensorState->exposureIndex = 1600;
    m.sensorState->imageReversal.vertical = 1;
    m.sensorState->imageReversal.horizontal = 0;
    m.whiteBalance->unitCalibrationData = {9, 8, 7};
    m.whiteBalance->colorimetricDataSetIdentifier = Processing::ColorimetricDataSetIdentifier::S3Z;
    m.sensorDevice->sensorName = "SENVA III";
    m.sensorDevice->colorFilterArrayLayout = Sensor::ColorFilterArrayLayout::Rggb;
    m.texture->temporalProcessingApplied = true;
    m.texture->textureGen1 =
        Processing::TextureGen1{{Processing::NoiseReductionMode::Dnz1, 0.5}, {0.25, 0.75}};
    m.processing->imageProcessingModel = Processing::ImageProcessingModel::ImageProcessingGen2;
    m.processing->minimumRequiredImageProcessingVersion = "2.12.1";
    m.processing->maxSampleValue = 4095;
    m.processing->imageProcessingModelParameterTables =
        std::vector<Processing::ImageProcessingModelParametersTable>{{{5, 6}, "", ""}};
    m.descriptiveMetadataSets.lensDevice.emplace().lensSqueezeFactor = "4/3";
    return m;
}

// A compressed-codec clip with every item its descriptor needs.
StaticMetadata coreClip() {
    StaticMetadata m = rawClip();
    m.texture->textureGen1.reset();
    m.texture->textureGen2 = Processing::TextureGen2{{1, 1, 2}, "tex.bin"};
    m.imageSize.baseImageSampledSize = Recording::SampledImageRectangle{1080, 2, 4, 1920};
    m.imageSize.baseImageStoredSize = Recording::ImageSizeRectangle{1088, 1920};
    return m;
}

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& e) {
        return e.msg();
    }
    return "<no error>";
}

} // namespace

TEST(SdkConverterTest, RawClipSurvivesDescriptorAndElementTree) {
    const StaticMetadata clip = rawClip();
    ZorvRawPictureTrackDescriptor raw;
    StaticSdkConverter::toZorvRawPictureTrackDescriptor(clip, raw);
    EXPECT_EQ(raw.storedWidth, 4448u);
    EXPECT_EQ(raw.sampledXOffset, 8u);
    EXPECT_EQ(raw.displayHeight, 2160u);
    EXPECT_EQ(raw.flip, std::optional<std::uint8_t>(1));
    EXPECT_EQ(raw.imageProcessingModel, "ImageProcessingGen2");
    EXPECT_EQ(static_cast<const GenericPictureTrackDescriptor&>(raw).imageProcessingModel,
              "ImageProcessingGen2");
    ASSERT_EQ(raw.texture.index(), 0u);
    EXPECT_EQ(std::get<TextureGen1>(raw.texture),
              (TextureGen1{true, Processing::NoiseReductionMode::Dnz1, 0.5f, 0.75f, 0.25f}));
    EXPECT_EQ(raw.pictureEssenceCoding, toString(Clip::ZorvrawPictureEssenceCoding::Coding13bit));
    EXPECT_EQ(raw.bitPackingType, std::optional<std::string>(toString(BitPackingType::packed)));
    EXPECT_EQ(raw.pixelAspectRatio, (PixelAspectRatio{4, 3}));
    EXPECT_EQ(raw.minimumRequiredImageProcessingVersion, "2.12.1");
    EXPECT_EQ(raw.maxSampleValue, std::optional<std::uint32_t>(4095));
    EXPECT_EQ(raw.tbccForwardFilterMap, (std::optional<std::vector<std::uint16_t>>{{4, 255}}));
    EXPECT_EQ(raw.imageProcessingModelParametersDataArray, (std::optional<std::vector<Bytes>>{{{5, 6}}}));

    // Through the SDK's element tree and back into a new model: the clip's own values return.
    const auto element = StaticIMetaElementConverter::toIMetaElement(raw);
    StaticMetadata back;
    StaticSdkConverter::toStaticMetadata(
        StaticIMetaElementConverter::toZorvRawPictureTrackDescriptor(*element), back);
    EXPECT_EQ(back.imageSize.storedSize, clip.imageSize.storedSize);
    EXPECT_EQ(back.imageSize.sampledRect, clip.imageSize.sampledRect);
    EXPECT_EQ(back.imageSize.displayRect, clip.imageSize.displayRect);
    EXPECT_EQ(back.sensorState->exposureIndex, clip.sensorState->exposureIndex);
    EXPECT_EQ(back.sensorState->imageReversal, clip.sensorState->imageReversal);
    EXPECT_EQ(back.whiteBalance, clip.whiteBalance);
    EXPECT_EQ(back.sensorDevice->colorFilterArrayLayout, clip.sensorDevice->colorFilterArrayLayout);
    EXPECT_EQ(back.clipInfo.zorvRawPictureEssenceCoding, clip.clipInfo.zorvRawPictureEssenceCoding);
    EXPECT_EQ(back.color->sceneColorEncoding, clip.color->sceneColorEncoding);
    EXPECT_EQ(back.color->tbcc, clip.color->tbcc);
    EXPECT_EQ(back.processing, clip.processing);
    EXPECT_EQ(back.texture->textureGen1, clip.texture->textureGen1);
    EXPECT_FALSE(back.texture->textureApplied);
    EXPECT_EQ(back.descriptiveMetadataSets.lensDevice->lensSqueezeFactor, std::optional<std::string>("4/3"));
}

TEST(SdkConverterTest, TextureGenerationDecidesTextureAndProcessingModel) {
    StaticMetadata both = rawClip();
    both.texture->textureGen2 = Processing::TextureGen2{{3}, {}};
    StaticMetadata gen2Only = coreClip();
    StaticMetadata none = rawClip();
    none.texture->textureGen1.reset();

    ZorvRawPictureTrackDescriptor fromBoth;
    StaticSdkConverter::toZorvRawPictureTrackDescriptor(both, fromBoth);
    EXPECT_EQ(fromBoth.texture.index(), 0u);
    EXPECT_EQ(fromBoth.imageProcessingModel, "ImageProcessingGen2");

    ZorvRawPictureTrackDescriptor fromGen2;
    StaticSdkConverter::toZorvRawPictureTrackDescriptor(gen2Only, fromGen2);
    ASSERT_EQ(fromGen2.texture.index(), 1u);
    EXPECT_EQ(std::get<TextureGen2>(fromGen2.texture), (TextureGen2{true, {1, 1, 2}}));
    EXPECT_EQ(fromGen2.imageProcessingModel, "ImageProcessingGen3");

    // Without any generation the raw record keeps what it held, the uncompressed one holds none.
    ZorvRawPictureTrackDescriptor kept;
    kept.imageProcessingModel = "ImageProcessingGen1";
    kept.texture = TextureGen2{false, {42}};
    StaticSdkConverter::toZorvRawPictureTrackDescriptor(none, kept);
    EXPECT_EQ(kept.imageProcessingModel, "ImageProcessingGen1");
    EXPECT_EQ(std::get<TextureGen2>(kept.texture).textureData, Bytes{42});
    UncompressedPictureTrackDescriptor uncompressed;
    uncompressed.texture = TextureGen1{};
    uncompressed.imageProcessingModel = "ImageProcessingGen2";
    StaticSdkConverter::toUncompressedPictureTrackDescriptor(none, uncompressed);
    EXPECT_FALSE(uncompressed.texture || uncompressed.imageProcessingModel);
}

TEST(SdkConverterTest, RawDefaultsWhereTheModelIsSilent) {
    StaticMetadata m = rawClip();
    m.clipInfo.zorvRawPictureEssenceCoding.reset();
    m.processing->minimumRequiredImageProcessingVersion.reset();
    m.descriptiveMetadataSets.lensDevice.reset();
    m.color->tbcc.reset();
    ZorvRawPictureTrackDescriptor raw;
    StaticSdkConverter::toZorvRawPictureTrackDescriptor(m, raw);
    EXPECT_EQ(raw.pictureEssenceCoding, toString(Clip::ZorvrawPictureEssenceCoding::Coding12bit));
    EXPECT_EQ(raw.minimumRequiredImageProcessingVersion, "2.10.0");
    EXPECT_EQ(raw.pixelAspectRatio, (PixelAspectRatio{1, 1}));
    EXPECT_FALSE(raw.tbccForwardDataSets || raw.tbccForwardFilterMap);

    // Back into a model without lens device: one is made, holding the ratio 1/1.
    StaticMetadata back;
    StaticSdkConverter::toStaticMetadata(raw, back);
    ASSERT_TRUE(back.descriptiveMetadataSets.lensDevice);
    EXPECT_EQ(back.descriptiveMetadataSets.lensDevice->lensSqueezeFactor, std::optional<std::string>("1/1"));

    m.descriptiveMetadataSets.lensDevice.emplace().lensSqueezeFactor = "wide";
    EXPECT_NE(failureOf([&] { StaticSdkConverter::toZorvRawPictureTrackDescriptor(m, raw); }), "<no error>");
    raw.pixelAspectRatio = {2, std::int64_t{1} << 32}; // low 32 bits of the denominator are zero
    EXPECT_EQ(failureOf([&] { StaticSdkConverter::toStaticMetadata(raw, back); }), "denominator zero");
}

TEST(SdkConverterTest, CoreDescriptorNamesTheFirstMissingItem) {
    ZorvCorePictureTrackDescriptor full;
    StaticSdkConverter::toZorvCorePictureTrackDescriptor(coreClip(), full);
    EXPECT_EQ(full.imageProcessingModel, "ImageProcessingGen3");
    EXPECT_EQ(full.textureGen2, (TextureGen2{true, {1, 1, 2}}));
    EXPECT_EQ(full.baseImageSampledXOffset, 2u);
    EXPECT_EQ(full.baseImageSampledWidth, 1920u);
    EXPECT_EQ(full.baseImageStoredHeight, 1088u);
    EXPECT_EQ(full.imageProcessingModelParametersDataArray, (std::vector<Bytes>{{5, 6}}));

    const struct {
        const char* item;
        std::function<void(StaticMetadata&)> drop;
    } cases[] = {
        {"Image Processing Model", [](StaticMetadata& m) { m.texture->textureGen2.reset(); }},
        {"Minimum Required Image Processing Version",
         [](StaticMetadata& m) { m.processing->minimumRequiredImageProcessingVersion.reset(); }},
        // Three items missing: the first of them in step order is named.
        {"Max Sample Value",
         [](StaticMetadata& m) {
             m.processing->maxSampleValue.reset();
             m.imageSize.baseImageSampledSize.reset();
             m.imageSize.baseImageStoredSize.reset();
         }},
        {"Image Processing Model Parameter Tables",
         [](StaticMetadata& m) { m.processing->imageProcessingModelParameterTables.reset(); }},
        {"Base Image Sampled Size", [](StaticMetadata& m) { m.imageSize.baseImageSampledSize.reset(); }},
        {"Base Image Stored Size", [](StaticMetadata& m) { m.imageSize.baseImageStoredSize.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        StaticMetadata m = coreClip();
        c.drop(m);
        ZorvCorePictureTrackDescriptor d;
        EXPECT_EQ(failureOf([&] { StaticSdkConverter::toZorvCorePictureTrackDescriptor(m, d); }),
                  kCoreError + c.item + " is mandatory");
    }
    StaticMetadata emptyTables = coreClip();
    emptyTables.processing->imageProcessingModelParameterTables.emplace();
    ZorvCorePictureTrackDescriptor d;
    EXPECT_NO_THROW(StaticSdkConverter::toZorvCorePictureTrackDescriptor(emptyTables, d));
}

TEST(SdkConverterTest, CoreDescriptorBackIntoTheModel) {
    ZorvCorePictureTrackDescriptor core;
    StaticSdkConverter::toZorvCorePictureTrackDescriptor(coreClip(), core);
    core.imageProcessingModelParametersDataArray.clear();
    StaticMetadata back;
    StaticSdkConverter::toStaticMetadata(core, back);
    EXPECT_EQ(back.imageSize.baseImageSampledSize, coreClip().imageSize.baseImageSampledSize);
    EXPECT_EQ(back.imageSize.baseImageStoredSize, coreClip().imageSize.baseImageStoredSize);
    EXPECT_EQ(back.processing->imageProcessingModel, Processing::ImageProcessingModel::ImageProcessingGen3);
    ASSERT_TRUE(back.processing->imageProcessingModelParameterTables); // present even when empty
    EXPECT_TRUE(back.processing->imageProcessingModelParameterTables->empty());
    EXPECT_FALSE(back.texture->textureGen2); // no texture conversion for this kind

    // A model that already has a tbcc and tables keeps them.
    StaticMetadata holding = rawClip();
    const auto tbcc = holding.color->tbcc;
    const auto tables = holding.processing->imageProcessingModelParameterTables;
    ZorvRawPictureTrackDescriptor raw;
    StaticSdkConverter::toZorvRawPictureTrackDescriptor(rawClip(), raw);
    raw.tbccForwardDataSets = std::vector<Bytes>{{0}};
    raw.tbccForwardFilterMap = std::vector<std::uint16_t>{0x1234};
    raw.imageProcessingModelParametersDataArray = std::vector<Bytes>{};
    StaticSdkConverter::toStaticMetadata(raw, holding);
    EXPECT_EQ(holding.color->tbcc, tbcc);
    EXPECT_EQ(holding.processing->imageProcessingModelParameterTables, tables);
    StaticMetadata fresh;
    StaticSdkConverter::toStaticMetadata(raw, fresh);
    EXPECT_EQ(fresh.color->tbcc->tbccForwardFilterMap, Bytes{0x34}); // low byte of each entry
}

TEST(SdkConverterTest, UncompressedDescriptorAndSceneEncodingRules) {
    StaticMetadata m = rawClip();
    m.application.pixelFormat.reset();
    m.color->videoRenderingVersion = "4.1";
    UncompressedPictureTrackDescriptor d;
    StaticSdkConverter::toUncompressedPictureTrackDescriptor(m, d);
    EXPECT_EQ(d.pixelFormat, PixelFormat::AycbcrUShortInterleaved);
    EXPECT_EQ(d.colorimetricDataSet,
              std::optional<std::string>(toString(m.whiteBalance->colorimetricDataSetIdentifier)));
    EXPECT_EQ(d.videoRenderingVersion, std::optional<std::string>("4.1"));
    EXPECT_FALSE(d.sourceColorSpace);

    // The render output: Rec.709 pictures rendered from a Kurv4 scene encoding.
    d.colorSpace = {Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                    Processing::TransferCurve::BT1886};
    StaticMetadata out = rawClip();
    out.clipInfo.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding::Coding12bit;
    StaticSdkConverter::toStaticMetadata(d, out);
    ASSERT_TRUE(out.mxfMetadata);
    EXPECT_EQ(out.mxfMetadata->nativePictureEssenceDescriptor.componentDepth, 12u);
    EXPECT_EQ(out.mxfMetadata->nativePictureEssenceDescriptor.colorSpace, d.colorSpace);
    EXPECT_EQ(out.color->sceneColorEncoding, rawClip().color->sceneColorEncoding); // BT.1886 leaves it
    EXPECT_TRUE(out.texture->textureApplied);
    EXPECT_FALSE(out.clipInfo.zorvRawPictureEssenceCoding);
    EXPECT_EQ(out.application.pixelFormat, PixelFormat::AycbcrUShortInterleaved);

    // The raw descriptor's way back copies the colour space whatever its curve.
    ZorvRawPictureTrackDescriptor raw;
    StaticSdkConverter::toZorvRawPictureTrackDescriptor(rawClip(), raw);
    raw.colorSpace = d.colorSpace;
    StaticMetadata rawBack;
    StaticSdkConverter::toStaticMetadata(raw, rawBack);
    EXPECT_EQ(rawBack.color->sceneColorEncoding.sceneColorEncodingTransferCurve,
              Processing::TransferCurve::BT1886);

    // An unknown generation text fails, even beside a valid own text.
    d.GenericPictureTrackDescriptor::imageProcessingModel = "ImageProcessingGen9";
    d.imageProcessingModel = "ImageProcessingGen3";
    EXPECT_NE(failureOf([&] { StaticSdkConverter::toStaticMetadata(d, out); }), "<no error>");
    // An empty one, as a picture without texture gives (another writer's ProRes), keeps the model's
    // generation, and so does an empty own text; a valid own text still sets it.
    d.GenericPictureTrackDescriptor::imageProcessingModel.clear();
    for (const auto& [own, expected] : std::vector<std::pair<std::string, Processing::ImageProcessingModel>>{
             {"", Processing::ImageProcessingModel::ImageProcessingGen2},
             {"ImageProcessingGen3", Processing::ImageProcessingModel::ImageProcessingGen3}}) {
        SCOPED_TRACE(own);
        d.imageProcessingModel = own;
        StaticMetadata kept = rawClip();
        EXPECT_EQ(failureOf([&] { StaticSdkConverter::toStaticMetadata(d, kept); }), "<no error>");
        EXPECT_EQ(kept.processing->imageProcessingModel, expected);
    }
}

TEST(SdkConverterTest, VideoDescriptorTakesTheClipsCodec) {
    StaticMetadata m = rawClip();
    m.clipInfo.videoCodec = Clip::VideoCodec::ProRes422HQ;
    VideoPictureTrackDescriptor d;
    StaticSdkConverter::toVideoPictureTrackDescriptor(m, d);
    EXPECT_EQ(d.videoCodec, Clip::VideoCodec::ProRes422HQ);
    EXPECT_EQ(d.displayWidth, 4096u);
}

TEST(SdkConverterTest, CaptureSetsFromFramesAndBack) {
    DynamicMetadata frame;
    addEmptyCaptureSets(frame);
    frame.sensorState->exposureIndex = (std::int64_t{1} << 32) + 800; // keeps the low 32 bits
    frame.filter->ndFilterIndex = 3;
    frame.whiteBalance->colorTemperature = 5600;
    frame.whiteBalance->whiteBalanceTint = 0.25;
    frame.pitch = 8192;
    frame.checksumDynamic = Recording::ChecksumDynamic{1, 2};

    EXPECT_EQ(DynamicSdkConverter::toZorvRawFrameCaptureSet(frame),
              (ZorvRawFrameCaptureSet{800, 3, 5600, 0.25f}));
    EXPECT_EQ(DynamicSdkConverter::toZorvCoreFrameCaptureSet(frame),
              (ZorvCoreFrameCaptureSet{800, 3, 5600, 0.25f}));
    EXPECT_EQ(DynamicSdkConverter::toVideoFrameCaptureSet(frame),
              (VideoFrameCaptureSet{800, 3, 5600, 0.25f}));
    const UncompressedFrameCaptureSet set = DynamicSdkConverter::toUncompressedFrameCaptureSet(frame);
    EXPECT_EQ(set, (UncompressedFrameCaptureSet{800, 3, 5600, 0.25f, 8192}));

    DynamicMetadata back = frame;
    DynamicSdkConverter::toDynamicMetadata(set, back);
    EXPECT_EQ(back.whiteBalance->whiteBalanceTint, 0.25);
    EXPECT_EQ(back.sensorState->exposureIndex, 800);
    EXPECT_FALSE(back.checksumDynamic);

    // Only exposure index and pitch are certain; absent optionals leave the frame's values.
    DynamicMetadata bare = frame;
    DynamicSdkConverter::toDynamicMetadata(UncompressedFrameCaptureSet{100, {}, {}, {}, 64}, bare);
    EXPECT_EQ(bare.filter->ndFilterIndex, 3);
    EXPECT_EQ(bare.whiteBalance->colorTemperature, 5600);
    EXPECT_EQ(bare.pitch, 64);
    EXPECT_FALSE(bare.checksumDynamic);
}
