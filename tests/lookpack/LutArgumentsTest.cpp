// The per-LUT alignment of lookpack's design data and keys over the raw command line.
#include <gtest/gtest.h>

#include "LutArguments.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One command line and the result expected from aligning it. The option parser's lists go in
// without positions, and a list with one entry per LUT should come out, holding an empty string
// where a LUT has no value.
struct Case {
    const char* name;
    std::vector<std::string> words;      // after the program name
    // Written by hand and not parsed from words, so a new case must keep the two in step itself,
    // unless a mismatch is what it tests.
    std::vector<std::string> designData; // as the option parser gives them
    std::vector<std::string> designKeys;
    // Compared when the scan succeeds; a case that expects an error leaves both lists empty.
    std::vector<std::string> expectedData;
    std::vector<std::string> expectedKeys;
    const char* error; // nullptr when the scan succeeds
};

// Feeds one case to adjustVectors and accepts either the expected lists or the expected exception
// text. The pointers in argv refer to the strings in c.words, which outlive the call.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> argv{"lookpack"};
    for (const auto& w : c.words)
        argv.push_back(w.c_str());
    // adjustVectors changes its lists in place, so it gets copies and the case stays as written.
    auto data = c.designData;
    auto keys = c.designKeys;
    try {
        Lookpack::adjustVectors(static_cast<int>(argv.size()), argv.data(), data, keys);
        // Reached when nothing was thrown; it fails a case that expected an error, which would
        // otherwise pass unnoticed.
        EXPECT_EQ(c.error, nullptr);
        EXPECT_EQ(data, c.expectedData);
        EXPECT_EQ(keys, c.expectedKeys);
    } catch (const std::exception& e) {
        // Stops before the text comparison when no error was expected, and shows the exception's
        // message instead.
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_STREQ(e.what(), c.error);
    }
}

TEST(LutArgumentsTest, DesignDataAndKeysLandAtTheirLut) {
    // In the case with three LUTs the parser delivers {"a.zip", "c.zip"}. The words show a -d
    // after the first and third LUT, so an empty string goes in at index 1 and c.zip moves to
    // index 2.
    const Case cases[] = {
        {"one LUT, nothing optional", {"-l", "a.cube", "-c", "GMX4/D65/Kurv4"}, {}, {}, {""}, {""}, nullptr},
        {"data after the second LUT",
         {"-l", "a", "-c", "x", "-l", "b", "-c", "y", "-d", "b.zip"},
         {"b.zip"},
         {},
         {"", "b.zip"},
         {"", ""},
         nullptr},
        {"any order, joined forms",
         {"--lut=a", "-kK1", "--design-data=a.zip", "--color-space=x", "-l", "b", "-cy", "--design-key",
          "K2"},
         {"a.zip"},
         {"K1", "K2"},
         {"a.zip", ""},
         {"K1", "K2"},
         nullptr},
        {"three LUTs, middle one bare",
         {"-l", "a", "-c", "x", "-d", "a.zip", "-l", "b", "-c", "y", "-l", "c", "-c", "z", "-d", "c.zip"},
         {"a.zip", "c.zip"},
         {},
         {"a.zip", "", "c.zip"},
         {"", "", ""},
         nullptr},
        {"a path with commas is one word", {"-l", "my,look.cube", "-c", "x"}, {}, {}, {""}, {""}, nullptr},
    };
    for (const auto& c : cases)
        run(c);
}

TEST(LutArgumentsTest, MisplacedOptionsAreNamed) {
    // LUTs are numbered from 1 in the messages. "Arguments for Lut 2" reports options repeated
    // after one LUT, whereas the shorter "args" form means that the list is longer than the number
    // of LUTs; those two cases have no such option in their words at all. With two LUTs and then
    // one colour space, LUT 1 is blamed, because the next LUT began before it had one.
    const Case cases[] = {
        {"colour space first",
         {"-c", "x", "-l", "a"},
         {},
         {},
         {},
         {},
         "Argument --color-space present before first Lut argument."},
        {"key first",
         {"--design-key=k", "-l", "a", "-c", "x"},
         {},
         {"k"},
         {},
         {},
         "Argument --design-key present before first Lut argument."},
        {"two colour spaces",
         {"-l", "a", "-c", "x", "-c", "y"},
         {},
         {},
         {},
         {},
         "Too many --color-space arguments for Lut 1"},
        {"two data for LUT 2",
         {"-l", "a", "-c", "x", "-l", "b", "-c", "y", "-d", "1", "-d", "2"},
         {"1", "2"},
         {},
         {},
         {},
         "Too many --design-data arguments for Lut 2"},
        {"two LUTs then one colour space",
         {"-l", "a", "-l", "b", "-c", "x"},
         {},
         {},
         {},
         {},
         "Missing --color-space arg for Lut 1"},
        {"one LUT without colour space", {"-l", "a"}, {}, {}, {}, {}, "Missing --color-space arg for Lut 1"},
        {"second LUT without colour space",
         {"-l", "a", "-c", "x", "-l", "b"},
         {},
         {},
         {},
         {},
         "Missing --color-space arg for Lut 2"},
        {"more data than LUTs",
         {"-l", "a", "-c", "x"},
         {"1", "2"},
         {},
         {},
         {},
         "Too many --design-data args"},
        {"more keys than LUTs", {"-l", "a", "-c", "x"}, {}, {"1", "2"}, {}, {}, "Too many --design-key args"},
    };
    for (const auto& c : cases)
        run(c);
}

// A LUT file named "-dark.cube" is a value to the option parser but a design-data option to the
// scan: the padding would then be inserted past the end of the parsed list.
TEST(LutArgumentsTest, ValuesThatLookLikeOptionsAreRefusedNotInsertedPastTheEnd) {
    // "-dark.cube" reads as -d joined to "ark.cube", so LUT 1 seems to have data while the list is
    // empty. Padding for LUT 2 would belong at index 1 of a list of length 0.
    run({"dash-named LUT",
         {"-l", "-dark.cube", "-c", "Rec.709/D65/BT.1886", "-l", "b.cube", "-c", "Rec.2020/D65/PQ", "-l",
          "c.cube", "-c", "GMX4/D65/Kurv4"},
         {},
         {},
         {},
         {},
         "Inconsistent --design-data arguments"});
    // The same for keys: the note "-keep" reads as -k with the value "eep".
    run({"look note starting with -k",
         {"-l", "a", "-c", "x", "-n", "-keep", "-l", "b", "-c", "y", "-l", "c", "-c", "z"},
         {},
         {},
         {},
         {},
         "Inconsistent --design-key arguments"});
}

} // namespace
