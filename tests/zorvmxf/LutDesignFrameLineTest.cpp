// JSON payloads of the 3D-LUT design data and frame-line sets: valid JSON both ways, escapes undone on
// reading, values never taken for keys.
#include "MxfTestSource.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace mxftest;

namespace {

// Sends records through the library's JSON writers and readers and checks the text in between with
// nlohmann::json, so a mistake shared by writer and reader still shows. A writer returns the
// number of bytes written, and that count is both the length parsed here and the length given to
// the reader. designRecord supplies texts with quotes, a tab and a backslash but no design value,
// which the calling test adds. The value the design data reader stores is released by its own free
// call. The case tables feed hand-written JSON, some of it malformed, straight to the readers.
zorvmxf_lut_design_data_t designRecord() {
    zorvmxf_lut_design_data_t r{};
    std::strcpy(r.design_key, "key \"quoted\"\tand tab");
    r.design_key_length = static_cast<uint32_t>(std::strlen(r.design_key));
    std::strcpy(r.file_name, "looks/day\\1.cube");
    r.file_name_length = static_cast<uint32_t>(std::strlen(r.file_name));
    std::strcpy(r.lut_identifier, "lut-0");
    r.lut_identifier_length = 5;
    r.drt_type = 1;
    r.cdl_applied = 1;
    r.cdl_applied_present = 1;
    return r;
}

} // namespace

TEST(LutDesignData, WritesValidJsonAndReadsItBack) {
    initLibrary();
    uint8_t value[] = {0, 1, 2, 250, 251, 252, 253};
    zorvmxf_lut_design_data_t r = designRecord();
    r.design_value = value;
    r.design_value_length = sizeof value;
    char buffer[2096];
    const int32_t n = zorvmxf_metadata_convert_lut_design_data_to_json(&r, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    const nlohmann::json j = nlohmann::json::parse(std::string(buffer, static_cast<size_t>(n)));
    EXPECT_EQ(j["lut3DDesignKey"], "key \"quoted\"\tand tab");
    EXPECT_EQ(j["lut3DDrtType"], "ZORV");
    EXPECT_EQ(j["lut3DCDLApplied"], true);
    // Base64 of the seven bytes: 0 1 2 gives AAEC, 250 251 252 gives +vv8, and the single 253
    // gives /Q==. The values are picked well for this, as they bring in both special characters
    // and the padding.
    EXPECT_EQ(j["lut3DDesignValue"], "AAEC+vv8/Q==");
    EXPECT_EQ(std::string(buffer).substr(0, 1), "{");
    // Building the string from the bare buffer stops at the terminator, so this also shows that
    // the text ends after exactly n bytes, with the terminator not counted in n.
    EXPECT_EQ(std::string(buffer).substr(static_cast<size_t>(n) - 3), "\n}\n");

    zorvmxf_lut_design_data_t back{};
    ASSERT_EQ(zorvmxf_metadata_convert_lut_design_data_from_json(&back, buffer, static_cast<size_t>(n)), 0);
    EXPECT_STREQ(back.design_key, r.design_key);
    EXPECT_STREQ(back.file_name, r.file_name);
    EXPECT_STREQ(back.lut_identifier, "lut-0");
    // Lengths count the unescaped text: the backslash in the file name is one character here,
    // though JSON writes it as two.
    EXPECT_EQ(back.file_name_length, r.file_name_length);
    EXPECT_EQ(back.drt_type, 1u);
    EXPECT_EQ(back.cdl_applied, 1);
    EXPECT_EQ(back.cdl_applied_present, 1);
    // Has to stop the test on a mismatch, because the memcmp below reads that many bytes from
    // back.design_value.
    ASSERT_EQ(back.design_value_length, sizeof value);
    EXPECT_EQ(std::memcmp(back.design_value, value, sizeof value), 0);
    zorvmxf_metadata_convert_lut_design_data_from_json_free(&back);
    EXPECT_EQ(back.design_value, nullptr);
}

TEST(LutDesignData, OptionalMembersAndEmptyValue) {
    initLibrary();
    zorvmxf_lut_design_data_t r{};
    std::strcpy(r.lut_identifier, "x");
    // 7 has no name in the JSON, so the writer leaves the member out and still succeeds.
    r.drt_type = 7;
    char buffer[512];
    const int32_t n = zorvmxf_metadata_convert_lut_design_data_to_json(&r, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    const nlohmann::json j = nlohmann::json::parse(std::string(buffer, static_cast<size_t>(n)));
    EXPECT_EQ(j["lut3DDesignValue"], "");
    // The member depends on cdl_applied_present, not on cdl_applied: with the flag at 0 it is
    // absent rather than false, and reading it back keeps the flag at 0.
    EXPECT_FALSE(j.contains("lut3DCDLApplied"));
    EXPECT_FALSE(j.contains("lut3DDrtType"));
    EXPECT_FALSE(j.contains("lut3DFilename"));
    zorvmxf_lut_design_data_t back{};
    ASSERT_EQ(zorvmxf_metadata_convert_lut_design_data_from_json(&back, buffer, static_cast<size_t>(n)), 0);
    EXPECT_EQ(back.design_value_length, 0u);
    EXPECT_EQ(back.cdl_applied_present, 0);
    // Comes last because buffer is reused, and the earlier checks need the full text in it.
    EXPECT_EQ(zorvmxf_metadata_convert_lut_design_data_to_json(&r, buffer, 20), -12);
}

TEST(LutDesignData, ReaderCases) {
    initLibrary();
    // drt is checked for failing input too. Names are compared whole, so "ZORVISH" does not pass
    // as "ZORV"; it gives 0 without an error, while the bare word maybe is not JSON and gives -9.
    struct Case {
        const char* json;
        int32_t code;
        uint32_t drt;
    } cases[] = {
        {R"({"lut3DDrtType" : "Custom"})", 0, 2},
        {R"({"lut3DDrtType" : "ZORVISH"})", 0, 0},
        {R"({"lut3DCDLApplied" : maybe})", -9, 0},
        {R"([1, 2])", -9, 0},
        {R"({"lut3DID" : ")", -9, 0},
        // A value that reads like a key name is still a value.
        {R"({"lut3DFilename" : "lut3DDrtType", "x" : "ZORV"})", 0, 0},
    };
    for (const Case& c : cases) {
        zorvmxf_lut_design_data_t r{};
        EXPECT_EQ(zorvmxf_metadata_convert_lut_design_data_from_json(&r, c.json, std::strlen(c.json)), c.code)
            << c.json;
        EXPECT_EQ(r.drt_type, c.drt) << c.json;
        // The free call is made after failed reads as well, so it has to cope with a record that
        // never received a value.
        zorvmxf_metadata_convert_lut_design_data_from_json_free(&r);
    }
}

TEST(FrameLines, RoundTripWithEscapedNames) {
    initLibrary();
    zorvmxf_frameline_rect_t a{1, "master \"A\"", 10, 20, 1900, 1000};
    zorvmxf_frameline_rect_t b{2, "aux\nB", 0, 0, 64, 32};
    // Usage 9 is not a known one: it is written as "inactive" and comes back as 0, so this field
    // does not survive the round trip.
    zorvmxf_frameline_rect_t c{9, "off", 1, 2, 3, 4};
    const zorvmxf_frameline_rect_t* rects[] = {&a, &b, &c};
    char buffer[2096];
    const int32_t n =
        zorvmxf_metadata_convert_frameline_to_json("lines/a\"b.xml", rects, 3, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    const nlohmann::json j = nlohmann::json::parse(std::string(buffer, static_cast<size_t>(n)));
    EXPECT_EQ(j["framelineFilename"], "lines/a\"b.xml");
    ASSERT_EQ(j["framelineRect"].size(), 3u);
    EXPECT_EQ(j["framelineRect"][2]["framelineRectUsage"], "inactive");

    char name[128] = {};
    // Left uninitialised on purpose of the checks below: whatever they compare must have been
    // stored by the reader.
    zorvmxf_frameline_rect_t out[3];
    zorvmxf_frameline_rect_t* outs[] = {&out[0], &out[1], &out[2]};
    uint32_t count = 0;
    ASSERT_EQ(zorvmxf_metadata_convert_frameline_from_json(name, sizeof name, outs, 3, &count, buffer,
                                                           static_cast<size_t>(n)),
              0);
    EXPECT_STREQ(name, "lines/a\"b.xml");
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(out[0].name, "master \"A\"");
    EXPECT_STREQ(out[1].name, "aux\nB");
    EXPECT_EQ(out[0].usage, 1u);
    EXPECT_EQ(out[1].usage, 2u);
    EXPECT_EQ(out[2].usage, 0u);
    EXPECT_EQ(out[0].width, 1900);
    EXPECT_EQ(out[0].top, 20);

    zorvmxf_frameline_rect_t* two[] = {&out[0], &out[1]};
    // Reset so that the 3 expected below can only come from this call.
    count = 0;
    EXPECT_EQ(zorvmxf_metadata_convert_frameline_from_json(name, sizeof name, two, 2, &count, buffer,
                                                           static_cast<size_t>(n)),
              -12);
    // With room for two rectangles the call fails, but count still reports all three, which tells
    // a caller how many to provide.
    EXPECT_EQ(count, 3u);
}

TEST(FrameLines, ReaderCases) {
    initLibrary();
    // -6 stands for JSON without a framelineRect member, -9 for one whose content cannot be used,
    // such as 5 in place of an array. An empty array is valid and gives 0.
    struct Case {
        const char* json;
        int32_t code;
    } cases[] = {
        {R"({"framelineFilename" : "f"})", -6},
        {R"({})", -6},
        {R"({"framelineRect" : [ { "framelineRectUsage" : "main" } ]})", -9},
        {R"({"framelineRect" : [ { "top" : "x" } ]})", -9},
        {R"({"framelineRect" : []})", 0},
        {R"({"framelineRect" : 5})", -9},
    };
    for (const Case& c : cases) {
        char name[32] = "unchanged";
        zorvmxf_frameline_rect_t r[2];
        zorvmxf_frameline_rect_t* rs[] = {&r[0], &r[1]};
        uint32_t count = 0;
        EXPECT_EQ(zorvmxf_metadata_convert_frameline_from_json(name, sizeof name, rs, 2, &count, c.json,
                                                               std::strlen(c.json)),
                  c.code)
            << c.json;
    }
    // A file name behind the rectangles is not read.
    const char* late = R"({"framelineRect" : [], "framelineFilename" : "late"})";
    char name[32] = "unchanged";
    uint32_t count = 0;
    // A null rectangle list with room for 0 is accepted here because the array in the JSON is
    // empty.
    EXPECT_EQ(zorvmxf_metadata_convert_frameline_from_json(name, sizeof name, nullptr, 0, &count, late,
                                                           std::strlen(late)),
              0);
    EXPECT_STREQ(name, "unchanged");
}
