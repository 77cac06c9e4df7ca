// Flattening of tool JSON into normalised keys, alias lookup and the text helpers.
#include "GenericRawKit/RawMetadataParser.h"
#include "GenericRawKit/TextDecoding.h"

#include <gtest/gtest.h>

using namespace kb;
namespace P = RawMetadataParser;

TEST(RawMetadataParser, NormalizeKeepsLowerCaseLettersAndDigitsOnly) {
    EXPECT_EQ(P::normalize("QuickTime:Model"), "quicktimemodel");
    EXPECT_EQ(P::normalize("format.tags.com.apple.proapps.manufacturer"),
              "formattagscomappleproappsmanufacturer");
    EXPECT_EQ(P::normalize("@_ -[]."), "");
    EXPECT_EQ(P::normalize("Größe_ÄB²"), "größeäb²");
}

TEST(RawMetadataParser, FlattensNestedObjectsButNotArrays) {
    const auto fields = P::normalizedJSONFields(R"({
        "format": {"tags": {"com.apple.proapps.manufacturer": "X"}},
        "streams": [{"codec_name": "h264"}, {"codec_name": "aac"}],
        "a": [1, 2, "x"], "empty": [], "flag": true, "none": null, "rate": 29.97})");
    EXPECT_EQ(fields.at("formattagscomappleproappsmanufacturer"), "X");
    EXPECT_EQ(fields.at("streams"), R"({"codec_name":"h264"}, {"codec_name":"aac"})");
    EXPECT_FALSE(fields.count("codecname"));
    EXPECT_EQ(fields.at("a"), "1, 2, x");
    EXPECT_EQ(fields.at("empty"), "");
    EXPECT_EQ(fields.at("flag"), "true");
    EXPECT_EQ(fields.at("none"), "null");
    EXPECT_EQ(fields.at("rate"), "29.97");
}

TEST(RawMetadataParser, RecordsOfATopLevelArrayMergeInOrder) {
    const auto fields =
        P::normalizedJSONFields(R"([{"Main:Model": "A", "Main:Make": "M"}, {"Main:Model": "B"}])");
    EXPECT_EQ(fields.at("mainmodel"), "B");
    EXPECT_EQ(fields.at("mainmake"), "M");
    EXPECT_TRUE(P::normalizedJSONFields("[]").empty());
    EXPECT_TRUE(P::normalizedJSONFields(R"([1, {"a": "b"}])").empty());
    EXPECT_THROW(P::normalizedJSONFields("42"), RawMetadataParseError);
    EXPECT_THROW(P::normalizedJSONFields("{"), RawMetadataParseError);
}

TEST(RawMetadataParser, ValuePrefersExactKeysThenTheShortestEndingKey) {
    const RawMetadataFields fields = {
        {"model", ""}, {"mainmodel", "Cam"}, {"mainlensmodel", "Lens"},   {"iso", "800"},
        {"blank", ""}, {"xblank", "later"},  {"mainimageheight", "2160"}, {"mainiso", "1600"}};
    EXPECT_EQ(P::value(fields, {"ISO", "Model"}), "800");
    // "model" is empty; the tag Model behind the group Main: counts as exact.
    EXPECT_EQ(P::value(fields, {"Model"}), "Cam");
    EXPECT_EQ(P::value(fields, {"Lens", "ISO"}), "800"); // any alias's exact key before containment
    EXPECT_EQ(P::value(fields, {"Main:Model"}), "Cam");
    EXPECT_EQ(P::value(fields, {"LensModel"}), "Lens");
    // Empty fields are passed over: "xblank" is the shortest key ending with "blank" with a value.
    EXPECT_EQ(P::value(fields, {"blank", "lens"}), "later");
    // A key that merely contains the alias is no match: "EI" is not in "mainimageheight".
    EXPECT_EQ(P::value(fields, {"EI"}), std::nullopt);
    EXPECT_EQ(P::value(fields, {"nothing"}), std::nullopt);
    // An alias with no letters or digits matches every key; the shortest is "iso".
    EXPECT_EQ(P::value(fields, {"--"}), "800");
}

TEST(TextDecoding, RepairsUtf8AndTrimsUnicodeSpace) {
    EXPECT_EQ(decodeUtf8Replacing("ok é"), "ok é");
    EXPECT_EQ(decodeUtf8Replacing("a\xFF"
                                  "b\xE2\x82"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(trimWhitespace(" \t\n word two \r\n\xC2\xA0"), "word two");
    EXPECT_EQ(nilIfBlank(" \n\t "), std::nullopt);
    EXPECT_EQ(nilIfBlank("  word  "), "word");
}

TEST(RawMetadataParser, ExifToolGroupPrefixesDoNotHideTheWantedTag) {
    // -G3 output: every tag behind its document; the lens, device and maker-note models sort and
    // stand before the camera's, one of them empty.
    const auto fields = P::normalizedJSONFields(R"([{"Main:DeviceModel": "", "Main:KodakModel": "K",
        "Main:LensModel": "RF24-70mm", "Doc1:Model": "Embedded", "Main:Model": "Canon EOS R5",
        "Doc1:Make": "DocMaker", "Doc2:SerialNumber": "S2"}])");
    EXPECT_EQ(P::value(fields, {"Model"}), "Canon EOS R5");
    EXPECT_EQ(P::value(fields, {"Make"}), "DocMaker"); // an embedded document's tag when Main lacks it
    EXPECT_EQ(P::value(fields, {"Serial Number"}), "S2");
    EXPECT_EQ(P::value(fields, {"Device Model", "Lens Model"}), "RF24-70mm");
}

TEST(RawMetadataParser, OutOfRangeNumbersAndDeepNestingAreParseOutcomes) {
    // ExifTool prints a Make of 1e400 as an unquoted number: it stays text, the rest is kept.
    const auto fields = P::normalizedJSONFields(
        R"([{"Main:Make": 1e400, "Main:Model": "EOS", "Main:Offsets": [1, -1e999]}])");
    EXPECT_EQ(fields.at("mainmake"), "1e400");
    EXPECT_EQ(fields.at("mainmodel"), "EOS");
    EXPECT_EQ(fields.at("mainoffsets"), "1, -1e999");

    const std::string deep = std::string(30'000, '[') + std::string(30'000, ']');
    EXPECT_THROW(P::normalizedJSONFields(deep), RawMetadataParseError);
    EXPECT_THROW(P::normalizedJSONFields("{\"a\":" + deep + "}"), RawMetadataParseError);

    // Trees parsed elsewhere are checked before they are walked or printed.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    auto* innerArray = &array;
    auto* innerObject = &object;
    for (int i = 0; i < 100'000; ++i) {
        innerArray->push_back(nlohmann::ordered_json::array());
        innerArray = &innerArray->back();
        innerObject = &(*innerObject)["a"];
        *innerObject = nlohmann::ordered_json::object();
    }
    EXPECT_THROW(P::leafText(array), RawMetadataParseError);
    RawMetadataFields into;
    EXPECT_THROW(P::flatten(object, std::nullopt, into), RawMetadataParseError);
}
