// Reading tool JSON: numbers past a double's range, nesting depth, member order and repeated
// members, in objects narrow and wide.
#include "GenericRawKit/ToolJson.h"

#include <gtest/gtest.h>

#include <string>

using namespace kb;
namespace J = ToolJson;

namespace {
std::string nested(std::size_t depth, char open, char close, const std::string& inner = "1") {
    return std::string(depth, open) + inner + std::string(depth, close);
}
} // namespace

TEST(ToolJson, NumbersPastTheRangeOfADoubleCostOnlyTheirOwnValue) {
    const std::string text = R"([{"Main:Make": 1e400, "Main:Model": "EOS", "n": -2E+999, "tiny": 1e-400,
                                  "s": "1e400 \"1e400\"", "list": [1, 1e400, {"x": 9e999}], "big": 123}])";
    const auto asText = J::parse(text, J::Overflow::text);
    const auto& t = asText.at(0);
    EXPECT_EQ(t.at("Main:Make"), "1e400");
    EXPECT_EQ(t.at("n"), "-2E+999");
    EXPECT_EQ(t.at("Main:Model"), "EOS");
    EXPECT_EQ(t.at("tiny"), 0.0); // underflow reads as nlohmann reads it
    EXPECT_EQ(t.at("s"), "1e400 \"1e400\"");
    EXPECT_EQ(t.at("list").dump(), R"([1,"1e400",{"x":"9e999"}])");
    EXPECT_EQ(t.at("big"), 123);

    const auto asNull = J::parse(text, J::Overflow::null);
    EXPECT_TRUE(asNull.at(0).at("Main:Make").is_null());
    EXPECT_EQ(asNull.at(0).at("list").dump(), R"([1,null,{"x":null}])");
    // A digit string longer than any double is out of range too.
    EXPECT_EQ(J::parse("[" + std::string(400, '9') + "]", J::Overflow::text).at(0), std::string(400, '9'));
}

TEST(ToolJson, NestingIsBoundedAndOtherFailuresStayParseErrors) {
    EXPECT_NO_THROW(J::parse(nested(J::kMaxDepth, '[', ']'), J::Overflow::text));
    for (std::size_t depth : {J::kMaxDepth + 1, std::size_t(30'000), std::size_t(100'000)}) {
        SCOPED_TRACE(depth);
        EXPECT_THROW(J::parse(nested(depth, '[', ']'), J::Overflow::text), ToolJsonError);
    }
    std::string objects;
    for (int i = 0; i < 30'000; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(30'000, '}');
    EXPECT_THROW(J::parse(objects, J::Overflow::text), ToolJsonError);
    // The depth test also holds when an overflowing number sends the text round a second time.
    EXPECT_THROW(J::parse(nested(30'000, '[', ']', "1e400"), J::Overflow::null), ToolJsonError);

    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "[1] x", "nul"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(J::parse(bad, J::Overflow::text), ToolJsonError);
    }
    EXPECT_EQ(J::parse("42", J::Overflow::text), 42);
}

TEST(ToolJson, MembersKeepTheirOrderAndARepeatedMemberItsFirstPlace) {
    for (int width : {3, 100}) { // below and above the width where objects get an index
        SCOPED_TRACE(width);
        std::string text = R"({"z": 1, "a": {"k": [true, null]})";
        for (int i = 0; i < width; ++i)
            text += ",\"m" + std::to_string(i) + "\": " + std::to_string(i);
        text += R"(, "z": "last", "a": 2})";
        const auto v = J::parse(text, J::Overflow::text);
        ASSERT_EQ(v.size(), static_cast<std::size_t>(width) + 2);
        auto it = v.begin();
        EXPECT_EQ(it.key(), "z");
        EXPECT_EQ(it.value(), "last");
        ++it;
        EXPECT_EQ(it.key(), "a");
        EXPECT_EQ(it.value(), 2);
        EXPECT_EQ((++it).key(), "m0");
        EXPECT_EQ(v.at("m" + std::to_string(width - 1)), width - 1);
    }
}

TEST(ToolJson, AWideObjectWrittenTwiceKeepsTheFirstOrderAndTheLastValues) {
    // Every member again in reverse order: each lookup of the second half hits the index, which has
    // grown many times over the first.
    const int width = 5000;
    std::string text = "{";
    for (int i = 0; i < width; ++i)
        text += "\"Doc1:Tag" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    for (int i = width - 1; i >= 0; --i)
        text += "\"Doc1:Tag" + std::to_string(i) + "\": \"v" + std::to_string(i) + (i ? "\"," : "\"}");
    const auto v = J::parse(text, J::Overflow::text);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(width));
    int i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
        ASSERT_EQ(it.key(), "Doc1:Tag" + std::to_string(i));
        ASSERT_EQ(it.value(), "v" + std::to_string(i));
    }
}
