// Descriptive MXF sets to and from the model: a whole clip's sets written and read back, the set list's
// order and ownership, the JSON fallback in both directions, failed sets, and values a library record
// cannot hold.
#include "Metadata/Converter/DescriptiveMxfConverter.h"
#include "ErrorCapture.h"
#include "LogCapture.h"
#include "Metadata/Converter/MxfConverterUtils.h"
#include "Json/SchemaLookup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace QorLib;
using QorLib::Testing::catchError;
using QorLib::Testing::LogCapture;

// The program's array allocations go through malloc and free, so that a test can see which watched
// blocks are released (the set payloads are arrays). Nothing is allocated while a release is noted.
namespace {
// The two arrays run in parallel: released[i] says whether the address in watched[i] has been
// freed. The arrays are fixed in size so that noting a release needs no memory of its own.
constexpr int kWatchSlots = 4;
const void* watched[kWatchSlots] = {};
bool released[kWatchSlots] = {};

// Only addresses are compared; the block itself is not read. The test for null matters because
// unused slots hold null: without it, a delete[] of a null pointer would match each of them and
// mark it released. A flag stays set until a test clears it.
void noteRelease(const void* p) {
    for (int i = 0; p && i < kWatchSlots; ++i)
        if (watched[i] == p)
            released[i] = true;
}
} // namespace

// Replaces the array form for the whole test program. Single objects made with plain new do not
// come through here, so they cannot be watched.
void* operator new[](std::size_t size) {
    // malloc(0) may return null, which would look like a failed allocation, so a request for 0
    // bytes asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    // This form of operator new[] may not return null; callers rely on the exception.
    throw std::bad_alloc();
}
// Has to use free, because the blocks come from malloc above. The release is noted first, while
// the pointer value is still valid to compare.
void operator delete[](void* p) noexcept {
    noteRelease(p);
    std::free(p);
}
// The compiler may call this sized form instead of the one above, so both must note the release or
// some would go unseen.
void operator delete[](void* p, std::size_t) noexcept {
    noteRelease(p);
    std::free(p);
}

namespace {

// A clip's descriptive sets in the form they have after a library read: only members the library
// records carry, slate flags and numbers present.
StaticMetadata fullClip() {
    StaticMetadata m{};
    // Has to come before the design data is stored at the end, where m.color is dereferenced
    // without a check.
    addEmptyCameraSets(m);
    auto& d = m.descriptiveMetadataSets;
    // "4021" is plain digits without a leading zero, so it fits the library's integer serial
    // number. The last member, the variant, stays empty because only the fallback writes it, and a
    // fallback would log a warning and fail the round trip's empty-log check.
    d.cameraDevice =
        Camera::CameraDevice{"ZORV C1", "4021", std::string("CAM-SW"), std::nullopt, std::nullopt};

    Optic::LensDevice lens;
    lens.lensModel = "Prime 35";
    lens.lensSerialNumber = "L-77";
    // The squeeze factor is a ratio in text form; a text such as "wide" makes writing throw, as
    // WritingErrors shows.
    lens.lensSqueezeFactor = "2/1";
    lens.lensLimitsFocusMetric = Optic::LensLimits{100000, 350};
    // A negative limit checks that the sign survives.
    lens.lensLimitsIris = Optic::LensLimits{2200, -5};
    // 4000000000 is above 2147483647 but below 4294967295, so this limit would be damaged by a
    // pass through a signed 32-bit integer.
    lens.lensLimitsZoom = Optic::LensLimits{4000000000, 3};
    lens.lensScaleRawEncoderSource = Optic::LensScaleRawEncoderSource::Lnk;
    lens.lensMotorRawEncoderLimitsFL = Optic::LensLimits{9, 1};
    lens.circleOfConfusion = 0.125; // exact as a 32-bit float
    lens.shimThickness = 0.5;
    d.lensDevice = lens;

    // The record keeps these factors in thousandths, 1400 and 500 here, so both come back equal to
    // what was written.
    d.lensConverter = Optic::LensConverter{1.4, 0.5, "Ext 1.4x", 42, "C-9"};
    Recording::Medium medium;
    medium.mediumType = "CFexpress";
    medium.mediumCapacity = 512;
    medium.mediumSerialNumber = "M1";
    d.recordingMedium = medium;

    Clip::SlateInfo slate;
    slate.cameraIndex = "A";
    slate.clipName = "A001C002";
    slate.clipNumber = 2;
    slate.circleTake = true;
    slate.reelNumber = 1;
    slate.shootingDay = 3;
    slate.scene = "12";
    slate.take = "4";
    // The first pair has an empty second text and still has to come back; only a pair that is
    // empty altogether reads as absent.
    slate.userInfo = std::vector<Clip::UserInfo>{{"com.zorv.metadata.UserInfo1", ""},
                                                 {"com.zorv.metadata.UserInfo2", "night"}};
    d.slateInfo = slate;

    Monitoring::FrameLine frameLine;
    frameLine.framelineFilename = "lines.xml";
    // One rectangle has a name and the other has none, so a missing name must not come back as an
    // empty text. Three rectangles is the most that can be written.
    frameLine.framelineRect = {
        {std::string("2.39"), Monitoring::FrameLineRectangleUsageType::Master, 1600, 10, 20, 3840},
        {std::nullopt, Monitoring::FrameLineRectangleUsageType::Aux, 100, 0, 0, 200}};
    d.frameline = frameLine;

    Optic::AncillaryDevice anc;
    anc.ancDeviceID = "nd-1";
    anc.ancDeviceName = std::string("ND wheel");
    anc.ancDeviceFilterDensity = 0.75;
    anc.ancDeviceType = Optic::AncillaryDeviceType::NdInternal;
    Optic::AncillaryDeviceDynamicValueType type;
    type.index = 1;
    type.name = "density";
    type.ratio = "1/10";
    type.unit = Optic::Unit::None;
    type.maxValue = 2.5;
    type.distinguishedValue = std::vector<Optic::DistinguishedValue>{{"clear", 0.0}};
    anc.ancDeviceValueType = std::vector<Optic::AncillaryDeviceDynamicValueType>{type};
    // The second device is left at its defaults, yet it still gets a set of its own and has to be
    // read back as a second device.
    d.ancillaryDevice = {anc, Optic::AncillaryDevice{}};

    Processing::Custom3DLutDesignData design;
    design.lut3DDesignKey = "key";
    design.lut3DID = "lut-1";
    design.lut3DFilename = "look.cube";
    // The values include 0 and numbers above 127, which would be lost or changed if the data were
    // handled as terminated text or as signed bytes.
    design.lut3DDesignValue = {0, 1, 2, 250, 255};
    design.lut3DDrtType = Processing::The3DLutDrtType::Custom;
    design.lut3DCDLApplied = false;
    Processing::ZorvVideoParametersGen2 video;
    // The fractions from here on are sums of powers of two, exact even as 32-bit floats, so the
    // round trip can compare them with plain equality.
    video.knee = 0.5;
    video.gamma = 2.25;
    video.saturationByHue.magenta = -0.125;
    video.videoPedestal = {0.25, 0.5, 0.75};
    // Each element holds either video parameters (first) or a design (second), because an element
    // makes only one set. An element with both would not come back equal: only its video
    // parameters are written.
    m.color->lut3DDesign = {{std::nullopt, design}, {video, std::nullopt}};
    return m;
}

std::string name(const zorvmxf_dm_set_t& set) {
    return utf16ToString(set.name);
}
// The length comes from payload_length, so the text does not depend on a terminating zero. The
// bytes are copied and the result may outlive the list.
std::string payload(const zorvmxf_dm_set_t& set) {
    return std::string(reinterpret_cast<const char*>(set.payload), set.payload_length);
}

// A list of sets made by hand, for the reading paths.
struct HandList {
    // The braces zero the whole structure. The count must start at 0, and the deleter visits slots
    // beyond the count too, so unused ones must not hold stray pointers.
    DescriptiveMetadataList list{new zorvmxf_descriptive_metadata_t{}};
    // Returns the list itself so that calls can be chained. The slot index is not checked against
    // the size of the array; the tests here add three sets at most.
    HandList& add(const std::string& setName, const std::string& text,
                  const std::string& contentType = "application/json") {
        zorvmxf_dm_set_t& slot = list->sets[list->count++];
        slot = createDescriptiveMetadataSet(setName, "urn:x", text);
        // Replaces the media type after the set is built, so that a test can make a set the reader
        // should pass over.
        slot.media_type = stringToUtf16(contentType);
        return *this;
    }
};

} // namespace

TEST(DescriptiveMxfConverter, ClipSetsSurviveWriteAndRead) {
    const StaticMetadata clip = fullClip();
    const DescriptiveMetadataList list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(clip);

    // The order is the converter's, not that in which fullClip fills the members: the ancillary
    // devices are set before the design data there but come last here.
    const char* expectedOrder[] = {"Camera Device",
                                   "Lens Device",
                                   "Lens Converter",
                                   "Recording Medium",
                                   "Slate Info",
                                   "Frame Line",
                                   "Custom 3D LUT Design Data",
                                   "ZORV Video Parameters Gen2",
                                   "Ancillary Device",
                                   "Ancillary Device"};
    // Stops the test on a mismatch, since the loop below uses the list's count to index
    // expectedOrder.
    ASSERT_EQ(list->count, std::size(expectedOrder));
    for (std::size_t i = 0; i < list->count; ++i) {
        EXPECT_EQ(name(list->sets[i]), expectedOrder[i]);
        EXPECT_EQ(utf16ToString(list->sets[i].media_type), "application/json");
        EXPECT_NO_THROW((void)nlohmann::json::parse(payload(list->sets[i])));
    }
    EXPECT_EQ(utf16ToString(list->sets[0].schema_uri),
              std::string(JsonSchemaLookup::kSchemaHost) + "/schema/json/camera/camera_device/v1-0-0");

    // Capturing starts after the write, so only messages from reading count. The front() in the
    // failure text is evaluated only when the check fails, when there is at least one line.
    LogCapture log;
    const StaticMetadata back = DescriptiveMxfConverter::toDescriptiveMetadata(*list);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().second; // every set went the library's way
    EXPECT_EQ(back.descriptiveMetadataSets, clip.descriptiveMetadataSets);
    EXPECT_EQ(back.color->lut3DDesign, clip.color->lut3DDesign);
}

TEST(DescriptiveMxfConverter, EmptyClipGivesEmptyList) {
    // A default clip has no colour set either, so this also covers writing without one.
    EXPECT_EQ(DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(StaticMetadata{})->count, 0u);
}

TEST(DescriptiveMxfConverter, DesignElementsMakeOneSetEach) {
    StaticMetadata m{};
    addEmptyCameraSets(m);
    Processing::Custom3DLutDesignData design;
    design.lut3DDesignKey = "k";
    design.lut3DID = "id";
    // Three elements give two sets. The first holds both halves and is written as video parameters
    // only, the second is empty and is left out, and the third gives the design set.
    m.color->lut3DDesign = {{Processing::ZorvVideoParametersGen2{}, design}, {}, {std::nullopt, design}};
    const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m);
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(name(list->sets[0]), "ZORV Video Parameters Gen2");
    EXPECT_EQ(name(list->sets[1]), "Custom 3D LUT Design Data");
}

TEST(DescriptiveMxfConverter, ReadingSkipsForeignSetsAndKnowsTheOldLensName) {
    HandList hand;
    // Three different cases: a known name with the wrong media type, the former name of the lens
    // set, and a name the reader does not know.
    hand.add("Camera Device", R"({"cameraModel":"X"})", "application/xml")
        .add("Lens Data", R"({"lensModel":"Zoom"})")
        .add("Something Else", R"({"a":1})");
    const StaticMetadata m = DescriptiveMxfConverter::toDescriptiveMetadata(*hand.list);
    const auto& d = m.descriptiveMetadataSets;
    EXPECT_FALSE(d.cameraDevice);
    ASSERT_TRUE(d.lensDevice);
    EXPECT_EQ(d.lensDevice->lensModel, "Zoom");
    // Sets that are passed over are not failures, so they leave no text behind.
    EXPECT_TRUE(d.failedJsonStrings.empty());

    // Written back, it carries today's name.
    const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m);
    EXPECT_EQ(name(list->sets[0]), "Lens Device");
}

TEST(DescriptiveMxfConverter, UnreadableSetsAreKeptAsText) {
    struct Case {
        const char* set;
        const char* text;
        const char* warning;
    };
    // The texts fail in different ways: some are not JSON, the slate has a number where a text
    // belongs, and the lens has valid JSON with an unknown encoder source.
    const Case cases[] = {
        {"Camera Device", "not json at all",
         "Error parsing json string with zorvmxf_metadata_convert_dev_info"},
        {"Slate Info", R"({"clipName":5})", "Error parsing json string with"},
        {"Lens Device", R"({"lensScaleRawEncoderSource":"XYZ","lensModel":"M"})",
         "Failed to parse Lens Device: "},
        {"Custom 3D LUT Design Data", "not json at all", "Error parsing json string with"},
        {"ZORV Video Parameters Gen2", "not json at all", "Error parsing json string with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // A new capture for each case, so a warning from an earlier one cannot satisfy the check.
        LogCapture log;
        HandList hand;
        hand.add(c.set, c.text);
        const StaticMetadata m = DescriptiveMxfConverter::toDescriptiveMetadata(*hand.list);
        const auto& failed = m.descriptiveMetadataSets.failedJsonStrings;
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].first, c.set);
        // The text is kept unchanged together with its set name, so nothing of the set is lost.
        EXPECT_EQ(failed[0].second, c.text);
        EXPECT_TRUE(log.contains(LogLevel::Warning, c.warning));
        // A design that could not be read makes no colour set for it to belong to.
        EXPECT_FALSE(m.color);
    }
}

TEST(DescriptiveMxfConverter, LensDeviceKeepsMembersReadBeforeABadEncoderSource) {
    HandList hand;
    // Same input as the lens case above, where its text lands among the failed ones. The lens
    // device is kept as well: lensModel is read although the bad member stands before it in the
    // text.
    hand.add("Lens Device", R"({"lensScaleRawEncoderSource":"XYZ","lensModel":"M"})");
    const StaticMetadata m = DescriptiveMxfConverter::toDescriptiveMetadata(*hand.list);
    ASSERT_TRUE(m.descriptiveMetadataSets.lensDevice);
    EXPECT_EQ(m.descriptiveMetadataSets.lensDevice->lensModel, "M");
    EXPECT_FALSE(m.descriptiveMetadataSets.lensDevice->lensScaleRawEncoderSource);
}

TEST(DescriptiveMxfConverter, FallbackReadsWhatTheLibraryRefuses) {
    LogCapture log;
    HandList hand;
    // 80 characters are more than the library accepts for this name, though the JSON itself is
    // valid.
    const std::string longName(80, 'f');
    // The first raw literal ends with the opening quote of the value and the second begins with
    // its closing quote, so the name is spliced in as a JSON string.
    hand.add("Frame Line", R"({"framelineFilename":")" + longName + R"(","framelineRect":[]})");
    const StaticMetadata m = DescriptiveMxfConverter::toDescriptiveMetadata(*hand.list);
    ASSERT_TRUE(m.descriptiveMetadataSets.frameline);
    EXPECT_EQ(m.descriptiveMetadataSets.frameline->framelineFilename, longName);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Using nlohmann::json fallback."));
}

TEST(DescriptiveMxfConverter, NonAsciiSetNameStopsReadingButKeepsEarlierSets) {
    HandList hand;
    hand.add("Camera Device", R"({"cameraModel":"X","cameraSerialNumber":"1"})");
    hand.add("Camera Device", "{}");
    // This is the high byte of the first character: 'C' is stored as 00 43 and becomes 01 43,
    // which is U+0143.
    hand.list->sets[1].name.text[0] = 0x01; // U+01xx: not ASCII
    StaticMetadata m{};
    // The appending form is used because m belongs to the test and outlives the exception; a
    // returned value would be lost with it.
    const ErrorValue e =
        catchError([&] { DescriptiveMxfConverter::appendDescriptiveMetadata(*hand.list, m); });
    EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_TRUE(m.descriptiveMetadataSets.cameraDevice);
}

// The library holds a serial number as a 32-bit integer; texts it cannot hold go the JSON way whole.
TEST(DescriptiveMxfConverter, CameraSerialNumbersAreNotLost) {
    // The first two are not numbers, "0042" would come back as "42" from an integer, and
    // 99999999999 is too large for 32 bits. 4294967295 is the largest unsigned 32-bit value and
    // must survive whichever way it goes.
    const char* serials[] = {"12AB", "X-100", "0042", "99999999999", "4294967295"};
    for (const char* serial : serials) {
        SCOPED_TRACE(serial);
        StaticMetadata m{};
        m.descriptiveMetadataSets.cameraDevice =
            Camera::CameraDevice{"C", serial, std::nullopt, std::nullopt, std::nullopt};
        const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m);
        const StaticMetadata back = DescriptiveMxfConverter::toDescriptiveMetadata(*list);
        ASSERT_TRUE(back.descriptiveMetadataSets.cameraDevice);
        EXPECT_EQ(back.descriptiveMetadataSets.cameraDevice->cameraSerialNumber, serial);
    }
}

// The lens converter's record holds its factors as 32-bit thousandths. A factor it cannot hold (from an
// edited metadata document; a huge one was converted to an integer unchecked, which is undefined, a negative
// one wrapped) goes through the fallback and comes back as it was, as do factors the record holds.
TEST(DescriptiveMxfConverter, LensConverterFactorsTheRecordCannotHoldAreNotLost) {
    // In thousandths, 1.4 is 1400 and fits; 1e300 is far too large; -1.5 would be -1500, which an
    // unsigned field cannot hold. 4294967.296 gives 4294967296, one more than the largest 32-bit
    // value, while 4294.5 gives 4294500 and fits.
    const double factors[][2] = {{1.4, 0.5}, {1e300, 0.5}, {1.4, -1.5}, {4294967.296, 0.5}, {4294.5, 0.0}};
    for (const auto& [multiplier, lightLoss] : factors) {
        SCOPED_TRACE(multiplier);
        SCOPED_TRACE(lightLoss);
        StaticMetadata m{};
        m.descriptiveMetadataSets.lensConverter = Optic::LensConverter{multiplier, lightLoss, "X", 10, "1"};
        const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m);
        const StaticMetadata back = DescriptiveMxfConverter::toDescriptiveMetadata(*list);
        ASSERT_TRUE(back.descriptiveMetadataSets.lensConverter);
        // Allows for a few units in the last place, as a factor may have been multiplied and
        // divided by 1000 on its way.
        EXPECT_DOUBLE_EQ(back.descriptiveMetadataSets.lensConverter->converterFocalLenMultiplier, multiplier);
        EXPECT_DOUBLE_EQ(back.descriptiveMetadataSets.lensConverter->converterLightLossFactor, lightLoss);
    }
}

// Texts longer than a record's field would come back cut; they go through the fallback whole instead.
TEST(DescriptiveMxfConverter, LongTextsAreNotCut) {
    StaticMetadata m{};
    // The serial number "1" fits the record, so the 40-character model is what sends this camera
    // set to the fallback.
    const std::string model(40, 'M');
    m.descriptiveMetadataSets.cameraDevice =
        Camera::CameraDevice{model, "1", std::nullopt, std::nullopt, "wide"};
    Recording::Medium medium;
    medium.mediumType = std::string(300, 't');
    m.descriptiveMetadataSets.recordingMedium = medium;
    // Created before the write, because the warning about the camera record comes from writing.
    LogCapture log;
    const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m);
    EXPECT_TRUE(log.contains(LogLevel::Warning,
                             "Error creating json string with "
                             "zorvmxf_metadata_convert_dev_info_to_json() (Not enough space)"));
    const StaticMetadata back = DescriptiveMxfConverter::toDescriptiveMetadata(*list);
    EXPECT_EQ(back.descriptiveMetadataSets.cameraDevice->cameraModel, model);
    EXPECT_EQ(back.descriptiveMetadataSets.cameraDevice->cameraVariant, "wide"); // the fallback writes it
    EXPECT_EQ(back.descriptiveMetadataSets.recordingMedium->mediumType, medium.mediumType);
}

TEST(DescriptiveMxfConverter, AncillaryDeviceBeyondTheRecordsCapacityIsKeptWhole) {
    StaticMetadata m{};
    Optic::AncillaryDevice anc;
    anc.ancDeviceID = "a";
    // The list is optional; it has to be created before push_back can be used on it.
    anc.ancDeviceValueType.emplace();
    // Five values are more than the library's record takes. The whole device must then go through
    // the fallback, not just the values that fit.
    for (std::uint32_t i = 0; i < 5; ++i) {
        Optic::AncillaryDeviceDynamicValueType type;
        type.index = i;
        type.name = "v" + std::to_string(i);
        type.unit = Optic::Unit::Volt;
        anc.ancDeviceValueType->push_back(type);
    }
    m.descriptiveMetadataSets.ancillaryDevice = {anc};
    const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m);
    const StaticMetadata back = DescriptiveMxfConverter::toDescriptiveMetadata(*list);
    ASSERT_EQ(back.descriptiveMetadataSets.ancillaryDevice.size(), 1u);
    // Compares the complete device, so a dropped, reordered or altered value fails the test.
    EXPECT_EQ(back.descriptiveMetadataSets.ancillaryDevice[0], anc);
}

TEST(DescriptiveMxfConverter, WritingErrors) {
    // A null message means that only the error code is checked.
    struct Case {
        const char* name;
        std::function<void(StaticMetadata&)> change;
        ErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {"four frame lines",
         [](StaticMetadata& m) {
             m.descriptiveMetadataSets.frameline =
                 Monitoring::FrameLine{"f", std::vector<Monitoring::FrameLineRectangle>(4)};
         },
         ErrorCode::INVALID_VALUE, "More framelines than expected (4 instead of 3)"},
        {"ancillary type",
         [](StaticMetadata& m) {
             Optic::AncillaryDevice anc;
             // 9 is not one of the named types, so the converter has no text to write for it and
             // must throw.
             anc.ancDeviceType = static_cast<Optic::AncillaryDeviceType>(9);
             m.descriptiveMetadataSets.ancillaryDevice = {anc};
         },
         ErrorCode::INVALID_VALUE,
         "Unable to convert to ancillary device JSON - unknown value for ancillary device type."},
        {"squeeze factor",
         [](StaticMetadata& m) {
             Optic::LensDevice lens;
             lens.lensSqueezeFactor = "wide";
             m.descriptiveMetadataSets.lensDevice = lens;
         },
         ErrorCode::INVALID_ARGUMENT, nullptr},
        {"invalid UTF-8",
         [](StaticMetadata& m) {
             // The byte 0xFF cannot occur in valid UTF-8. The serial is not a number either, so
             // the set goes the JSON way, where the text cannot be written out.
             m.descriptiveMetadataSets.cameraDevice =
                 Camera::CameraDevice{"C", "serial\xff", std::nullopt, std::nullopt, std::nullopt};
         },
         ErrorCode::JSON_ERROR, "Failed to create JSON string for Camera Device"},
        {"thirteen sets", [](StaticMetadata& m) { m.descriptiveMetadataSets.ancillaryDevice.resize(13); },
         ErrorCode::INVALID_VALUE, nullptr},
    };
    // The last case asks for thirteen ancillary devices on top of the clip's eight other sets,
    // which is more than the list takes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticMetadata m = fullClip(); // earlier sets already built: the deleter must release them
        c.change(m);
        const ErrorValue e = catchError([&] { DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m); });
        EXPECT_EQ(e.errorCode(), c.code);
        if (c.message)
            EXPECT_STREQ(e.msg(), c.message);
    }
}

TEST(DescriptiveMxfConverter, LibraryRecordRules) {
    // Converter factors in thousandths; slate numbers and flag always present after a library read;
    // capacity 0 and an empty user-information pair read as absent.
    StaticMetadata m{};
    m.descriptiveMetadataSets.lensConverter = Optic::LensConverter{1.4, 0.5, "X", 10, "1"};
    // The slate's numbers and flag stay unset here and come back as 0 and false, so such a clip
    // does not survive a round trip unchanged. That is why fullClip fills them in.
    m.descriptiveMetadataSets.slateInfo = Clip::SlateInfo{};
    m.descriptiveMetadataSets.slateInfo->cameraIndex = "A";
    m.descriptiveMetadataSets.slateInfo->clipName = "c";
    m.descriptiveMetadataSets.recordingMedium = Recording::Medium{};
    m.descriptiveMetadataSets.recordingMedium->mediumType = "SSD";
    const auto list = DescriptiveMxfConverter::toZorvmxfDescriptiveMetadata(m);
    // Slot 0 is the lens converter, since this clip has no camera or lens device to come before
    // it. The payload must hold 1.4 itself, not 1400 or a value rounded to a 32-bit float.
    EXPECT_EQ(nlohmann::json::parse(payload(list->sets[0]))["converterFocalLenMultiplier"], 1.4);

    const auto back = DescriptiveMxfConverter::toDescriptiveMetadata(*list).descriptiveMetadataSets;
    EXPECT_EQ(back.lensConverter->converterFocalLenMultiplier, 1.4);
    // An empty optional equals neither false nor 0, so these checks also prove that the values are
    // present.
    EXPECT_EQ(back.slateInfo->circleTake, false);
    EXPECT_EQ(back.slateInfo->reelNumber, 0);
    EXPECT_EQ(back.slateInfo->shootingDay, 0);
    EXPECT_FALSE(back.slateInfo->userInfo);
    EXPECT_FALSE(back.recordingMedium->mediumCapacity);
}

TEST(DescriptiveMxfConverter, DeleterReleasesEverySlot) {
    // A raw pointer, because the test calls the deleter itself; an owning pointer would release
    // the list a second time.
    auto* list = new zorvmxf_descriptive_metadata_t{};
    list->sets[0] = createDescriptiveMetadataSet("a", "b", "{}");
    list->sets[11] = createDescriptiveMetadataSet("a", "b", "{\"x\":1}"); // beyond the count, still owned
    list->count = 1;
    // The addresses are taken now, because the list can no longer be read once the deleter has
    // run.
    watched[0] = list->sets[0].payload;
    watched[1] = list->sets[11].payload;
    // Cleared here because noteRelease only ever sets the flags.
    released[0] = released[1] = false;
    Mxf::DescriptiveMetadataDeleter{}(list);
    EXPECT_TRUE(released[0]);
    EXPECT_TRUE(released[1]) << "a slot beyond the count kept its payload";
    // Stops the watch, as later allocations may reuse the same addresses.
    watched[0] = watched[1] = nullptr;
}

TEST(DescriptiveMxfConverter, NonAsciiSetTextsAreRefused) {
    // The two escaped bytes are one non-ASCII letter in UTF-8. The set must be refused when it is
    // built, with the library's own error code and text in the message.
    const ErrorValue e = catchError([] { createDescriptiveMetadataSet("Kamera \xc3\xa4", "u", "{}"); });
    EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE);
    EXPECT_STREQ(e.msg(),
                 "Error calling zorvmxf_metadata_convert_cstr_to_utf16(): -9(Invalid or unexpected data)");
}
