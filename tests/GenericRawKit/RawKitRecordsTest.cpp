// JSON forms of the kit metadata record, the still request and the still answer.
#include "GenericRawKit/RawClipMetadata.h"
#include "GenericRawKit/RawPreviewImage.h"
#include "GenericRawKit/RawPreviewOptions.h"
#include "GenericRawKit/RawRecordJson.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace kb;

TEST(RawClipMetadataJson, MinimalRecordWritesOnlyTheRequiredKeys) {
    kit::RawClipMetadata m;
    EXPECT_EQ(m.toJson(), json::parse(R"({"rawPayload":{},"warnings":[]})"));
    auto back = kit::RawClipMetadata::fromJson(m.toJson());
    EXPECT_EQ(back, m);
    EXPECT_FALSE(back.cameraModel);
}

TEST(RawClipMetadataJson, FullRecordRoundTripsAndNullReadsAsAbsent) {
    kit::RawClipMetadata m;
    m.cameraManufacturer = "ZORV";
    m.duration = 12.5;
    m.timecodeFPS = 23.976;
    m.cdl = "slope 1 1 1";
    m.rawPayload = {{"Model", "CORVEN 47"}, {"ISO", "800"}};
    m.warnings = {"first", "second"};
    EXPECT_EQ(kit::RawClipMetadata::fromJson(json::parse(m.toJson().dump())), m);

    auto nulled = kit::RawClipMetadata::fromJson(
        json::parse(R"({"rawPayload":{},"warnings":[],"cameraModel":null,"unknownKey":5})"));
    EXPECT_FALSE(nulled.cameraModel);

    auto reversed = m;
    reversed.warnings = {"second", "first"};
    EXPECT_NE(reversed, m);
}

TEST(RawClipMetadataJson, StrictReadingFailures) {
    for (const char* text :
         {R"({"warnings":[]})", R"({"rawPayload":{}})", R"({"rawPayload":null,"warnings":[]})",
          R"({"rawPayload":{},"warnings":[],"duration":"12.5"})",
          R"({"rawPayload":{},"warnings":[],"iso":800})", R"({"rawPayload":{"a":1},"warnings":[]})",
          R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(kit::RawClipMetadata::fromJson(json::parse(text)), RawRecordDecodeError);
    }
}

TEST(RawPreviewOptionsJson, EnumTextsAndDefaults) {
    EXPECT_EQ(rawPreviewOutputColorSpaceFromText("Rec709"), RawPreviewOutputColorSpace::rec709);
    EXPECT_FALSE(rawPreviewOutputColorSpaceFromText("rec709"));
    EXPECT_FALSE(rawPreviewOutputColorSpaceFromText("REC709"));
    EXPECT_EQ(toText(RawPreviewOutputColorSpace::rec709), "Rec709");

    RawPreviewOptions o;
    o.maxWidth = 640;
    o.maxHeight = 360;
    o.colorManaged = true;
    o.outputColorSpace = RawPreviewOutputColorSpace::rec709;
    o.quality = 0.86;
    auto j = o.toJson();
    EXPECT_FALSE(j.contains("targetTime"));
    EXPECT_FALSE(j.contains("targetFrame"));
    EXPECT_EQ(j["outputColorSpace"], "Rec709");
    EXPECT_EQ(RawPreviewOptions::fromJson(j), o);

    o.targetFrame = 42;
    o.targetTime = 1.5;
    EXPECT_EQ(RawPreviewOptions::fromJson(json::parse(o.toJson().dump())), o);

    auto noQuality = j;
    noQuality.erase("quality");
    EXPECT_THROW(RawPreviewOptions::fromJson(noQuality), RawRecordDecodeError);
    auto badSpace = j;
    badSpace["outputColorSpace"] = "rec709";
    EXPECT_THROW(RawPreviewOptions::fromJson(badSpace), RawRecordDecodeError);
    auto integralDouble = j;
    integralDouble["maxWidth"] = 640.0;
    EXPECT_EQ(RawPreviewOptions::fromJson(integralDouble).maxWidth, 640);
}

TEST(RawPreviewImageJson, BytesRoundTripThroughBase64) {
    RawPreviewImage p;
    p.imageData = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff};
    p.imageFormat = RawPreviewImageFormat::png;
    p.width = 640;
    p.height = 360;
    p.sourceLibrary = "mockkit";
    p.appliedGamma = "Kurv4";
    p.warnings = {"poster"};
    auto j = p.toJson();
    EXPECT_EQ(j["imageFormat"], "png");
    EXPECT_TRUE(j["imageData"].is_string());
    EXPECT_EQ(RawPreviewImage::fromJson(json::parse(j.dump())), p);

    auto changed = p;
    changed.imageData.back() = 0xfe;
    EXPECT_NE(changed, p);

    for (const char* key :
         {"imageData", "imageFormat", "width", "sourceLibrary", "warnings", "outputColorSpace"}) {
        auto missing = j;
        missing.erase(key);
        SCOPED_TRACE(key);
        EXPECT_THROW(RawPreviewImage::fromJson(missing), RawRecordDecodeError);
    }
    auto badFormat = j;
    badFormat["imageFormat"] = "tiff";
    EXPECT_THROW(RawPreviewImage::fromJson(badFormat), RawRecordDecodeError);
}
