// The string walker, string shortening and the coding-equation texts.
#include "Json/JsonUtils.h"
#include "Metadata/MxfGenericMetadata.h"

#include <zorvmxf/zorvmxf.h>
#include <zorvmxf/zorvmxf_keys.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace QorLib;
using nlohmann::json;

TEST(JsonUtilsTest, WalkerOffersStringsInKeyOrderAndReplacesOnTrue) {
    json doc = json::parse(R"({"b":["x",{"z":"y","a":"w"}],"a":"v","n":1,"f":false,"0":null,"k":[1.5]})");
    std::vector<std::string> seen;
    JsonUtils::jsonStringWalker(doc, [&](const std::string& value, std::string& replacement) {
        seen.push_back(value);
        replacement = "<" + value + ">";
        return value != "y"; // written into, but refused
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"v", "x", "w", "y"}));
    EXPECT_EQ(doc, json::parse(
                       R"({"b":["<x>",{"z":"y","a":"<w>"}],"a":"<v>","n":1,"f":false,"0":null,"k":[1.5]})"));

    // An exception leaves the strings before it replaced.
    json list = json::array({"a", "b", "c"});
    EXPECT_THROW(JsonUtils::jsonStringWalker(list,
                                             [](const std::string& value, std::string& replacement) {
                                                 if (value == "b")
                                                     throw std::runtime_error("stop");
                                                 replacement = "!";
                                                 return true;
                                             }),
                 std::runtime_error);
    EXPECT_EQ(list, json::array({"!", "b", "c"}));
}

TEST(JsonUtilsTest, ShortenStringValues) {
    struct Case {
        std::string in;
        std::uint32_t max;
        std::string out;
    };
    const Case cases[] = {
        {"abcdefghijklmnop", 10, "abcd[...]mnop"},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, "abcd[...]hijk"}, // grows to 13 bytes
        {"abcdefghijklmnopqrstuvwxyz", 4, "abcd[...]wxyz"},
        {"", 4, ""},
        // A cut inside a UTF-8 character drops that character instead of splitting it.
        {"a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 8, "a\xC3\xA4[...]\xC3\xA4\xC3\xA4"},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 8, "\xE2\x82\xAC[...]\xE2\x82\xAC"},
        {"abcd\xF0\x9F\x98\x80\xF0\x9F\x98\x80wxyz", 8, "abcd[...]wxyz"},
        {"ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80yz", 8, "ab[...]yz"},
    };
    for (const auto& c : cases) {
        json doc = c.in;
        JsonUtils::shortenStringValues(doc, c.max);
        EXPECT_EQ(doc.get<std::string>(), c.out) << c.in;
        EXPECT_NO_THROW((void)doc.dump()) << c.in; // still valid UTF-8
    }

    // Nested strings are shortened; keys, numbers, booleans and null are not.
    const std::string longKey(20, 'k');
    json doc = {{longKey, {{"list", {"0123456789abcdef", 12345678901234LL, true, nullptr}}}}};
    JsonUtils::shortenStringValues(doc, 4);
    EXPECT_EQ(doc, json({{longKey, {{"list", {"0123[...]cdef", 12345678901234LL, true, nullptr}}}}}));

    json empty;
    JsonUtils::shortenStringValues(empty, 4);
    EXPECT_TRUE(empty.is_null());

    // Below the callers' minimum of 4, a string shorter than the kept bytes cannot be cut.
    json tiny = "ab";
    EXPECT_THROW(JsonUtils::shortenStringValues(tiny, 1), std::out_of_range);
}

TEST(JsonUtilsTest, CodingEquationsUseTheKeyTableNames) {
    EXPECT_EQ(json(Mxf::CodingEquations::ItuRBt709),
              json(zorvmxf_key_itu_r_bt_709_coding_equations.item_name));
    EXPECT_EQ(json(Mxf::CodingEquations::ItuRBt2020NonConstantLuminance),
              json(zorvmxf_key_itu_r_bt_2020_non_constant_luminance_coding_equations.item_name));
    EXPECT_EQ(json(zorvmxf_key_itu_r_bt_709_coding_equations.item_name).get<Mxf::CodingEquations>(),
              Mxf::CodingEquations::ItuRBt709);

    const struct {
        json in;
        const char* message;
    } bad[] = {
        {"ITU-R BT.709 Coding Equations ",
         "Invalid string value for Mxf::CodingEquations: \"ITU-R BT.709 Coding Equations \""},
        {0, "Invalid string value for Mxf::CodingEquations: 0"},
        {nullptr, "Invalid string value for Mxf::CodingEquations: null"},
    };
    for (const auto& c : bad) {
        try {
            (void)c.in.get<Mxf::CodingEquations>();
            ADD_FAILURE() << c.in.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(JsonUtilsTest, ValidUtf8TextEscapesOnlyTheBytesThatAreNoCharacter) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain/A001.mxf", "plain/A001.mxf"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
        {"back\\slash", "back\\slash"},
        {"A\xFF\xFE.mxf", "A\\xFF\\xFE.mxf"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},           // a character cut at the end
        {"\xC0\xAF", "\\xC0\\xAF"},                   // overlong form of '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},          // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
        {"\x80x", "\\x80x"},                          // a lone continuation byte
    };
    for (const auto& c : cases) {
        const std::string text = JsonUtils::validUtf8Text(c.in);
        EXPECT_EQ(text, c.out);
        EXPECT_NO_THROW(json(text).dump()) << c.out;
    }
}
