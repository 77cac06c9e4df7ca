// JSON display names of the model enumerations that the image SDK texts fall back to.
#include <gtest/gtest.h>

#include "Metadata/ClipSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/SensorSets.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace QorLib;
using nlohmann::json;

namespace {

template <typename E> void expectNames(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        json j;
        to_json(j, static_cast<E>(i));
        ASSERT_TRUE(j.is_string());
        EXPECT_EQ(j.get<std::string>(), names[i]);
        E back{};
        from_json(j, back);
        EXPECT_EQ(back, static_cast<E>(i));
    }
    json untouched = "keep";
    try {
        to_json(untouched, static_cast<E>(names.size()));
        ADD_FAILURE() << "value past the table was written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "This should not happen");
    }
    EXPECT_EQ(untouched, "keep");
}

template <typename E> void expectRejected(const json& j) {
    E value = static_cast<E>(1);
    try {
        from_json(j, value);
        ADD_FAILURE() << j.dump() << " was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Input JSON does not conform to schema!");
    }
    EXPECT_EQ(value, static_cast<E>(1));
}

} // namespace

TEST(EnumJsonNamesTest, EveryNameWritesAndReadsBack) {
    expectNames<Clip::ZorvrawPictureEssenceCoding>(
        {"ZORVRAW uncompressed", "ZORVRAW Picture Coding 12bit", "ZORVRAW Picture Coding 12bit reverse",
         "ZORVRAW Picture Coding 13bit", "ZORVRAW Picture Coding 12bit HDE",
         "ZORVRAW Picture Coding 12bit reverse HDE", "ZORVRAW Picture Coding 13bit HDE"});
    expectNames<Processing::Primaries>({"", "AP0", "GMX3", "GMX4", "P3", "Rec.2020", "Rec.709"});
    expectNames<Processing::TransferCurve>({"", "BT.1886", "DCI", "HLG", "linear", "Kurv3", "Kurv4", "PQ"});
    expectNames<Processing::WhitePoint>({"", "D60", "D65", "DCI"});
    expectNames<Processing::ColorimetricDataSetIdentifier>({"S2Z", "S2Z-FSND", "S3RevB", "S3RevB-FSND",
                                                            "S3RevC", "S3RevC-FSND", "S3Z", "S4RevA",
                                                            "S4RevA-FSND", "cameraSpecific"});
    expectNames<Processing::NoiseReductionMode>({"off", "DNZ-1"}); // mode 2 has no JSON name
    expectNames<Sensor::ColorFilterArrayLayout>({"none", "grbg", "gbrg", "bggr", "rggb"});
}

TEST(EnumJsonNamesTest, ReadingIsExactAndTakesOnlyStrings) {
    expectRejected<Processing::Primaries>(json(1));
    expectRejected<Processing::Primaries>(json("rec.709"));
    expectRejected<Processing::Primaries>(json(nullptr));
    expectRejected<Processing::ColorimetricDataSetIdentifier>(json(""));
    expectRejected<Sensor::ColorFilterArrayLayout>(json(""));
    expectRejected<Clip::ZorvrawPictureEssenceCoding>(json(""));
    expectRejected<Processing::NoiseReductionMode>(json("DNZ-2"));
}
