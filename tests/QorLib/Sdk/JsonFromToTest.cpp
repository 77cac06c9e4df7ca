// The decoder-parameter JSON document both ways, the element writer's rules and the read failures.
#include <gtest/gtest.h>

#include "Metadata/Sdk/JsonFromTo.h"
#include "Metadata/Sdk/nlohmannJsonFromTo.h"
#include "Result.h"
#include "SdkSamples.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>

#include <functional>
#include <limits>
#include <string>

using namespace QorLib;
using namespace QorLib::Sdk;
namespace Meta = ZorvImageSdk::Metadata;

namespace {

// Returns a marker text when nothing is thrown, so that a missing exception fails the comparison
// and shows up in the output.
std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Compact output with the keys in alphabetical order, which is how nlohmann::json keeps objects.
// The order in which properties were set is therefore lost in the expected texts.
std::string elementJson(const MetaElementPtr& e) {
    nlohmann::json j;
    to_json(j, *e);
    return j.dump();
}

} // namespace

TEST(JsonFromToTest, DecoderParameterDocuments) {
    // A record with nothing set becomes null and not an empty object.
    EXPECT_EQ(toJson(ZorvRawDecoderParameters{}), "null");
    EXPECT_EQ(fromJson<ZorvRawDecoderParameters>("null"), ZorvRawDecoderParameters{});
    // A document that is valid JSON but no object reads as an empty record and raises no error.
    EXPECT_EQ(fromJson<ZorvRawDecoderParameters>("[1,2]"), ZorvRawDecoderParameters{});

    ZorvRawDecoderParameters sharpness;
    sharpness.textureGen1Override = TextureGen1Override{std::nullopt, std::nullopt, 2.0f, std::nullopt};
    // Unset values are not treated alike inside this block: detail, strength and sharpness are
    // written as null, while an unset mode is left out. Unset members at the top level are left
    // out too.
    EXPECT_EQ(toJson(sharpness),
              "{\"textureGen1Override\":{\"detailOverride\":null,\"noiseReductionStrengthOverride\":"
              "null,\"sharpnessOverride\":2.0}}");

    ZorvRawDecoderParameters raw = SdkSamples::fullRaw();
    raw.tintOverride = 0.1f; // widened to double, not rounded
    // With a mode set, its key has to appear, unlike in the document above.
    raw.textureGen1Override->noiseReductionModeOverride = noiseReductionModeDnz2;
    EXPECT_EQ(
        toJson(raw),
        "{\"applyFlip\":true,\"applyFlop\":false,\"colorTemperatureOverride\":5600,\"debayer\":{"
        "\"dbq5SwParams\":{"
        "\"finetuneBlue\":30,\"finetuneGreen\":20,\"finetuneRed\":10},\"mode\":\"DBQ5SW\"},"
        "\"exposureIndexOverride\":800,\"inputBinning\":\"bin2x2\",\"inputCrop\":{\"displayHeightOverride\":"
        "2160,"
        "\"displayWidthOverride\":4096,\"displayXOffsetOverride\":16,\"displayYOffsetOverride\":8},"
        "\"outputScaling\":{\"targetHeight\":1080,\"targetWidth\":1920},\"textureGen1Override\":{"
        "\"detailOverride\":0.75,\"noiseReductionModeOverride\":\"dnz2\",\"noiseReductionStrengthOverride\":"
        "0.5,"
        "\"sharpnessOverride\":1.25},\"tintOverride\":0.10000000149011612,\"transferCurveOverride\":"
        "\"linear\","
        "\"userPixelMask\":{\"pixelCoordinate\":[{\"xPos\":10,\"yPos\":20},{\"xPos\":30,\"yPos\":40}]}}");
    // Reading narrows 0.10000000149011612 back to the very same float, so exact equality holds.
    EXPECT_EQ(fromJson<ZorvRawDecoderParameters>(toJson(raw)), raw);

    // Checks the round trip only, so the exact text of this record is not pinned here.
    ZorvCoreDecoderParameters core = SdkSamples::fullCore();
    core.fitAspectMode = FitAspectMode::cropped;
    core.lensSqueezeOverride = 1.5f;
    EXPECT_EQ(fromJson<ZorvCoreDecoderParameters>(toJson(core)), core);

    ZorvRawDecoderParameters emptyMask;
    // A mask without coordinates is not the same as no mask: it is written as an empty list and
    // must come back as a mask that is present, or the comparison fails.
    emptyMask.userPixelMask = UserPixelMask{};
    EXPECT_EQ(toJson(emptyMask), "{\"userPixelMask\":{\"pixelCoordinate\":[]}}");
    EXPECT_EQ(fromJson<ZorvRawDecoderParameters>(toJson(emptyMask)), emptyMask);
}

TEST(JsonFromToTest, ReadingRules) {
    // A lenient document: null, a fraction, a boolean in place of a number, and keys that this
    // record does not know. proxyMode is one of those; the core parameters do read it.
    const auto raw = fromJson<ZorvRawDecoderParameters>(
        R"({"applyFlip":null,"colorTemperatureOverride":5600.7,"exposureIndexOverride":true,"proxyMode":"x",
            "textureGen1Override":{"detailOverride":null,"noiseReductionModeOverride":"dnz2"},"unknown":1})");
    // The member is optional, so this checks that null left it unset; a stored false would count
    // as true here.
    EXPECT_FALSE(raw.applyFlip);
    // The fraction is cut off, not rounded: 5600.7 would otherwise give 5601.
    EXPECT_EQ(raw.colorTemperatureOverride, 5600u);
    // A boolean is taken as a number, true as 1. The reverse is refused, as the applyFlop case in
    // the next test shows.
    EXPECT_EQ(raw.exposureIndexOverride, 1u);
    // A null key and a missing one both end as unset.
    EXPECT_EQ(raw.textureGen1Override,
              (TextureGen1Override{noiseReductionModeDnz2, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(JsonFromToTest, BadDocuments) {
    struct Case {
        const char* what;
        const char* json;
        std::string text;
    };
    // Each document holds one mistake. Some look close to what is allowed elsewhere: null is fine
    // for applyFlip but not for inputBinning. 4294967296 is 2^32, one more than 32 unsigned bits
    // can hold, and 1e39 is above the largest float of about 3.4e38.
    const Case cases[] = {
        {"syntax", "{",
         "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing "
         "object key - unexpected end of input; expected string literal"},
        {"debayer without mode", R"({"debayer":{}})",
         "[json.exception.out_of_range.403] key 'mode' not found"},
        {"crop not an object", R"({"inputCrop":5})",
         "[json.exception.type_error.304] cannot use at() with number"},
        {"flop as a number", R"({"applyFlop":1})",
         "[json.exception.type_error.302] type must be boolean, but is number"},
        {"temperature as text", R"({"colorTemperatureOverride":"5600"})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {"binning null", R"({"inputBinning":null})",
         "[json.exception.type_error.302] type must be string, but is null"},
        {"coordinates not a list", R"({"userPixelMask":{"pixelCoordinate":{}}})",
         "[json.exception.type_error.302] type must be array, but is object"},
        {"unknown fit", R"({"fitAspectMode":"stretched"})",
         "toFitAspectMode() fails for invalid value: stretched"},
        {"negative temperature", R"({"colorTemperatureOverride":-1})",
         "JSON number -1 of 'colorTemperatureOverride' is out of range."},
        {"temperature past 32 bits", R"({"colorTemperatureOverride":4294967296})",
         "JSON number 4294967296 of 'colorTemperatureOverride' is out of range."},
        {"huge fraction", R"({"inputCrop":{"displayWidthOverride":1e300,"displayHeightOverride":1,
                             "displayXOffsetOverride":0,"displayYOffsetOverride":0}})",
         "JSON number 1e+300 of 'displayWidthOverride' is out of range."},
        {"tint past float", R"({"tintOverride":1e39})",
         "JSON number 1e+39 of 'tintOverride' is out of range."},
    };
    for (const Case& c : cases) {
        const std::string text = thrownText([&] { fromJson<ZorvRawDecoderParameters>(c.json); });
        // Searches for the message instead of comparing it whole, so text around it does not
        // matter. The label tells which case failed.
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
    }
    // Here the key is read, so null is an error, whereas the raw parameters pass over proxyMode
    // without looking at its value.
    EXPECT_EQ(thrownText([] { fromJson<ZorvCoreDecoderParameters>(R"({"proxyMode":null})"); }),
              "[json.exception.type_error.302] type must be string, but is null");
}

// All properties go into one element, and the expected text shows the result of each rule.
// Properties missing from that text were dropped by the writer.
TEST(JsonFromToTest, ElementWriterRules) {
    auto e = Meta::makeMetaElement("root");
    // Written as the number 1, not as true.
    e->setProperty("flag", Meta::makePropertyValue(true));
    // Integers are written as signed 64-bit values, so the largest unsigned one comes out as -1.
    e->setProperty("big", Meta::makePropertyValue(std::numeric_limits<std::uint64_t>::max()));
    e->setProperty("real", Meta::makePropertyValue(2.5f));
    // Real numbers keep six decimals: 1e-7 becomes 0.0 and a third becomes 0.333333. The decoder
    // parameters above differ in this and write the widened double in full.
    e->setProperty("tiny", Meta::makePropertyValue(1e-7f));
    e->setProperty("third", Meta::makePropertyValue(1.0f / 3.0f));
    // Blobs become Base64 text: the bytes 1, 2, 3 give AQID.
    e->setProperty("blob", Meta::makePropertyValue(ZorvImageSdk::Types::Blob{1, 2, 3}));
    e->setProperty("shorts", Meta::makePropertyValue(ZorvImageSdk::Types::UInt16Array{1, 65535}));
    // An empty array is left out altogether, as is the empty string further down.
    e->setProperty("noFloats", Meta::makePropertyValue(ZorvImageSdk::Types::FloatArray{}));
    e->setProperty("floats", Meta::makePropertyValue(ZorvImageSdk::Types::FloatArray{0.1f}));
    // Within a list an empty blob keeps its place as an empty string, so the number of entries is
    // preserved.
    e->setProperty("blobs", Meta::makePropertyValue(ZorvImageSdk::Types::BlobArray{{255}, {}}));
    e->setProperty("text", Meta::makePropertyValue("Kurv4"));
    e->setProperty("noText", Meta::makePropertyValue(""));
    // Written as the text 24000/1001, which keeps the exact fraction.
    e->setProperty("ratio", Meta::makePropertyValue(ZorvImageSdk::Types::Rational{24000, 1001}));
    // A sub-element without content is written as null and not left out.
    e->createSubElement("empty");
    e->createSubElement("twice")->setProperty("a", Meta::makePropertyValue(std::uint8_t{1}));
    // Of two sub-elements with the same name the last one wins; they are not merged, so the
    // property a is gone.
    e->createSubElement("twice")->setProperty("b", Meta::makePropertyValue(std::uint8_t{2}));
    e->createSubElement("text"); // a sub-element replaces the property of its name
    EXPECT_EQ(elementJson(e),
              "{\"big\":-1,\"blob\":\"AQID\",\"blobs\":[\"/w==\",\"\"],\"empty\":null,\"flag\":1,"
              "\"floats\":[0.1],\"ratio\":\"24000/1001\",\"real\":2.5,\"shorts\":[1,65535],\"text\":null,"
              "\"third\":0.333333,\"tiny\":0.0,\"twice\":{\"b\":2}}");
    EXPECT_EQ(elementJson(Meta::makeMetaElement("bare")), "null");
}

TEST(JsonFromToTest, ElementRecordsAreWriteOnly) {
    EXPECT_EQ(toJson(PixelFormatConverterParameters{PixelFormat::RgbFloatInterleaved}),
              "{\"targetPixelFormat\":\"rgb/float/interleaved\"}");
    EXPECT_EQ(toJson(ZorvRawFrameCaptureSet{800, 2, 5600, -0.5f}),
              "{\"colorTemperature\":5600,\"exposureIndex\":800,\"ndFilterIndex\":2,\"tint\":-0.5}");
    // Caught by hand and not through thrownText, because the error code is checked as well.
    try {
        fromJson<LookDescriptor>("{}");
        ADD_FAILURE() << "nothing thrown";
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::NOT_IMPLEMENTED);
        EXPECT_STREQ(e.msg(), "IMetaElement from JSON not implemented yet.");
    }
    // The text is parsed before the record type is refused, so broken JSON still reports a syntax
    // error.
    EXPECT_NE(thrownText([] { fromJson<ZorvRawFrameCaptureSet>("{"); }).find("parse_error.101"),
              std::string::npos);
}
