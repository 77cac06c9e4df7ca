// Static metadata of camera QuickTime clips: item access and the conversions into the model.
#include "Input/QuicktimeMetadataConverter.h"
#include "ErrorCapture.h"
#include "QtAtomBytes.h"

#include <gtest/gtest.h>

using namespace QorLib;
using namespace QorLib::Input;
using Converter = QorLib::Input::QuicktimeMetadataConverter;

namespace {

// The payload is exactly the characters of the text, without a terminating zero.
QtDataAtomPayload text(std::string_view value) {
    return {QtDataType::Utf8, 0, std::vector<std::uint8_t>(value.begin(), value.end())};
}
QtDataAtomPayload int32(std::int32_t value) {
    return {QtDataType::SignedIntBE, 0, kbtest::qt::be32(static_cast<std::uint32_t>(value))};
}
// For values below 2^31 the bytes equal those of the signed helper and only the declared type
// differs. That lets a test check that a converter accepts both types.
QtDataAtomPayload uint32(std::uint32_t value) {
    return {QtDataType::UnsignedIntBE, 0, kbtest::qt::be32(value)};
}

// Compares the whole message as well as the code, because the messages carry the name of the key
// or the offending value.
void expectQuicktimeError(const std::function<void()>& call, const std::string& message) {
    const ErrorValue e = Testing::catchError(call);
    EXPECT_EQ(e.errorCode(), ErrorCode::QUICKTIME_ERROR);
    EXPECT_EQ(std::string(e.msg()), message);
}

// Reading an item removes it from the map, so the order of the calls matters: a second read finds
// nothing. The optional read then returns no value, while the required read throws and names the
// key.
TEST(QuicktimeMetadataConverterTest, ItemsAreConsumed) {
    QtMetadataMap map{{"a", text("x")}, {"b", int32(5)}};
    EXPECT_EQ(Converter::extractMetadataWithName(map, "a").asUtf8(), "x");
    EXPECT_FALSE(map.contains("a"));
    EXPECT_FALSE(Converter::extractOptionalMetadataWithName(map, "a").has_value());
    EXPECT_EQ(Converter::asInt32(Converter::extractOptionalMetadataWithName(map, "b")), 5);
    expectQuicktimeError([&] { Converter::extractMetadataWithName(map, "b"); },
                         "Quicktime reader: no metadata with name 'b' found.");
}

TEST(QuicktimeMetadataConverterTest, CameraDeviceNeedsAllThreeKeys) {
    // The complete set stays constant and each check works on its own copy, since a conversion
    // removes the items it reads.
    const QtMetadataMap full{{"com.zorv.camera.CameraModel", text("ZORV CORVEN 83")},
                             {"com.zorv.camera.CameraSerialNumber", text("4711")},
                             {"com.zorv.camera.SupVersion", text("7.2")}};
    QtMetadataMap map = full;
    const auto device = Converter::convertCameraDevice(map);
    EXPECT_EQ(device.cameraModel, "ZORV CORVEN 83");
    EXPECT_EQ(device.cameraSoftwarePackageName, "7.2");
    EXPECT_TRUE(map.empty());
    // Leaves out one key at a time. The error must name exactly that key, which proves that each
    // of the three is required by itself.
    for (const auto& [key, value] : full) {
        QtMetadataMap missing = full;
        missing.erase(key);
        expectQuicktimeError([&] { Converter::convertCameraDevice(missing); },
                             "Quicktime reader: no metadata with name '" + key + "' found.");
    }
    // A number is not turned into text: a version stored as the integer 7 is refused rather than
    // read as "7".
    QtMetadataMap wrongType = full;
    wrongType["com.zorv.camera.SupVersion"] = int32(7);
    expectQuicktimeError([&] { Converter::convertCameraDevice(wrongType); },
                         "DataAtomPayload error: could not convert to utf8");
}

TEST(QuicktimeMetadataConverterTest, SensorNameAndPhotoSites) {
    // The sensor follows from parts of the model name. "KW" wins over "83", as the last row shows:
    // "KW 83" gives S2Z, not S3Z. A name with neither falls back to plain SENVA III.
    const std::pair<const char*, const char*> names[] = {{"Z", "SENVA III"},
                                                         {"ZORV CORVEN Nuro KW", "SENVA III S2Z"},
                                                         {"ZORV CORVEN 83", "SENVA III S3Z"},
                                                         {"ZORV CORVEN", "SENVA III"},
                                                         {"KW 83", "SENVA III S2Z"}};
    for (const auto& [model, sensor] : names) {
        QtMetadataMap map;
        // The map is empty, so the photo sites are optional and the name alone is enough for a
        // sensor.
        EXPECT_EQ(Converter::convertSensorDevice(map, model).sensorName, sensor) << model;
    }
    QtMetadataMap map{{"com.zorv.camera.sensor.PhotoSites", text("4448x3096")}};
    const auto device = Converter::convertSensorDevice(map, "ZORV");
    EXPECT_EQ(device.sensorDimensions.width, 4448);
    EXPECT_EQ(device.sensorDimensions.height, 3096);
    // A single number without an "x" is accepted, and 4096 is then used for the height.
    map = {{"com.zorv.camera.sensor.PhotoSites", text("4096")}};
    EXPECT_EQ(Converter::convertSensorDevice(map, "ZORV").sensorDimensions.height, 4096);
    // One example for each way to be wrong: a missing second number, a capital X, words instead of
    // digits, and a minus sign. The message repeats the text as it was stored.
    for (const char* bad : {"44x", "4448X3096", "wide x tall", "-1x5"}) {
        map = {{"com.zorv.camera.sensor.PhotoSites", text(bad)}};
        expectQuicktimeError([&] { Converter::convertSensorDevice(map, "ZORV"); },
                             std::string("Quicktime reader: unexpected photo sites '") + bad + "'.");
    }
}

// Builds the five items of one frame line rectangle under the given key prefix. Left and top
// differ, so swapping them in the converter would show.
QtMetadataMap frameLineRect(const std::string& prefix, std::int32_t width) {
    return {{prefix + ".Name", text("Main")},
            {prefix + ".Width", int32(width)},
            {prefix + ".Height", int32(1080)},
            {prefix + ".Left", int32(10)},
            {prefix + ".Top", int32(20)}};
}

TEST(QuicktimeMetadataConverterTest, FrameLines) {
    // These spellings in the first file name mean that frame lines are switched off. They give the
    // same result as a map without the item: no value at all, not an empty list.
    for (const char* off : {"OFF", "None", "off"}) {
        QtMetadataMap map{{"com.zorv.camera.FramelineFileName1", text(off)}};
        EXPECT_FALSE(Converter::convertFrameLines(map).has_value()) << off;
    }
    QtMetadataMap empty;
    EXPECT_FALSE(Converter::convertFrameLines(empty).has_value());

    QtMetadataMap map = frameLineRect("com.zorv.camera.FramelineRect1A", 1920);
    // The two rectangles have different prefixes, so no key collides and merge moves all five
    // items across.
    map.merge(frameLineRect("com.zorv.camera.FramelineRect2A", 1280));
    map["com.zorv.camera.FramelineFileName1"] = text("Lines.xml");
    // This copy is taken before the second file name is added. It still holds all the items of the
    // second rectangle, yet yields one rectangle: the second file name decides, not the
    // rectangle's own items.
    QtMetadataMap one = map;
    map["com.zorv.camera.FramelineFileName2"] = text("Other.xml");
    const auto two = Converter::convertFrameLines(map);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->framelineFilename, "Lines.xml");
    ASSERT_EQ(two->framelineRect.size(), 2u);
    EXPECT_EQ(two->framelineRect[1].width, 1280);
    EXPECT_EQ(two->framelineRect[0].framelineRectName, "Main");
    EXPECT_EQ(two->framelineRect[0].top, 20);
    EXPECT_TRUE(map.contains("com.zorv.camera.FramelineFileName2")); // tested for presence only
    EXPECT_EQ(Converter::convertFrameLines(one)->framelineRect.size(), 1u);

    // Once a file name announces a rectangle, its items are required. A missing Top is an error
    // and does not default to zero.
    QtMetadataMap missingTop = frameLineRect("com.zorv.camera.FramelineRect1A", 1920);
    missingTop.erase("com.zorv.camera.FramelineRect1A.Top");
    missingTop["com.zorv.camera.FramelineFileName1"] = text("Lines.xml");
    expectQuicktimeError(
        [&] { Converter::convertFrameLines(missingTop); },
        "Quicktime reader: no metadata with name 'com.zorv.camera.FramelineRect1A.Top' found.");
}

TEST(QuicktimeMetadataConverterTest, SlateInfo) {
    // The clip name is required, as the last check shows, while take may be missing. The number at
    // the end of the user item's key is carried over, so ProductionInfoUser2 becomes UserInfo2.
    QtMetadataMap map{{"com.zorv.camera.CameraIndex", text("A")},
                      {"com.zorv.camera.CameraClipName", text("A001C002")},
                      {"com.zorv.camera.SceneName", text("12")},
                      {"com.zorv.camera.ProductionInfoUser2", text("note")}};
    const auto slate = Converter::convertSlateInfo(map);
    EXPECT_EQ(slate.clipName, "A001C002");
    EXPECT_EQ(slate.scene, "12");
    EXPECT_FALSE(slate.take.has_value());
    ASSERT_TRUE(slate.userInfo.has_value());
    EXPECT_EQ(*slate.userInfo, (std::vector<Clip::UserInfo>{{"com.zorv.metadata.UserInfo2", "note"}}));
    EXPECT_TRUE(map.empty());
    QtMetadataMap noName{{"com.zorv.camera.CameraIndex", text("A")}};
    expectQuicktimeError([&] { Converter::convertSlateInfo(noName); },
                         "Quicktime reader: no metadata with name 'com.zorv.camera.CameraClipName' found.");
}

TEST(QuicktimeMetadataConverterTest, LensLimitsAndUnits) {
    // The zoom has a minimum but no maximum and so gives no limits. The iris has both and gives a
    // pair.
    QtMetadataMap map{{"com.zorv.camera.MtxEncZoomMin", int32(3)},
                      {"com.zorv.camera.LnkEncIrisMin", int32(-5)},
                      {"com.zorv.camera.LnkEncIrisMax", int32(900)},
                      {"com.zorv.camera.LensType", text("Prime 50")}};
    const auto lens = Converter::convertLensDevice(map, Rational(2, 1));
    EXPECT_FALSE(lens.lensMotorRawEncoderLimitsFL.has_value());
    // The pair is written with the maximum first: 900 is the Max item and -5 the Min item.
    EXPECT_EQ(lens.lensScaleRawEncoderLimitsIris, (Optic::LensLimits{900, -5}));
    EXPECT_EQ(lens.lensModel, "Prime 50");
    // The squeeze factor comes from the argument and not from an item in the map.
    EXPECT_EQ(lens.lensSqueezeFactor, "2/1");
    EXPECT_TRUE(map.empty()); // the lone minimum is consumed too

    // Called directly, makeLimits insists on both keys and reports the missing maximum.
    // convertLensDevice above accepted a lone minimum without an error.
    QtMetadataMap limits{{"min", int32(1)}};
    expectQuicktimeError([&] { Converter::makeLimits("min", "max", limits); },
                         "Quicktime reader: no metadata with name 'max' found.");

    // Two spellings are recognised, not every mix of case: "IMPERIAL" counts as not imperial, just
    // as "metric" and a missing item do.
    const std::pair<const char*, bool> units[] = {
        {"imperial", true}, {"Imperial", true}, {"IMPERIAL", false}, {"metric", false}};
    for (const auto& [unit, imperial] : units) {
        QtMetadataMap m{{"com.zorv.camera.UnitPreference", text(unit)}};
        EXPECT_EQ(Converter::useImperialSystem(m), imperial) << unit;
    }
    QtMetadataMap none;
    EXPECT_FALSE(Converter::useImperialSystem(none));
}

TEST(QuicktimeMetadataConverterTest, SensorStateReversal) {
    struct Case {
        QtDataAtomPayload orientation;
        std::optional<std::int64_t> horizontal, vertical;
    };
    // Signed and unsigned 12 must give the same result. 1 means no reversal, while the unlisted 7
    // leaves both directions without a value. A text payload is not parsed as a number: "12" as
    // text gives 0 and 0, and no error.
    const Case cases[] = {{uint32(12), 1, 0},
                          {int32(12), 1, 0},
                          {int32(1), 0, 0},
                          {uint32(7), std::nullopt, std::nullopt},
                          {text("12"), 0, 0}};
    for (const Case& c : cases) {
        QtMetadataMap map{{"com.zorv.camera.ImageOrientation", c.orientation},
                          {"com.zorv.camera.ExposureIndexAsa", int32(800)}};
        const auto state = Converter::convertSensorState(map, 1, 0);
        EXPECT_EQ(state.imageReversal.horizontal, c.horizontal);
        EXPECT_EQ(state.imageReversal.vertical, c.vertical);
        // The exposure index has to be read in every case, whatever became of the orientation.
        EXPECT_EQ(state.exposureIndex, 800);
    }
}

TEST(QuicktimeMetadataConverterTest, GenericDescriptorAndGamma) {
    // One item supplies primaries, white point and curve. The name gamma24 is mapped to BT1886,
    // and rec2020 also selects the coding equations.
    QtMetadataMap map{{"com.zorv.camera.ColorGammaSxS", text("rec2020.d65.gamma24")}};
    const auto generic = Converter::convertMxfGeneric(map, Clip::VideoCodec::ProRes4444);
    const auto& picture = generic.nativePictureEssenceDescriptor;
    EXPECT_EQ(picture.type, "coded");
    EXPECT_EQ(picture.componentDepth, 10u);
    ASSERT_TRUE(picture.coded.has_value());
    // The codec decides the subsampling: 1 for the 4444 codec here, 2 for the 422 codec below.
    EXPECT_EQ(picture.coded->horizontalSubsampling, 1);
    EXPECT_EQ(picture.coded->codingEquations, Mxf::CodingEquations::ItuRBt2020NonConstantLuminance);
    // 940 is video white for 10 bits, 235 × 4, and so has to agree with the component depth of 10
    // above.
    EXPECT_EQ(picture.coded->mpeg->whiteRefLevel, 940u);
    EXPECT_EQ(picture.colorSpace,
              (Processing::ColorSpace{Processing::Primaries::Rec2020, Processing::WhitePoint::D65,
                                      Processing::TransferCurve::BT1886}));

    // Without the item the colour space is left empty instead of being guessed. A text that is
    // present but unknown is an error.
    QtMetadataMap none;
    const auto hq =
        Converter::convertMxfGeneric(none, Clip::VideoCodec::ProRes422HQ).nativePictureEssenceDescriptor;
    EXPECT_EQ(hq.coded->horizontalSubsampling, 2);
    EXPECT_FALSE(hq.colorSpace.has_value());
    QtMetadataMap bad{{"com.zorv.camera.ColorGammaSxS", text("Rec709")}};
    expectQuicktimeError([&] { Converter::convertMxfGeneric(bad, Clip::VideoCodec::ProRes422); },
                         "Quicktime reader: unexpected color space 'Rec709' in ColorGammaSxS");
}

TEST(QuicktimeMetadataConverterTest, TextureAndMedium) {
    // Any non-zero integer of either type tested switches the reduction on. The value does not
    // scale the strength: 3 and 1 both give 2.5. A text payload counts as off and raises no error.
    const std::pair<QtDataAtomPayload, bool> cases[] = {
        {int32(0), false}, {int32(3), true}, {uint32(1), true}, {text("on"), false}};
    for (const auto& [value, on] : cases) {
        QtMetadataMap map{{"com.zorv.camera.ImageDenoising", value}};
        const auto noise = Converter::convertTexture(map).textureGen1->textureGen1NoiseReduction;
        EXPECT_EQ(noise.noiseReductionMode,
                  on ? Processing::NoiseReductionMode::Dnz1 : Processing::NoiseReductionMode::Off);
        EXPECT_EQ(noise.noiseReductionStrength, on ? 2.5 : 0.0);
    }
    QtMetadataMap map{{"com.zorv.camera.SxsSerialNumber", text("SX1")}};
    const auto medium = Converter::convertRecordingMedium(map);
    EXPECT_EQ(medium.mediumSerialNumber, "SX1");
    EXPECT_EQ(medium.mediumType, "");
}

TEST(QuicktimeMetadataConverterTest, ImageSizeClipInfoAndRate) {
    QtStsdVideoAtomPayload video;
    video.width = 3840;
    video.height = 2160;
    video.compressorName = "Apple ProRes 422 HQ";
    // The rectangle has its height first and its width last. No pixel aspect ratio is set, so
    // pixels count as square and 3840/2160 reduces to 16/9.
    const auto size = Converter::convertImageSize(video, {2160, 0, 0, 3840}, std::nullopt);
    EXPECT_EQ(size.displayRect.aspectRatio, "16/9");
    EXPECT_EQ(size.frameLayout, Recording::FrameLayout::FullFrame);
    video.pixelAspectRatio = Rational(2, 1);
    video.progressive = false;
    // Each rectangle is centred in the one around it. Sampled left is (3840 - 3600) / 2 = 120 and
    // top (2160 - 2000) / 2 = 80. Display left is (3600 - 3200) / 2 = 200 and top (2000 - 1800) /
    // 2 = 100, so these are relative to the sampled rectangle, not to the stored one.
    const auto squeezed =
        Converter::convertImageSize(video, {2000, 0, 0, 3600}, Recording::ImageSizeRectangle{1800, 3200});
    EXPECT_EQ(squeezed.sampledRect.left, 120);
    EXPECT_EQ(squeezed.sampledRect.top, 80);
    EXPECT_EQ(squeezed.displayRect.left, 200);
    EXPECT_EQ(squeezed.displayRect.top, 100);
    // The pixel aspect ratio enters here: 3200 × 2 / 1800 reduces to 32/9.
    EXPECT_EQ(squeezed.displayRect.aspectRatio, "32/9");
    EXPECT_EQ(squeezed.frameLayout, Recording::FrameLayout::SeparateFields);
    // A height of zero leaves no aspect ratio to compute and has to be refused.
    EXPECT_THROW(Converter::convertImageSize(video, {0, 0, 0, 3840}, std::nullopt), ErrorValue);

    QtMetadataMap map{{"com.apple.finalcutstudio.media.uuid", uint32(123456)}};
    QtMvhdVideoAtomPayload movie;
    // QuickTime counts seconds from the start of 1904. 24107 days × 86400 seconds is 2082844800,
    // the distance to the start of 1970.
    movie.creationTime = 2082844800u;
    const auto info = Converter::convertClipInfo(video, movie, 250, 90000, map);
    EXPECT_EQ(info.videoCodec, Clip::VideoCodec::ProRes422HQ);
    // The identifier is stored as a number here and becomes its decimal text.
    EXPECT_EQ(info.clipUMID, "123456");
    EXPECT_EQ(info.clipDuration, 250);
    EXPECT_EQ(info.clipCreationTime, "1970-01-01T00:00:00.000Z");
    EXPECT_TRUE(map.empty());

    // The timebase is a reduced fraction: 25000/1000 becomes 25/1, while 24000/1001 has no common
    // factor and stays as it is.
    const std::tuple<std::uint32_t, std::uint32_t, const char*> rates[] = {{25000, 1000, "25/1"},
                                                                           {24000, 1001, "24000/1001"}};
    for (const auto& [scale, duration, timebase] : rates) {
        QtStsdTimecodeAtomPayload tc;
        tc.timeScale = scale;
        tc.frameDuration = duration;
        EXPECT_EQ(Converter::convertProjectRate(tc).timebase, timebase);
    }
    EXPECT_THROW(Converter::convertProjectRate({}), ErrorValue);
}

} // namespace
