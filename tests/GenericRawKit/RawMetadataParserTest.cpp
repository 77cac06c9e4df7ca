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

TEST(RawMetadataParser, ValuePrefersExactKeysThenTheShortestContainingKey) {
    const RawMetadataFields fields = {{"model", ""},      {"mainmodel", "Cam"}, {"mainlensmodel", "Lens"},
                                      {"iso", "800"},     {"blank", ""},        {"xblankx", "later"},
                                      {"mainiso", "1600"}};
    EXPECT_EQ(P::value(fields, {"ISO", "Model"}), "800");
    // "model" is empty; in the second pass it is also the first (shortest) key containing "model",
    // so that alias gives up rather than pick some other model.
    EXPECT_EQ(P::value(fields, {"Model"}), std::nullopt);
    EXPECT_EQ(P::value(fields, {"Model", "ISO"}), "800");
    EXPECT_EQ(P::value(fields, {"Main:Model"}), "Cam");
    EXPECT_EQ(P::value(fields, {"LensModel"}), "Lens");
    // The first containing key ("blank" itself) is empty: that alias gives up, the next one is tried.
    EXPECT_EQ(P::value(fields, {"blank", "lens"}), "Lens");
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
