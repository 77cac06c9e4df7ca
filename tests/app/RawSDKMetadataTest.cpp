// Stored forms of the RAW provider record, its availability status, the diagnostics row and the
// provider settings.
#include "JsonRecordChecks.h"

#include "Models/RawMetadataProviderSettings.h"
#include "Models/RawSDKMetadata.h"
#include "Models/SDKProviderDiagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kb;
using nlohmann::json;

namespace {

// Leaves every member but the ID at its default. The minimal-record test relies on this, as it
// expects no optional key to be written.
RawSDKMetadata record(const std::string& providerID) {
    RawSDKMetadata m;
    m.providerID = providerID;
    return m;
}

// Gives a value to each optional whose key is listed in the key-rules test. An unset optional is
// not written at all, so a new optional member needs a value here as well as its key in that list.
RawSDKMetadata fullRecord() {
    RawSDKMetadata m;
    m.providerID = "r3dkit";
    m.cameraManufacturer = "RED";
    m.cameraModel = "V-RAPTOR";
    m.sensorMode = "8K VV";
    m.codecOrRawFormat = "REDCODE RAW";
    m.gamma = "Log3G10";
    m.gamut = "REDWideGamutRGB";
    m.colorScience = "IPP2";
    m.decodeGamma = "Log3G10";
    m.decodeGamut = "REDWideGamutRGB";
    m.captureGamma = "Log3G10";
    m.captureGamut = "REDWideGamutRGB";
    m.whiteBalance = "5600";
    m.tint = "0.5";
    m.iso = "800";
    m.ei = "1280";
    m.exposureIndex = "1280";
    m.shutter = "180";
    m.aperture = "T2.8";
    m.nd = "0.6";
    m.lens = "Prime 50mm";
    m.reel = "A001";
    m.clipName = "A001_C002";
    m.startTimecode = "01:00:00:00";
    // This and the next three members are numbers. The other readings, such as tint, iso and
    // shutter, are text even where they look numeric.
    m.timecodeFPS = 23.976;
    m.duration = 12.5;
    m.frameRate = 24;
    m.offSpeedFrameRate = 48;
    m.lut = "show.cube";
    m.look = "Warm";
    m.cdl = "1 1 1";
    m.rawPayload = {{"a", "1"}, {"b", "two"}};
    m.warnings = {"first", "second"};
    return m;
}

} // namespace

TEST(RawSDKMetadataTest, KeysRoundTripAndMissingOrNullOptionalsReadAbsent) {
    std::set<std::string> optional;
    for (const char* key : {"cameraManufacturer",
                            "cameraModel",
                            "sensorMode",
                            "codecOrRawFormat",
                            "gamma",
                            "gamut",
                            "colorScience",
                            "decodeGamma",
                            "decodeGamut",
                            "captureGamma",
                            "captureGamut",
                            "whiteBalance",
                            "tint",
                            "iso",
                            "ei",
                            "exposureIndex",
                            "shutter",
                            "aperture",
                            "nd",
                            "lens",
                            "reel",
                            "clipName",
                            "startTimecode",
                            "timecodeFPS",
                            "duration",
                            "frameRate",
                            "offSpeedFrameRate",
                            "lut",
                            "look",
                            "cdl"})
        optional.insert(key);
    // The split matters: the three keys in the first set must be there even in an otherwise empty
    // record, while a missing or null key from the second reads as absent.
    kbtest::checkKeyRules(fullRecord(), {"providerID", "rawPayload", "warnings"}, optional);
}

TEST(RawSDKMetadataTest, MinimalRecordWritesExactlyTheThreeRequiredKeys) {
    const RawSDKMetadata minimal = record("brawkit");
    const json written = toJson(minimal);
    // Comparing the whole set also catches an unset optional written as null, since its key would
    // still be there.
    EXPECT_EQ(kbtest::keysOf(written), (std::set<std::string>{"providerID", "rawPayload", "warnings"}));
    // A default nlohmann value is null, so an encoder that only added entries would write null,
    // not {}, for an empty map. The array check below guards the same case for warnings.
    EXPECT_TRUE(written["rawPayload"].is_object());
    EXPECT_TRUE(written["warnings"].is_array());
    EXPECT_EQ(kbtest::throughText(minimal), minimal);
}

TEST(RawSDKMetadataTest, WrongKindsFailTheWholeRecord) {
    // Hides the record() helper for the rest of this test.
    const RawSDKMetadata record = fullRecord();
    kbtest::expectRejects(record, "timecodeFPS", "25");
    kbtest::expectRejects(record, "frameRate", true);
    kbtest::expectRejects(record, "gamma", 2.4);
    kbtest::expectRejects(record, "providerID", 7);
    // One non-text value fails the whole record; the entry is not dropped. These braces build the
    // object {"k": 1}, whereas json{"ok", 3} below builds an array, because its elements are not
    // key and value pairs.
    kbtest::expectRejects(record, "rawPayload", json{{"k", 1}});
    kbtest::expectRejects(record, "rawPayload", json::array());
    kbtest::expectRejects(record, "warnings", json{"ok", 3});

    json doc = toJson(record);
    // An integer is still a number: 25 is accepted and reads back as 25.0, unlike the text "25"
    // above.
    doc["timecodeFPS"] = 25;
    const auto back = RawSDKMetadata::fromJson(doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timecodeFPS, 25.0);
}

TEST(RawSDKMetadataTest, EqualityRules) {
    RawSDKMetadata a = record("x");
    RawSDKMetadata b = a;
    b.cameraModel = "";
    EXPECT_NE(a, b) << "empty text is not absent";

    a.warnings = {"one", "two"};
    // Copying again brings cameraModel back in line, so the order of the warnings is the only
    // difference left.
    b = a;
    b.warnings = {"two", "one"};
    EXPECT_NE(a, b);

    // Map equality ignores insertion order; the decoded payload must too.
    const auto fromText = RawSDKMetadata::fromJson(
        json::parse(R"({"providerID":"x","rawPayload":{"z":"1","a":"2"},"warnings":[]})"));
    const auto reordered = RawSDKMetadata::fromJson(
        json::parse(R"({"providerID":"x","rawPayload":{"a":"2","z":"1"},"warnings":[]})"));
    ASSERT_TRUE(fromText && reordered);
    EXPECT_EQ(*fromText, *reordered);
}

// JSON has no NaN or infinity, and nlohmann prints them as null. A null optional reads as absent,
// so without the throw the value would vanish silently on the way through text.
TEST(RawSDKMetadataTest, NonFiniteNumbersCannotBeEncoded) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        RawSDKMetadata m = record("x");
        m.duration = bad;
        EXPECT_THROW(toJson(m), RawSDKMetadataEncodeError);
        // With duration cleared, the second throw can only come from offSpeedFrameRate.
        m.duration.reset();
        m.offSpeedFrameRate = bad;
        EXPECT_THROW(toJson(m), RawSDKMetadataEncodeError);
    }
}

TEST(SDKAvailabilityStatusTest, TextValuesAreExactCaseNames) {
    for (const auto status : allCases<SDKAvailabilityStatus>())
        EXPECT_EQ(enumFromRaw<SDKAvailabilityStatus>(rawValue(status)), status);
    // The loop above passes with whatever spelling both directions share; this literal pins the
    // stored text.
    EXPECT_EQ(rawValue(SDKAvailabilityStatus::notInstalled), "notInstalled");
    EXPECT_FALSE(enumFromRaw<SDKAvailabilityStatus>("Installed"));
    EXPECT_FALSE(enumFromRaw<SDKAvailabilityStatus>(""));
    EXPECT_NE(RawValueHash{}(SDKAvailabilityStatus::installed),
              RawValueHash{}(SDKAvailabilityStatus::failedToLoad));
}

TEST(SDKProviderDiagnosticsTest, KeysRoundTripAndStatusMustBeKnown) {
    // Filled by position: provider ID, display name, version, status, extensions, last error.
    const SDKProviderDiagnostics row{
        "brawkit", "BRAWKit", "4.1", SDKAvailabilityStatus::failedToLoad, {"braw"}, "library did not load"};
    kbtest::checkKeyRules(row, {"providerID", "displayName", "status", "supportedExtensions"},
                          {"version", "lastError"});
    EXPECT_EQ(toJson(row)["status"], "failedToLoad");
    // An unknown status fails the row instead of falling back to some default case.
    kbtest::expectRejects(row, "status", "Installed");
    // A lone string is not taken as a list of one.
    kbtest::expectRejects(row, "supportedExtensions", "braw");
    EXPECT_EQ(row.id(), "brawkit");
}

TEST(RawMetadataProviderSettingsTest, IsEnabledIsExactAndTheArrayIsASet) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    // The list names what is disabled, so an empty one leaves the provider enabled.
    EXPECT_TRUE((RawMetadataProviderSettings{{}, {}}).isEnabled("brawkit"));
    EXPECT_FALSE((RawMetadataProviderSettings{{"brawkit"}, {}}).isEnabled("brawkit"));
    // Matching is case-sensitive, so "BRAWKit" does not disable "brawkit".
    EXPECT_TRUE((RawMetadataProviderSettings{{"BRAWKit"}, {}}).isEnabled("brawkit"));

    const RawMetadataProviderSettings settings{{"r3dkit", "brawkit"}, {{"red", "/opt/red"}}};
    EXPECT_EQ(kbtest::throughText(settings), settings);
    // Three entries, reordered and with "brawkit" twice, must equal the two-entry settings above.
    const auto reordered = RawMetadataProviderSettings::fromJson(json::parse(
        R"({"disabledProviderIDs":["brawkit","r3dkit","brawkit"],"sdkSearchPaths":{"red":"/opt/red"}})"));
    ASSERT_TRUE(reordered);
    EXPECT_EQ(*reordered, settings);
    for (const char* key : {"disabledProviderIDs", "sdkSearchPaths"}) {
        // A fresh copy each time round, so just one key is missing. Neither may be left out, even
        // though both may be empty.
        json doc = toJson(settings);
        doc.erase(key);
        EXPECT_FALSE(RawMetadataProviderSettings::fromJson(doc)) << key;
    }
}
