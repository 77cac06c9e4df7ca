// The descriptive sets' JSON forms: required and optional keys, null, number and enumeration texts, base64.
#include "Metadata/CameraSets.h"
#include "Metadata/ClipSets.h"
#include "Metadata/MonitoringSets.h"
#include "Metadata/OpticSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"
#include "Result.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

using namespace QorLib;

namespace {

// Reads `text` into T and writes the record back; the result is the written JSON or the error text.
template <typename T> std::string roundTrip(const std::string& text) {
    // Reading and writing both happen inside the try, so bad JSON text, a missing key, a wrong
    // type and the library's own errors all come back as text. A throwing case therefore becomes
    // an ordinary row of the table and does not end the loop.
    try {
        const T record = nlohmann::json::parse(text).get<T>();
        return nlohmann::json(record).dump();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// One row of the table. `convert` holds one instantiation of roundTrip, which lets a single loop
// run rows for seven record types.
struct Case {
    const char* what;
    std::function<std::string(const std::string&)> convert;
    const char* input;
    const char* expected; // the written JSON, or "error: " and a part of the error text
};

} // namespace

// Optional members accept a missing key or null and are left out when written, while required
// members fail on both. Unknown keys such as "extra" are dropped on the way. An array read as a
// lens gives an empty record, because looking up a key in an array finds nothing and the lens has
// no required member.
TEST(DescriptiveSetJsonTest, ReadAndWrittenBack) {
    const auto camera = roundTrip<Camera::CameraDevice>;
    const auto lens = roundTrip<Optic::LensDevice>;
    const auto ancillary = roundTrip<Optic::AncillaryDevice>;
    const auto slate = roundTrip<Clip::SlateInfo>;
    const auto frameLine = roundTrip<Monitoring::FrameLine>;
    const auto medium = roundTrip<Recording::Medium>;
    const auto lut = roundTrip<Processing::Custom3DLutDesignData>;
    // A success row is compared as a whole string, so it must be spelled as nlohmann::json dumps
    // it: no spaces, and keys in sorted order. In the lut rows "lut3DID" stands second in the
    // input but last in the expected text.
    const Case cases[] = {
        {"camera without serial", camera, R"({"cameraModel":"M"})",
         "error: [json.exception.out_of_range.403]"},
        {"camera variant null is absent", camera,
         R"({"cameraModel":"M","cameraSerialNumber":"1","cameraVariant":null,"extra":1})",
         R"({"cameraModel":"M","cameraSerialNumber":"1"})"},
        {"camera model null", camera, R"({"cameraModel":null,"cameraSerialNumber":"1"})",
         "error: [json.exception.type_error.302] type must be string, but is null"},
        {"lens from empty object", lens, "{}", "{}"},
        {"lens from an array", lens, "[1,2]", "{}"},
        {"lens encoder source LNK", lens, R"({"lensScaleRawEncoderSource":"LNK"})",
         R"({"lensScaleRawEncoderSource":"LNK"})"},
        {"lens encoder source lower case", lens, R"({"lensScaleRawEncoderSource":"eng"})",
         "error: Input JSON does not conform to schema!"},
        {"lens limits without min", lens, R"({"lensLimitsIris":{"max":10}})",
         "error: [json.exception.out_of_range.403] key 'min' not found"},
        {"ancillary type as a number", ancillary, R"({"ancDeviceID":"a","ancDeviceType":2})",
         "error: Input JSON does not conform to schema!"},
        {"slate without clip number", slate, R"({"clipName":"c","cameraIndex":"A"})",
         "error: [json.exception.out_of_range.403] key 'clipNumber' not found"},
        {"circle take as a number", slate,
         R"({"clipName":"c","cameraIndex":"A","clipNumber":1,"circleTake":1})",
         "error: [json.exception.type_error.302] type must be boolean, but is number"},
        {"frame line without rectangles", frameLine, R"({})", "error: [json.exception.out_of_range.403]"},
        {"medium type only", medium, R"({"mediumType":"SSD"})", R"({"mediumType":"SSD"})"},
        {"medium without type", medium, R"({})", "error: [json.exception.out_of_range.403] key 'mediumType'"},
        {"lut design base64 not a multiple of 4", lut,
         R"({"lut3DDesignKey":"k","lut3DID":"i","lut3DDesignValue":"abc"})",
         "error: Base64: Input data size is not a multiple of 4."},
        {"lut design base64 and drt type", lut,
         R"({"lut3DDesignKey":"k","lut3DID":"i","lut3DDesignValue":"QUI=","lut3DDrtType":"Custom"})",
         R"({"lut3DDesignKey":"k","lut3DDesignValue":"QUI=","lut3DDrtType":"Custom","lut3DID":"i"})"},
        // The design schema admits "custom" too, so files valid against it read; other spellings do not.
        {"lut drt type in the schema's lower case", lut,
         R"({"lut3DDesignKey":"k","lut3DID":"i","lut3DDesignValue":"","lut3DDrtType":"custom"})",
         R"({"lut3DDesignKey":"k","lut3DDesignValue":"","lut3DDrtType":"Custom","lut3DID":"i"})"},
        {"lut drt type in capitals", lut,
         R"({"lut3DDesignKey":"k","lut3DID":"i","lut3DDesignValue":"","lut3DDrtType":"CUSTOM"})",
         "error: Input JSON does not conform to schema!"},
    };
    for (const Case& c : cases) {
        const std::string got = c.convert(c.input);
        const std::string expected = c.expected;
        // rfind with position 0 can match only at the start, so this tests for the prefix "error:
        // ", which marks rows that must fail.
        if (expected.rfind("error: ", 0) == 0) {
            // substr(7) drops the seven characters of "error: ". The rest need only occur
            // somewhere in the message, so a row may name just the exception id, such as
            // out_of_range.403, and leave the remaining wording open.
            EXPECT_NE(got.find(expected.substr(7)), std::string::npos) << c.what << ": " << got;
            // The search above could also hit inside written JSON, so this makes sure that the
            // conversion really failed.
            EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.what << ": " << got;
        } else {
            EXPECT_EQ(got, expected) << c.what;
        }
    }
}
