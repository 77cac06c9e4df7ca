// Picture-track descriptors and frame capture sets: defaults and value semantics.
#include <gtest/gtest.h>

#include "Metadata/Sdk/FrameCaptureSet.h"
#include "Metadata/Sdk/Keys.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"

#include <type_traits>

using namespace QorLib;
using namespace QorLib::Sdk;

TEST(SdkRecordsTest, NewDescriptorsHoldTheirDefaults) {
    const ZorvRawPictureTrackDescriptor raw;
    ASSERT_EQ(raw.texture.index(), 0u);
    EXPECT_EQ(std::get<TextureGen1>(raw.texture), TextureGen1{});
    EXPECT_EQ(raw.pixelAspectRatio, (PixelAspectRatio{1, 1}));
    EXPECT_FALSE(raw.bitPackingType || raw.tbccForwardDataSets || raw.tbccForwardFilterMap ||
                 raw.imageProcessingModelParametersDataArray || raw.maxSampleValue || raw.exposureIndex ||
                 raw.flip || raw.flop);
    EXPECT_TRUE(raw.unitCalibrationData.empty() && raw.sensorName.empty());

    const UncompressedPictureTrackDescriptor uncompressed;
    EXPECT_FALSE(uncompressed.texture.has_value()); // no texture differs from a first-generation one
    EXPECT_FALSE(uncompressed.imageProcessingModel || uncompressed.colorimetricDataSet ||
                 uncompressed.videoRenderingVersion || uncompressed.sourceColorSpace);

    const UncompressedFrameCaptureSet uncompressedSet;
    EXPECT_FALSE(uncompressedSet.ndFilterIndex || uncompressedSet.colorTemperature || uncompressedSet.tint);
    const VideoFrameCaptureSet videoSet;
    EXPECT_FALSE(videoSet.ndFilterIndex || videoSet.colorTemperature || videoSet.tint);
}

TEST(SdkRecordsTest, GenericPartComesFirstAndOwnFieldsStaySeparate) {
    ZorvRawPictureTrackDescriptor raw;
    GenericPictureTrackDescriptor& generic = raw;
    generic.imageProcessingModel = "ImageProcessingGen1";
    raw.imageProcessingModel = "ImageProcessingGen2";
    EXPECT_EQ(static_cast<const GenericPictureTrackDescriptor&>(raw).imageProcessingModel,
              "ImageProcessingGen1");
    EXPECT_EQ(raw.imageProcessingModel, "ImageProcessingGen2");
    static_assert(std::is_base_of_v<GenericPictureTrackDescriptor, ZorvCorePictureTrackDescriptor>);
    static_assert(std::is_base_of_v<GenericPictureTrackDescriptor, UncompressedPictureTrackDescriptor>);
    static_assert(std::is_base_of_v<GenericPictureTrackDescriptor, VideoPictureTrackDescriptor>);
}

TEST(SdkRecordsTest, CopiesAreIndependent) {
    ZorvRawPictureTrackDescriptor raw;
    raw.tbccForwardDataSets = std::vector<Bytes>{{1, 2}, {3}};
    raw.texture = TextureGen2{true, {9, 9}};
    ZorvRawPictureTrackDescriptor copy = raw;
    EXPECT_EQ(copy, raw);
    (*copy.tbccForwardDataSets)[0][0] = 7;
    std::get<TextureGen2>(copy.texture).textureData.clear();
    EXPECT_EQ((*raw.tbccForwardDataSets)[0], (Bytes{1, 2}));
    EXPECT_EQ(std::get<TextureGen2>(raw.texture).textureData, (Bytes{9, 9}));
    EXPECT_EQ(raw.tbccForwardDataSets->size(), 2u);
}

TEST(SdkRecordsTest, RawAndCoreCaptureSetsHaveTheSameFields) {
    const ZorvRawFrameCaptureSet raw{800, 3, 5600, -1.5f};
    const ZorvCoreFrameCaptureSet core{raw.exposureIndex, raw.ndFilterIndex, raw.colorTemperature, raw.tint};
    EXPECT_EQ(core.exposureIndex, 800u);
    EXPECT_EQ(core.ndFilterIndex, 3u);
    EXPECT_EQ(core.colorTemperature, 5600u);
    EXPECT_EQ(core.tint, -1.5f);
}

TEST(SdkRecordsTest, OwnNamesBesideTheSdkNames) {
    EXPECT_STREQ(QorKeys::pixelAspectRatio(), "pixelAspectRatio");
    EXPECT_STREQ(QorElements::videoPictureTrackDescriptor(), "videoPictureTrackDescriptor");
    EXPECT_STREQ(QorElements::videoFrameCaptureSet(), "videoFrameCaptureSet");
    EXPECT_STREQ(QorProperties::videoCodec(), "videoCodec");
}
