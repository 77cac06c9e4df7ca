// JSON forms of the camera metadata records: every record round-trips, presence rules, reading
// rules and the particular encodings (checksums, blobs, filter maps, mask text).
#include "Metadata/CameraMetadata.h"
#include "Result.h"
#include "Utils/Base64.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

using namespace QorLib;
using nlohmann::json;

namespace {

// Checks the JSON forms of the metadata records by building values, writing them with
// nlohmann::json and reading them back. The helpers here build byte vectors, colours and MXF
// descriptors, send a value through text and back, and list the member names of an object. A round
// trip alone would miss an error that writer and reader share, so the tests also compare written
// text and members. JSON made by hand or altered after writing covers missing, null, oversized and
// wrongly typed members.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (const int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Through the text, so numbers come back with the kinds the parser gives them.
template <typename T> T roundTrip(const T& value) {
    // A positive signed integer is held as signed in json(value) but parsed back as unsigned, so
    // reading straight from the object would leave that path untested.
    const std::string text = json(value).dump();
    return json::parse(text).get<T>();
}

// The default json object keeps its members sorted by name, so expected lists must be
// alphabetical, whatever order a writer adds them in.
std::vector<std::string> keys(const json& j) {
    std::vector<std::string> out;
    for (const auto& [key, _] : j.items())
        out.push_back(key);
    return out;
}

Processing::Rgb rgb(double r, double g, double b) {
    return Processing::Rgb{r, g, b};
}

Processing::ColorSpace colorSpace() {
    return {Processing::Primaries::Rec2020, Processing::WhitePoint::D65, Processing::TransferCurve::PQ};
}

// Used for the picture descriptor and the sound descriptor alike.
Mxf::GenericFileDescriptor fileDescriptor() {
    return {"CDCI Descriptor", 2, "MXF-GC Frame-wrapped ProRes Picture", "25/1"};
}

// Fills the nested optional parts too, with values near the ends of their ranges, so that a
// narrowing or sign error in either direction breaks the round trip.
Mxf::GenericMetadata fullMxf() {
    Mxf::GenericMetadata m;
    auto& d = m.nativePictureEssenceDescriptor;
    d.file = fileDescriptor();
    d.storedF2Offset = -1;
    d.displayF2Offset = 0;
    // The largest 32-bit unsigned value; passing through a signed 32-bit integer would turn it
    // into -1.
    d.imageStartOffset = 4294967295u;
    d.imageEndOffset = 16;
    Mxf::PictureEssenceDescriptorCoded coded;
    coded.signalStandard = 1;
    coded.horizontalSubsampling = 2;
    coded.verticalSubsampling = 1;
    coded.alphaSampleDepth = 0;
    coded.codingEquations = Mxf::CodingEquations::ItuRBt2020NonConstantLuminance;
    Mxf::PictureEssenceDescriptorMpeg mpeg;
    mpeg.activeFormatDescriptor = 9;
    mpeg.reversedByteOrder = false;
    mpeg.paddingBits = 65535;
    // Above 2147483647, so it does not fit a signed 32-bit integer.
    mpeg.bitRate = 4000000000u;
    mpeg.closedGopFlag = true;
    mpeg.maximumGop = 12;
    mpeg.profileAndLevel = 0x44;
    // Assigned in only when complete, since later changes to the local value would not reach the
    // descriptor; the same holds for coded below.
    coded.mpeg = mpeg;
    d.coded = coded;
    d.colorSpace = colorSpace();
    d.videoLineMap = {21, 584};
    d.componentDepth = 10;
    d.type = "coded";
    m.nativeLutThreeDList = {{"060e2b34.04010101.04010101.02020000", "LUT A"}};
    m.nativePictureEssenceProcessingSubdescriptor =
        Mxf::NativePictureEssenceProcessingSubdescriptor{"Sub UL"};
    Mxf::NativeIdentification id{
        "a.b.c.d",   "Zorv", "Camera", std::string("1.2.3.4.5"), "v9", "e.f.g.h", "2026-01-02T03:04:05.000Z",
        std::nullopt};
    m.nativeIdentificationList = {id};
    m.nativeSoundEssenceDescriptorList = {
        {fileDescriptor(), 1, -20, 65535, 192000, 2, "00 01 02"},
    };
    m.nativeTimecodeDescriptor.roundedTimecodeBase = 25;
    return m;
}

} // namespace

TEST(MetadataJsonTest, SensorRecords) {
    Sensor::Device device{Sensor::ColorFilterArrayLayout::Rggb, {18.66, 33.12}, "SENVA IV 16:9", 8.25};
    EXPECT_EQ(roundTrip(device), device);
    EXPECT_EQ(keys(json(device)), (std::vector<std::string>{"colorFilterArrayLayout", "sensorDimensions",
                                                            "sensorName", "sensorPixelPitch"}));
    // An integer dimension reads as the real number.
    const auto dims = json::parse(R"({"height": 3, "width": 4.5})").get<Sensor::SensorDimensions>();
    EXPECT_EQ(dims.height, 3.0);

    Sensor::SensorStateStatic state;
    // Four different numbers, so a writer or reader that swaps two sides of the rectangle is
    // caught.
    state.acquisitionRect = {2160, 8, 4, 4096};
    state.burstDenoise = true;
    // The full text fixes three things: members are sorted, the unset exposureIndex and
    // userPixelMasking are left out instead of written as null, and an empty imageReversal still
    // appears as an object.
    EXPECT_EQ(
        json(state).dump(),
        R"({"acquisitionRect":{"height":2160,"left":8,"top":4,"width":4096},"burstDenoise":true,"imageReversal":{}})");
    EXPECT_EQ(roundTrip(state), state);
    state.exposureIndex = 800;
    state.imageReversal = {1, 0};
    // These four bytes are base64 characters already. Encoding them again would give eight
    // characters instead of the four expected below.
    state.userPixelMasking = Sensor::UserPixelMasking{true, bytes({'Q', 'U', 'J', 'D'})};
    const json written = state;
    EXPECT_EQ(written["exposureIndex"], 800);
    // The mask data is the stored base64 text itself: copied, not encoded again.
    EXPECT_EQ(written["userPixelMasking"]["userPixelMaskData"], "QUJD");
    EXPECT_EQ(roundTrip(state), state);

    Sensor::SensorStateDynamic dynamic{1, std::nullopt, 800, "1/50", "25/1"};
    EXPECT_EQ(roundTrip(dynamic), dynamic);
    dynamic.exposureCompensation = -0.5;
    EXPECT_EQ(roundTrip(dynamic), dynamic);
    const auto withNull = json::parse(
        R"({"averagedFrames":1,"exposureCompensation":null,"exposureIndex":800,"exposureTime":"1/50","sensorSampleRate":"25/1"})");
    // A null member reads as absent, the same as one that is missing.
    EXPECT_FALSE(withNull.get<Sensor::SensorStateDynamic>().exposureCompensation.has_value());
    // Each bad object differs from a readable one in a single member, so the exception can only
    // come from that member. A number is not turned into text here.
    auto numberTime = withNull;
    numberTime["exposureTime"] = 0.02;
    EXPECT_THROW((void)numberTime.get<Sensor::SensorStateDynamic>(), json::type_error);
    auto missing = withNull;
    // A required member that is missing gives out_of_range, while the wrong kind of value gives
    // type_error.
    missing.erase("averagedFrames");
    EXPECT_THROW((void)missing.get<Sensor::SensorStateDynamic>(), json::out_of_range);
}

TEST(MetadataJsonTest, ClipAndRecordingRecords) {
    Clip::ClipInfo info;
    info.clipCreationTime = "2026-12-16T10:00:00Z";
    info.clipDuration = 250;
    info.clipStartFrameNumber = 86400;
    info.clipUMID = "060a2b34.01010105.01010f20.13000000.00000000.00000000.00000000.00000000";
    info.videoCodec = Clip::VideoCodec::ProRes422Proxy;
    // Just the five members set above; the unset picture coding and codec version are not written.
    EXPECT_EQ(json(info).size(), 5u);
    EXPECT_EQ(roundTrip(info), info);
    info.zorvRawPictureEssenceCoding = Clip::ZorvrawPictureEssenceCoding::Coding12bitHde;
    info.videoCodecVersion = "1.0";
    // Enum values travel as descriptive text, which differs from the C++ enumerator names, so
    // renaming an enumerator must leave this text alone.
    EXPECT_EQ(json(info)["zorvRawPictureEssenceCoding"], "ZORVRAW Picture Coding 12bit HDE");
    EXPECT_EQ(json(info)["videoCodec"], "Apple ProRes 422 Proxy");
    EXPECT_EQ(roundTrip(info), info);

    Recording::ImageSize size;
    size.displayRect = {"16/9", 2160, 0, 0, 3840};
    size.sampledRect = {2160, 0, 0, 3840};
    size.storedSize = {2176, 3840};
    EXPECT_EQ(roundTrip(size), size);
    // Presence depends on the optional being set, not on the value: a size of 0 by 0 is still
    // written and must read back as present.
    size.baseImageStoredSize = Recording::ImageSizeRectangle{0, 0};
    size.baseImageSampledSize = Recording::SampledImageRectangle{1080, 0, 0, 1920};
    size.frameLayout = Recording::FrameLayout::SegmentedFrame;
    EXPECT_EQ(json(size)["baseImageStoredSize"], json::parse(R"({"height":0,"width":0})"));
    EXPECT_EQ(roundTrip(size), size);

    const Recording::ProjectRate rate{true, "30000/1001"};
    EXPECT_EQ(roundTrip(rate), rate);

    Recording::ChecksumStatic checksumStatic;
    // With nothing set the record is an empty object, not null.
    EXPECT_EQ(json(checksumStatic), json::object());
    checksumStatic.checksumType = Recording::ImageChecksumType::Crc32c;
    EXPECT_EQ(roundTrip(checksumStatic), checksumStatic);

    // An optional list that is set but empty is written as [] and must come back set, distinct
    // from an absent one.
    Recording::Audio audio{24, 2, "PCM", std::vector<std::string>{}, 48000};
    EXPECT_EQ(json(audio)["audioFileName"], json::array());
    EXPECT_EQ(roundTrip(audio), audio);
    audio.audioFileName = std::vector<std::string>{"A001.wav", "A002.wav"};
    EXPECT_EQ(roundTrip(audio), audio);

    const Recording::PtpTimestamp ptp{999999999, 1765879200};
    EXPECT_EQ(roundTrip(ptp), ptp);

    Recording::Medium medium;
    medium.mediumType = "Codex Compact Drive";
    EXPECT_EQ(roundTrip(medium), medium);
    medium.mediumCapacity = 2000000;
    medium.mediumFirmwareVersion = "1.2.3";
    medium.mediumSerialNumber = "SN1";
    EXPECT_EQ(roundTrip(medium), medium);

    const Camera::CameraDevice camera{"ZORV 35", "12345", "SUP", "9.0.1", std::nullopt};
    EXPECT_EQ(roundTrip(camera), camera);
}

TEST(MetadataJsonTest, ChecksumValuesAreLittleEndianBase64) {
    Recording::ChecksumDynamic checksum;
    EXPECT_EQ(json(checksum), json::object());
    // The lowest byte goes first, so the encoded bytes are 01 02 03 04, which is "AQIDBA==" in
    // base64. The fixed text catches a byte order error that a round trip would hide.
    checksum.checksumValue = 0x04030201;
    EXPECT_EQ(json(checksum)["checksumValue"], "AQIDBA==");
    checksum.secondaryChecksumValue = 0x12345678;
    EXPECT_EQ(json(checksum)["secondaryChecksumValue"], encodeBase64(bytes({0x78, 0x56, 0x34, 0x12})));
    EXPECT_EQ(roundTrip(checksum), checksum);
    EXPECT_EQ(json::parse(R"({"checksumValue":"AQIDBA=="})").get<Recording::ChecksumDynamic>().checksumValue,
              0x04030201u);

    // Fewer than four decoded bytes hold no checksum: refused instead of reading past them.
    try {
        (void)json::parse(R"({"checksumValue":"AQI="})").get<Recording::ChecksumDynamic>();
        // FAIL records the failure and returns from the test, so the handler below sees nothing
        // but exceptions from the read.
        FAIL();
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_FORMAT);
    }
    // Five characters do not make whole groups of four, so decoding itself fails, and with the
    // library's error instead of a json exception.
    EXPECT_THROW((void)json::parse(R"({"checksumValue":"AQIDB"})").get<Recording::ChecksumDynamic>(),
                 ErrorValue);
}

TEST(MetadataJsonTest, ProcessingRecords) {
    Processing::Processing processing;
    // The model is written even when nothing was set; the other members appear only once they hold
    // a value.
    EXPECT_EQ(keys(json(processing)), std::vector<std::string>{"imageProcessingModel"});
    processing.imageProcessingModel = Processing::ImageProcessingModel::ImageProcessingGen2;
    processing.imageProcessingVersion = "5.4.1";
    processing.minimumRequiredImageProcessingVersion = "5.0.0";
    // The second table has no data. Its data member must still be written, as "", as checked
    // below.
    processing.imageProcessingModelParameterTables =
        std::vector<Processing::ImageProcessingModelParametersTable>{{bytes({1, 2, 3, 250}), "gain", "1"},
                                                                     {{}, "empty", "2"}};
    processing.blackLevelOffset = 256;
    processing.maxSampleValue = 4095;
    EXPECT_EQ(
        json(processing)["imageProcessingModelParameterTables"][1]["imageProcessingModelParametersData"], "");
    EXPECT_EQ(roundTrip(processing), processing);

    Processing::Color color;
    color.cdl = {rgb(1, 1, 1), rgb(0, 0.01, -0.02), rgb(1, 1.1, 0.9), 1.0, std::string("lut_1")};
    color.lookInfo.lookModified = true;
    color.lut3D.push_back(
        {bytes({0, 1, 2, 3, 4, 5}), std::string("lut_1"), 33, {1.0, 0.0}, 1, colorSpace(), {}});
    color.sceneColorEncoding = {Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                Processing::TransferCurve::Kurv4};
    // An entry is added so that the key check below shows the list is left out even when it is not
    // empty.
    color.lut3DDesign.push_back({Processing::ZorvVideoParametersGen2{}, std::nullopt});
    EXPECT_EQ(keys(json(color)),
              (std::vector<std::string>{"cdl", "lookApplied", "lookInfo", "lut3D", "sceneColorEncoding"}));
    EXPECT_EQ(keys(json(color.cdl)),
              (std::vector<std::string>{"cdlOffset", "cdlPower", "cdlSaturation", "cdlSlope", "lut3DID"}));
    // The design list travels as descriptive sets of its own, never inside the colour set.
    auto expected = color;
    // The written form drops the designs, so the expected value must drop them too before the
    // comparison.
    expected.lut3DDesign.clear();
    EXPECT_EQ(roundTrip(color), expected);

    color.lookInfo = {std::string("look.klk4"), 50, false, std::string("note")};
    // The middle forward data set is empty and the inverse list is set but empty, so both must
    // survive without being dropped or turned into absent ones.
    color.tbcc = Processing::Tbcc{{bytes({1}), {}, bytes({2, 3})},
                                  bytes({0, 0, 1}),
                                  std::vector<std::vector<std::uint8_t>>{},
                                  bytes({255})};
    color.videoRenderingVersion = "2";
    // With the list empty, the record can be compared with itself after the round trip.
    color.lut3DDesign.clear();
    const json written = color;
    // The filter map is written as plain numbers, while each data set becomes one base64 string.
    EXPECT_EQ(written["tbcc"]["tbccForwardFilterMap"].dump(), "[0,0,1]");
    EXPECT_EQ(written["tbcc"]["tbccForwardDataSets"].dump(), R"(["AQ==","","AgM="])");
    // An empty data set keeps its place: the filter map indexes the list.
    EXPECT_EQ(roundTrip(color), color);

    const auto tbcc =
        json::parse(
            R"({"tbccForwardDataSets":[],"tbccForwardFilterMap":[300,true,2.7],"tbccInverseDataSets":null})")
            .get<Processing::Tbcc>();
    // Map entries are converted, not checked: 300 keeps its low eight bits, 300 - 256 = 44, true
    // becomes 1 and 2.7 loses its fraction.
    EXPECT_EQ(tbcc.tbccForwardFilterMap, bytes({44, 1, 2}));
    EXPECT_FALSE(tbcc.tbccInverseDataSets.has_value());

    const auto look =
        json::parse(R"({"lookIntensity":50.7,"lookModified":false})").get<Processing::LookInfo>();
    // The fraction is cut off, not rounded, so 50.7 gives 50. A boolean is refused here, unlike in
    // the filter map above.
    EXPECT_EQ(look.lookIntensity, 50);
    EXPECT_THROW(
        (void)json::parse(R"({"lookIntensity":true,"lookModified":false})").get<Processing::LookInfo>(),
        json::type_error);
}

TEST(MetadataJsonTest, EmptyLutDataIsWrittenSoItReadsBack) {
    Processing::The3DLut lut;
    lut.lut3DMeshPoints = 17;
    const json written = lut;
    // The json is const, and operator[] on a const object needs the key to exist, so its presence
    // is asserted before it is read.
    ASSERT_TRUE(written.contains("lut3DData"));
    EXPECT_EQ(written["lut3DData"], "");
    // Enum members never set are written as empty text, and the reader must accept that text for
    // the round trip to hold.
    EXPECT_EQ(written["lut3DSourceColorSpace"],
              json::parse(R"({"primaries":"","transferCurve":"","whitePoint":""})"));
    EXPECT_EQ(roundTrip(lut), lut);

    auto meshFlag = written;
    // A boolean does not pass for a number in this member.
    meshFlag["lut3DMeshPoints"] = true;
    EXPECT_THROW((void)meshFlag.get<Processing::The3DLut>(), json::type_error);
    auto noData = written;
    // The reader requires the data member, which is why the writer must emit it even when there
    // are no bytes.
    noData.erase("lut3DData");
    EXPECT_THROW((void)noData.get<Processing::The3DLut>(), json::out_of_range);
}

TEST(MetadataJsonTest, DesignTextureAndWhiteBalanceRecords) {
    Processing::Custom3DLutDesignData design;
    design.lut3DDesignKey = "com.zorv.design";
    design.lut3DID = "lut_1";
    // Empty bytes are written as empty text here too, not left out.
    EXPECT_EQ(json(design)["lut3DDesignValue"], "");
    EXPECT_EQ(roundTrip(design), design);
    design.lut3DCDLApplied = true;
    design.lut3DDesignValue = bytes({9, 8, 7});
    design.lut3DDrtType = Processing::The3DLutDrtType::Custom;
    design.lut3DFilename = "a.cube";
    EXPECT_EQ(json(design)["lut3DDrtType"], "Custom");
    EXPECT_EQ(roundTrip(design), design);

    Processing::ZorvVideoParametersGen2 video{0.1,           1.0,
                                              0.8,           std::string("lut_1"),
                                              1.2,           {1, 1, 1, 1, 1, 1},
                                              rgb(1, 1, 1),  rgb(0.1, 0, -0.1),
                                              rgb(1, 1.5, 2)};
    EXPECT_EQ(roundTrip(video), video);

    // Neither texture generation is set at first, then both are, so the absent and the present
    // form each make the round trip.
    Processing::Texture texture{true, false, std::nullopt, std::nullopt};
    EXPECT_EQ(roundTrip(texture), texture);
    texture.textureGen1 = Processing::TextureGen1{{Processing::NoiseReductionMode::Dnz1, 2.5}, {-1.0, 3.0}};
    texture.textureGen2 = Processing::TextureGen2{{}, std::string("tex.bin")};
    // The generation is present although its data is empty, so the data is written as "".
    EXPECT_EQ(json(texture)["textureGen2"]["textureGen2Data"], "");
    EXPECT_EQ(roundTrip(texture), texture);
    // Unknown enum text is refused instead of falling back to a default. nlohmann's exceptions do
    // not derive from std::runtime_error, so one of those would not satisfy this check.
    EXPECT_THROW(
        (void)json::parse(R"({"noiseReductionMode":"dnz-1"})").get<Processing::TextureGen1NoiseReduction>(),
        std::runtime_error);

    Processing::WhiteBalanceStatic wb;
    wb.colorimetricDataSetIdentifier = Processing::ColorimetricDataSetIdentifier::CameraSpecific;
    // The calibration data and its type are optional and stay out until they are set below.
    EXPECT_EQ(keys(json(wb)),
              (std::vector<std::string>{"colorimetricDataSetIdentifier", "whiteBalanceApplied"}));
    EXPECT_EQ(roundTrip(wb), wb);
    wb.unitCalibrationData = bytes({1, 2, 3, 4, 5});
    wb.unitCalibrationDataType = Processing::UnitCalibrationDataType::NoNd;
    EXPECT_EQ(roundTrip(wb), wb);

    const Processing::WhiteBalanceDynamic wbDyn{5600, -1.5};
    EXPECT_EQ(roundTrip(wbDyn), wbDyn);
}

TEST(MetadataJsonTest, OpticPositionalAndMonitoringRecords) {
    Optic::LensDevice lens;
    EXPECT_EQ(json(lens), json::object());
    EXPECT_EQ(roundTrip(lens), lens);
    lens.circleOfConfusion = 0.025;
    lens.lensLimitsIris = Optic::LensLimits{22000, 1400};
    lens.lensScaleRawEncoderSource = Optic::LensScaleRawEncoderSource::Lnk;
    lens.lensSqueezeFactor = "2/1";
    // Zero is a real value here and must not be taken for an unset member.
    lens.shimThickness = 0.0;
    EXPECT_EQ(roundTrip(lens), lens);

    const Optic::LensConverter converter{1.4, 0.5, "EXT", 35000, "C1"};
    EXPECT_EQ(roundTrip(converter), converter);

    Optic::AncillaryDevice anc;
    anc.ancDeviceID = "nd1";
    anc.ancDeviceType = Optic::AncillaryDeviceType::NdSlotInSingle;
    EXPECT_EQ(roundTrip(anc), anc);
    Optic::AncillaryDeviceDynamicValueType valueType;
    valueType.index = 4294967295u;
    valueType.name = "density";
    valueType.unit = Optic::Unit::None;
    valueType.ratio = "1/1000";
    valueType.distinguishedValue = std::vector<Optic::DistinguishedValue>{{"clear", 0.0}};
    anc.ancDeviceValueType = std::vector<Optic::AncillaryDeviceDynamicValueType>{valueType};
    anc.ancDeviceFilterDensity = 0.9;
    // Compared as text, so the largest unsigned 32-bit value must be written as such and not as
    // -1.
    EXPECT_EQ(json(anc)["ancDeviceValueType"][0]["index"].dump(), "4294967295");
    EXPECT_EQ(roundTrip(anc), anc);

    Optic::Filter filter{0.3, 2, std::nullopt, std::vector<std::int64_t>{3, 4}};
    // Three of the four members are written; the one given as nullopt is left out.
    EXPECT_EQ(json(filter).size(), 3u);
    EXPECT_EQ(roundTrip(filter), filter);
    // An empty list that is set must not come back as absent.
    filter.dynAncDataValue = std::vector<double>{};
    EXPECT_EQ(roundTrip(filter), filter);

    Optic::LensState state;
    EXPECT_EQ(json(state), json::object());
    EXPECT_EQ(roundTrip(state), state);
    // Negative numbers, zero and false are all values to keep: a writer that tested the value
    // instead of its presence would lose some of them.
    state.lensFocusDistanceMetric = -1;
    state.lensIris = 0;
    state.lensHorizontalFOV = 35.0;
    state.lensOISActive = false;
    state.lensUncompensatedIris = -3;
    EXPECT_EQ(roundTrip(state), state);
    // An integer is accepted where a real number is expected, so 35 reads as 35.0.
    EXPECT_EQ(json::parse(R"({"lensHorizontalFOV":35})").get<Optic::LensState>().lensHorizontalFOV, 35.0);
    // The number 1 is not taken for true, while null on the next line reads as absent.
    EXPECT_THROW((void)json::parse(R"({"lensOISActive":1})").get<Optic::LensState>(), json::type_error);
    EXPECT_FALSE(json::parse(R"({"lensOISActive":null})").get<Optic::LensState>().lensOISActive.has_value());

    Positional::Position position;
    EXPECT_EQ(json(position), json::object());
    position.orientation = Positional::Orientation{12.5, std::nullopt, std::nullopt};
    // A partial orientation is allowed, and only the angle that is set is written.
    EXPECT_EQ(json(position)["orientation"].dump(), R"({"pan":12.5})");
    EXPECT_EQ(roundTrip(position), position);
    position.position = Positional::PositionClass{std::string("EPSG:4326"), 13.4, 52.5, 34.0};
    EXPECT_EQ(roundTrip(position), position);
    // Unlike an orientation, a position with a single coordinate is refused, since required
    // members are missing.
    EXPECT_THROW((void)json::parse(R"({"posXCoordinate":1})").get<Positional::PositionClass>(),
                 json::out_of_range);

    Monitoring::FrameLine frameLine{"lines.xml", {}};
    // The rectangle list is not optional: with no entries it is written as [] instead of being
    // left out.
    EXPECT_EQ(json(frameLine)["framelineRect"], json::array());
    EXPECT_EQ(roundTrip(frameLine), frameLine);
    frameLine.framelineRect.push_back(
        {std::string("main"), Monitoring::FrameLineRectangleUsageType::Master, 2160, 0, 0, 3840});
    // This rectangle has no name, unlike the first, so one list holds both a set and an unset
    // optional member.
    frameLine.framelineRect.push_back(
        {std::nullopt, Monitoring::FrameLineRectangleUsageType::Aux, 100, 10, 20, 200});
    EXPECT_EQ(roundTrip(frameLine), frameLine);

    Clip::SlateInfo slate;
    slate.cameraIndex = "A_";
    slate.clipName = "A001C002_261216_R1AB";
    slate.clipNumber = 2;
    EXPECT_EQ(roundTrip(slate), slate);
    // The first round trip covers the slate with few members set; these add the optional ones,
    // including a nested list.
    slate.circleTake = true;
    slate.reelNumber = 1;
    slate.shootingDay = 3;
    slate.userInfo = std::vector<Clip::UserInfo>{{"com.zorv.note", "hello"}};
    slate.director = "D";
    EXPECT_EQ(roundTrip(slate), slate);
}

TEST(MetadataJsonTest, MxfGenericMetadata) {
    const auto full = fullMxf();
    EXPECT_EQ(roundTrip(full), full);
    const json written = full;
    // Comparing dumped text shows the sign and the kind of each number: -20 stays negative, 65535
    // does not wrap, and the 1 below is a number instead of true.
    EXPECT_EQ(written["nativeSoundEssenceDescriptorList"][0]["audioRefLevel"].dump(), "-20");
    EXPECT_EQ(written["nativeSoundEssenceDescriptorList"][0]["blockAlign"].dump(), "65535");
    EXPECT_EQ(written["nativeSoundEssenceDescriptorList"][0]["lockedUnlocked"].dump(), "1");
    // Order is a property of the text, so the offsets of the first occurrences are compared. The
    // identification list comes first, following the sorted names.
    EXPECT_LT(written.dump().find("nativeIdentificationList"), written.dump().find("nativeLutThreeDList"));

    Mxf::GenericMetadata minimal;
    minimal.nativePictureEssenceDescriptor.file = fileDescriptor();
    minimal.nativePictureEssenceDescriptor.type = "zorvraw";
    const json minimalJson = minimal;
    // Five of the six members that fullMxf fills are written here, among them the sound descriptor
    // list, which is [] when empty.
    EXPECT_EQ(minimalJson.size(), 5u);
    EXPECT_EQ(minimalJson["nativeSoundEssenceDescriptorList"], json::array());
    // The component depth and the line map are written although the test never sets them; the
    // unset offsets are left out.
    EXPECT_EQ(keys(minimalJson["nativePictureEssenceDescriptor"]),
              (std::vector<std::string>{"componentDepth", "file", "type", "videoLineMap"}));
    EXPECT_EQ(roundTrip(minimal), minimal);

    auto descriptor = json(full.nativePictureEssenceDescriptor);
    // The line map takes the first two entries and ignores further ones, but fewer than two is an
    // error.
    descriptor["videoLineMap"] = json::array({21, 584, 7});
    EXPECT_EQ(descriptor.get<Mxf::NativePictureEssenceDescriptor>().videoLineMap,
              (std::array<std::uint32_t, 2>{21, 584}));
    descriptor["videoLineMap"] = json::array({21});
    EXPECT_THROW((void)descriptor.get<Mxf::NativePictureEssenceDescriptor>(), json::out_of_range);
    // The offsets keep their low 32 bits; a number no integer holds (converted unchecked, it was undefined)
    // is refused, in the offsets, the line map and every integer member read the common way.
    descriptor["videoLineMap"] = json::array({21, 584});
    // -1 has all its low 32 bits set, which read as unsigned gives 4294967295.
    descriptor["imageStartOffset"] = -1;
    EXPECT_EQ(descriptor.get<Mxf::NativePictureEssenceDescriptor>().imageStartOffset, 4294967295u);
    for (const char* member :
         {"imageStartOffset", "imageEndOffset", "videoLineMap", "componentDepth", "storedF2Offset"}) {
        // A fresh copy for each member, so the huge number from one pass cannot cause the
        // exception in the next.
        auto huge = descriptor;
        // The line map must stay an array, so the huge number goes into its first entry; otherwise
        // the wrong kind of value could be what is refused.
        huge[member] = std::string_view(member) == "videoLineMap" ? json::array({1e300, 584}) : json(1e300);
        EXPECT_THROW((void)huge.get<Mxf::NativePictureEssenceDescriptor>(), ErrorValue) << member;
    }

    // Both dereferences rely on fullMxf having set the coded and mpeg parts.
    auto mpeg = json(*full.nativePictureEssenceDescriptor.coded->mpeg);
    // An integer is not accepted as a boolean, even when it is 0 or 1.
    mpeg["reversedByteOrder"] = 1;
    EXPECT_THROW((void)mpeg.get<Mxf::PictureEssenceDescriptorMpeg>(), json::type_error);

    auto noTimecode = written;
    // The timecode descriptor is required as a whole, even if its contents were never set.
    noTimecode.erase("nativeTimecodeDescriptor");
    EXPECT_THROW((void)noTimecode.get<Mxf::GenericMetadata>(), json::out_of_range);
}

TEST(MetadataJsonTest, HeaderApplicationAndTopLevelRecords) {
    const IoFormat::ZorvJsonHeader header{
        "2026-12-16T20:00:00+0000", "https://x/y", "A001.mxf", "iOS", "qor-cmd", "0.5.8"};
    EXPECT_EQ(roundTrip(header), header);
    auto partial = json(header);
    // The complete header reads back above, so the removed member alone is what makes this one
    // fail.
    partial.erase("osVersion");
    EXPECT_THROW((void)partial.get<IoFormat::ZorvJsonHeader>(), json::out_of_range);

    Application application;
    EXPECT_EQ(json(application), json::object());
    application.pixelFormat = PixelFormat::RgbaFloatInterleaved;
    application.cbeImageSize = 123456;
    // The pixel format is written as text with slashes, not as the enumerator's name or number.
    EXPECT_EQ(json(application)["pixelFormat"], "rgba/float/interleaved");
    EXPECT_EQ(roundTrip(application), application);

    // Value semantics: copies are deep and keep absent members absent.
    StaticMetadata source;
    EXPECT_FALSE(StaticMetadata(source).audio.has_value());
    EXPECT_FALSE(StaticMetadata(source).mxfMetadata.has_value());
    source.descriptiveMetadataSets.slateInfo = Clip::SlateInfo{};
    source.descriptiveMetadataSets.slateInfo->clipName = "original";
    // The same set name appears twice on purpose: the list must keep both failures, which a map
    // keyed by name would merge into one.
    source.descriptiveMetadataSets.failedJsonStrings = {{"Lens Device", "{bad"}, {"Lens Device", "{worse"}};
    StaticMetadata copy = source;
    // Changes the copy after copying; if both shared one slate, the source's name would change
    // with it.
    copy.descriptiveMetadataSets.slateInfo->clipName = "changed";
    EXPECT_EQ(source.descriptiveMetadataSets.slateInfo->clipName, "original");
    EXPECT_EQ(copy.descriptiveMetadataSets.failedJsonStrings.size(), 2u);

    const DynamicMetadata frame;
    const DynamicMetadata frameCopy = frame;
    EXPECT_FALSE(frameCopy.timecode || frameCopy.checksumDynamic || frameCopy.ptpTimestamp);
}

TEST(MetadataJsonTest, OptionalSerialisedOnItsOwnIsNullWhenAbsent) {
    std::optional<Recording::ChecksumDynamic> checksum;
    // On its own the optional has no enclosing object to be left out of, so absence has to be
    // written as null.
    json j = checksum;
    EXPECT_TRUE(j.is_null());
    EXPECT_FALSE(j.get<std::optional<Recording::ChecksumDynamic>>().has_value());
    // A set record with no values is {} and not null, so the reader can tell it from an absent one
    // and returns a set optional.
    checksum = Recording::ChecksumDynamic{};
    j = checksum;
    EXPECT_EQ(j, json::object());
    EXPECT_EQ(j.get<std::optional<Recording::ChecksumDynamic>>(), checksum);
}
