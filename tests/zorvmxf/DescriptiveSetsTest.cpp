// JSON payloads of the descriptive metadata sets: the exact text of the writers, valid JSON with escapes,
// the readers' value rules, and values never taken for keys.
#include "MxfTestSource.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

using namespace mxftest;

namespace {

// Calls one of the JSON writers with a 2096-byte buffer and turns the outcome into text. A
// negative code becomes "error -12", say, so a failed comparison shows the code instead of stray
// buffer contents.
template <typename R> std::string writeSet(int32_t (*writer)(const R*, char*, size_t), const R& record) {
    char buffer[2096];
    const int32_t n = writer(&record, buffer, sizeof buffer);
    // The string is cut by the returned count, not by a terminator, so a writer that reports a
    // wrong length fails the exact comparison. A return of 0 gives an empty string.
    return n < 0 ? std::string("error ") + std::to_string(n) : std::string(buffer, static_cast<size_t>(n));
}

} // namespace

// Pins the layout byte for byte: tabs, a space on both sides of the colon, and a newline after the
// closing brace. The serial number is written as a quoted string, and the package name appears
// although it is empty.
TEST(DescriptiveSets, CameraDeviceTextIsExact) {
    initLibrary();
    zorvmxf_camera_device_info_t cam{};
    std::strcpy(cam.camera_model, "C1");
    cam.camera_serial_number = 12345;
    EXPECT_EQ(writeSet(zorvmxf_metadata_convert_dev_info_to_json, cam),
              "{\n\t\"cameraModel\" : \"C1\",\n\t\"cameraSerialNumber\" : "
              "\"12345\",\n\t\"cameraSoftwarePackageName\" : \"\"\n}\n");
    // Serial numbers above 2^31 stay positive.
    cam.camera_serial_number = 3000000000u;
    // 3000000000 does not fit a signed 32-bit integer. Formatted as one it would read -1294967296,
    // and the search below would find nothing.
    const std::string text = writeSet(zorvmxf_metadata_convert_dev_info_to_json, cam);
    EXPECT_NE(text.find("\"3000000000\""), std::string::npos);
    zorvmxf_camera_device_info_t back{};
    // The reader gets the text with its length, without counting the terminator, and must turn the
    // quoted number back into the same unsigned value.
    ASSERT_EQ(zorvmxf_metadata_convert_dev_info_from_json(&back, text.c_str(), text.size()), 0);
    EXPECT_EQ(back.camera_serial_number, 3000000000u);
    EXPECT_STREQ(back.camera_model, "C1");
}

// Sends text full of JSON special characters through the writer, checks it with an independent
// parser, then reads it back with the library's own reader. Both must return the original
// characters.
TEST(DescriptiveSets, SlateRoundTripsUserTextAsValidJson) {
    initLibrary();
    zorvmxf_rec_slate_t slate{};
    std::strcpy(slate.clip_name, "take");
    std::strcpy(slate.scene, "12\"A\"\tnight/day\\x");
    // Written without escaping, this value would close its own string and add a second "clipName"
    // key with the value y. The check that clipName is still "take" covers that.
    std::strcpy(slate.user_info[0], "x\", \"clipName\": \"y");
    std::strcpy(slate.user_info[1], "line\nbreak");
    slate.circle_take = 1;
    slate.clip_number = 7;
    const std::string text = writeSet(zorvmxf_metadata_convert_rec_slate_to_json, slate);
    // The parser throws on malformed text, so a raw tab, newline or quote left in a value fails
    // the test here.
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["scene"], slate.scene);
    EXPECT_EQ(j["clipName"], "take");
    EXPECT_EQ(j["userInfo"][0]["value"], slate.user_info[0]);
    // The record starts zeroed and these fields are not set. Empty reel number and director are
    // left out of the text, while the camera index is written even when it is zero.
    EXPECT_FALSE(j.contains("reelNumber"));
    EXPECT_FALSE(j.contains("director"));
    EXPECT_TRUE(j.contains("cameraIndex"));

    zorvmxf_rec_slate_t back{};
    ASSERT_EQ(zorvmxf_metadata_convert_rec_slate_from_json(&back, text.c_str(), text.size()), 0);
    EXPECT_STREQ(back.scene, slate.scene);
    EXPECT_STREQ(back.clip_name, "take"); // a value that spells a key is still a value
    // The clip name's value is "take", which is also the name of a key. A reader that searched the
    // text for the key name could fill this field from the wrong place.
    EXPECT_STREQ(back.take, "");
    EXPECT_STREQ(back.user_info[0], slate.user_info[0]);
    EXPECT_STREQ(back.user_info[1], slate.user_info[1]);
    EXPECT_EQ(back.circle_take, 1);
    EXPECT_EQ(back.clip_number, 7);
}

// Covers the lens record in both directions: items left out when they have no valid value, the
// number and ratio notations the reader takes, and the flags it sets.
TEST(DescriptiveSets, LensValuesAndValidity) {
    initLibrary();
    zorvmxf_lens_data_t none{};
    char buffer[2096];
    // A lens record with nothing marked valid gives no text at all: the return is 0, not the
    // length of an empty object.
    EXPECT_EQ(zorvmxf_metadata_convert_lensdata_to_json(&none, buffer, sizeof buffer), 0);

    // "max" comes before "min" to show that key order does not matter. The 0x10 is hexadecimal,
    // which standard JSON does not allow but this reader takes as 16.
    const char* json = R"({"lensLimitsIris" : { "max" : 22, "min" : 0x10 },
                          "lensSqueezeFactor" : "2/1", "lensModel" : "Prime 50", "circleOfConfusion" : 0.025})";
    zorvmxf_lens_data_t lens{};
    ASSERT_EQ(zorvmxf_metadata_convert_lensdata_from_json(&lens, json, std::strlen(json)), 0);
    EXPECT_EQ(lens.iris_limits.min, 16);
    EXPECT_EQ(lens.iris_limits.max, 22);
    EXPECT_EQ(lens.iris_limits_valid, 1);
    EXPECT_EQ(lens.lens_squeeze_factor.num, 2u);
    EXPECT_EQ(lens.lens_squeeze_factor.den, 1u);
    EXPECT_STREQ(lens.lens_model, "Prime 50");
    EXPECT_EQ(lens.lens_model_valid, 1);
    EXPECT_FLOAT_EQ(lens.circle_of_confusion, 0.025f);
    // The text has no zoom limits, so their flag must stay 0 while the iris flag became 1.
    EXPECT_EQ(lens.zoom_limits_valid, 0);

    // The squeeze factor may also be an object with a numerator and a denominator; it fills the
    // same two fields as the string "2/1".
    const char* object = R"({"lensSqueezeFactor" : { "numerator" : 2, "denominator" : 1 }})";
    zorvmxf_lens_data_t lens2{};
    ASSERT_EQ(zorvmxf_metadata_convert_lensdata_from_json(&lens2, object, std::strlen(object)), 0);
    EXPECT_EQ(lens2.lens_squeeze_factor.num, 2u);
    // A zero denominator is refused with an error of its own, not stored as a ratio.
    const char* zero = R"({"lensSqueezeFactor" : "2/0"})";
    EXPECT_EQ(zorvmxf_metadata_convert_lensdata_from_json(&lens2, zero, std::strlen(zero)),
              ZORVMXF_ERR_INVALID);

    // Writes the record that was read above. The hexadecimal 0x10 comes out as plain 16, the ratio
    // in its string form, and the unset zoom limits not at all.
    const std::string text = writeSet(zorvmxf_metadata_convert_lensdata_to_json, lens);
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["lensLimitsIris"]["min"], 16);
    EXPECT_EQ(j["lensSqueezeFactor"], "2/1");
    EXPECT_FALSE(j.contains("lensLimitsZoom"));
}

// The converter record keeps its two factors as whole thousandths, so 1.25 is stored as 1250.
// Reading and writing both run under a locale whose decimal separator is a comma.
TEST(DescriptiveSets, ConverterThousandthsAndLocale) {
    initLibrary();
    // Numbers are written the same whatever the process locale says.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because the next setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string saved = previous ? previous : "C";
    // Number parsing that follows the locale would stop at the point in 1.25 and yield 1. Where
    // this locale is not installed the call changes nothing, and the expectations are the same.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const char* json =
        R"({"converterFocalLenMultiplier" : 1.25, "converterLightLossFactor" : 0.0015, "converterModel" : "X"})";
    zorvmxf_lens_converter_t conv{};
    ASSERT_EQ(zorvmxf_metadata_convert_lensconverter_from_json(&conv, json, std::strlen(json)), 0);
    EXPECT_EQ(conv.focal_length_multiplier, 1250u);
    // 0.0015 is 1.5 thousandths; the fraction is dropped, so 1 is stored.
    EXPECT_EQ(conv.light_loss_factor, 1u);
    const std::string text = writeSet(zorvmxf_metadata_convert_lensconverter_to_json, conv);
    // 1250 thousandths is written with six decimals and a point, although the locale in force
    // would use a comma.
    EXPECT_NE(text.find("\"converterFocalLenMultiplier\" : 1.250000"), std::string::npos) << text;
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    zorvmxf_lens_converter_t empty{};
    char buffer[64];
    EXPECT_EQ(zorvmxf_metadata_convert_lensconverter_to_json(&empty, buffer, sizeof buffer), 0);
}

TEST(DescriptiveSets, ReaderCases) {
    initLibrary();
    // Each row pairs a text with the expected return code. Refused with -9 are a top-level array,
    // a word where a flag belongs, a number of 32 digits and a string that never ends. An empty
    // object, true for a flag and a number with a leading zero are accepted.
    struct Case {
        const char* json;
        int32_t code;
    } cases[] = {
        {R"([1])", -9},
        {R"({})", 0},
        {R"({"circleTake" : "yes"})", -9},
        {R"({"circleTake" : true})", 0},
        {R"({"clipNumber" : 0123})", 0},
        {R"({"clipNumber" : 12345678901234567890123456789012})", -9},
        {R"({"take" : ")", -9},
    };
    for (const Case& c : cases) {
        zorvmxf_rec_slate_t s{};
        EXPECT_EQ(zorvmxf_metadata_convert_rec_slate_from_json(&s, c.json, std::strlen(c.json)), c.code)
            << c.json;
    }
    // The table checks return codes only, so the value is checked separately: 0123 read as octal
    // would give 83.
    zorvmxf_rec_slate_t s{};
    const char* octal = R"({"clipNumber" : 0123})";
    ASSERT_EQ(zorvmxf_metadata_convert_rec_slate_from_json(&s, octal, std::strlen(octal)), 0);
    EXPECT_EQ(s.clip_number, 123); // decimal, not octal
}

// These parameters are kept as raw big-endian bytes rather than as float members, so they are
// compared with memcmp. 0.5 is 3f 00 00 00 and 3.0 is 40 40 00 00, whatever the byte order of the
// host.
TEST(DescriptiveSets, LookVideoParametersAreBigEndianFloats) {
    initLibrary();
    const char* json = R"({"knee" : 0.5, "videoSlope" : { "r" : 1.0, "g" : 2.0, "b" : 3.0 },
        "saturationByHue" : { "red" : 1, "yellow" : 2, "green" : 3, "cyan" : 4, "blue" : 5, "magenta" : 6 }})";
    zorvmxf_look_video_param_t look{};
    ASSERT_EQ(zorvmxf_metadata_convert_look_video_param_from_json(&look, json, std::strlen(json)), 0);
    const uint8_t half[4] = {0x3f, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(look.knee, half, 4), 0);
    const uint8_t three[4] = {0x40, 0x40, 0x00, 0x00};
    // Index 2 is the "b" component, so this also fixes the r, g, b order in the array.
    EXPECT_EQ(std::memcmp(look.video_slope[2], three, 4), 0);
    const std::string text = writeSet(zorvmxf_metadata_convert_look_video_param_to_json, look);
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_DOUBLE_EQ(j["saturationByHue"]["magenta"].get<double>(), 6.0);
    EXPECT_DOUBLE_EQ(j["knee"].get<double>(), 0.5);
}

TEST(DescriptiveSets, AncillaryDeviceValueTypes) {
    initLibrary();
    zorvmxf_ancillary_device_t dev{};
    std::strcpy(dev.device_id, "nd-1");
    dev.ancillary_type = 3;
    dev.value_types.count = 1;
    zorvmxf_anc_value_type_t& t = dev.value_types.types[0];
    t.index = 2;
    std::strcpy(t.name, "density \"ND\"");
    t.unit = 1;
    t.ratio = {1, 3};
    t.ratio_present = 1;
    t.distinguished_count = 1;
    std::strcpy(t.distinguished[0].signal, "clear");
    t.distinguished[0].value = 0.5f;
    const std::string text = writeSet(zorvmxf_metadata_convert_ancillary_device_to_json, dev);
    const nlohmann::json j = nlohmann::json::parse(text);
    // The type is a number in the record and a name in the text: 3 is written as
    // "lens-rear-element", and the reader must turn that name back into 3.
    EXPECT_EQ(j["ancDeviceType"], "lens-rear-element");
    EXPECT_EQ(j["ancDeviceValueType"][0]["name"], "density \"ND\"");
    zorvmxf_ancillary_device_t back{};
    ASSERT_EQ(zorvmxf_metadata_convert_ancillary_device_from_json(&back, text.c_str(), text.size()), 0);
    EXPECT_EQ(back.ancillary_type, 3u);
    ASSERT_EQ(back.value_types.count, 1);
    EXPECT_STREQ(back.value_types.types[0].name, "density \"ND\"");
    EXPECT_EQ(back.value_types.types[0].ratio.den, 3u);
    EXPECT_EQ(back.value_types.types[0].unit, 1u);
    ASSERT_EQ(back.value_types.types[0].distinguished_count, 1);
    EXPECT_STREQ(back.value_types.types[0].distinguished[0].signal, "clear");

    const char* five = R"({"ancDeviceValueType" : [{}, {}, {}, {}, {}]})";
    EXPECT_EQ(zorvmxf_metadata_convert_ancillary_device_from_json(&back, five, std::strlen(five)),
              ZORVMXF_ERR_INVALID);
    // A type name the reader does not know is no error, unlike the list of five value types above.
    const char* unknownType = R"({"ancDeviceType" : "periscope"})";
    EXPECT_EQ(
        zorvmxf_metadata_convert_ancillary_device_from_json(&back, unknownType, std::strlen(unknownType)), 0);
    dev.ancillary_type = 9;
    char buffer[2096];
    // The buffer is as large as the one that held this record's text before, so here -12 comes
    // from type 9, which the writer cannot express.
    EXPECT_EQ(zorvmxf_metadata_convert_ancillary_device_to_json(&dev, buffer, sizeof buffer), -12);
}

// Two separate refusals: 40 bytes cannot hold the text with its key and the 14-character value,
// which gives -12, while a size of 0 is rejected as a bad parameter.
TEST(DescriptiveSets, TooSmallBufferIsReported) {
    initLibrary();
    zorvmxf_rec_medium_t medium{};
    std::strcpy(medium.medium_type, "CFast 2.0 Card");
    char small[40];
    EXPECT_EQ(zorvmxf_metadata_convert_rec_medium_to_json(&medium, small, sizeof small), -12);
    EXPECT_EQ(zorvmxf_metadata_convert_rec_medium_to_json(&medium, small, 0), ZORVMXF_ERR_PARAM);
}
