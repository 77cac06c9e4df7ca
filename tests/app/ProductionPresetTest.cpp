// Production preset JSON form and rules.
#include "Models/ProductionPreset.h"

#include <gtest/gtest.h>

using namespace kb;
using nlohmann::json;

TEST(ProductionPreset, MissingKeysTakeDefaults) {
    const auto p = ProductionPreset::fromJson(json::parse(R"({"name":"A-cam","unknown":1})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "A-cam");
    EXPECT_FALSE(p->id.isNil());
    EXPECT_FALSE(p->isEnabled);
    EXPECT_TRUE(p->expectedCameraModels.empty());
    EXPECT_FALSE(p->requiresTimecode);
    EXPECT_EQ(p->requiredAudioChannels, std::nullopt);
    EXPECT_FALSE(p->hasRules());

    const auto nulls =
        ProductionPreset::fromJson(json::parse(R"({"id":null,"name":null,"expectedGammas":null})"));
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->name, "Production preset");
}

TEST(ProductionPreset, WrongKindsFail) {
    for (const char* text : {R"({"isEnabled":"true"})", R"({"id":"not-a-uuid"})", R"({"name":3})",
                             R"({"expectedGammas":"S-Log3"})", R"({"expectedGammas":[1]})",
                             R"({"requiredAudioChannels":2.0})", R"({"requiresTimecode":1})", R"([])"})
        EXPECT_FALSE(ProductionPreset::fromJson(json::parse(text))) << text;
    EXPECT_FALSE(decodeProductionPresets(json::parse(R"([{"name":"a"},{"isEnabled":"yes"}])")));
}

TEST(ProductionPreset, RoundTripAndIdCase) {
    ProductionPreset p;
    p.isEnabled = true;
    p.name = "Main unit";
    p.expectedCameraManufacturers = {"Sony", "Canon"};
    p.expectedGammas = {"S-Log3"};
    p.requiresTimecode = true;
    p.allowedEncoderSoftware = {"Final Cut Pro"};
    const json written = toJson(p);
    EXPECT_FALSE(written.contains("requiredAudioChannels"));
    EXPECT_EQ(written.size(), 10u);
    EXPECT_EQ(ProductionPreset::fromJson(written), p);

    p.requiredAudioChannels = 0;
    EXPECT_TRUE(p.hasRules()) << "an audio count of 0 is still a rule";
    EXPECT_EQ(ProductionPreset::fromJson(toJson(p)), p);

    json lower = written;
    std::string id = written["id"];
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower["id"] = id;
    EXPECT_EQ(ProductionPreset::fromJson(lower)->id, ProductionPreset::fromJson(written)->id);
}

TEST(ProductionPreset, LenientListKeepsTheGoodElements) {
    const auto list =
        decodeProductionPresetsLeniently(json::parse(R"([{"name":"a"},{"isEnabled":"yes"},{"name":"c"}])"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "a");
    EXPECT_EQ((*list)[1].name, "c");
    EXPECT_FALSE(decodeProductionPresetsLeniently(json::parse(R"({"name":"a"})")));
}
