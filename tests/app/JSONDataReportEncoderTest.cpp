// The JSON data report: its printed form and its content read back.
#include "Services/Reports/JSONDataReportEncoder.h"

#include "ReportFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace kb;

TEST(JSONDataReportEncoderTest, FormAndContent) {
    ProductionInfo production;
    production.production = "Night \"Shoot\"\n\t\x01";
    production.logoPath = "/Volumes/CARD_01/logo.png";
    production.shootDay = kbtest::at(1'765'807'107);
    ClipMetadata clip = kbtest::videoClip("a/b.mov");
    CameraReport report = kbtest::makeReport({clip}, production);
    report.summary.totalDurationSeconds = 0.1;
    const std::string text = JSONDataReportEncoder::encode(report);

    EXPECT_EQ(text.substr(0, 14), "{\n  \"clips\" : ");
    EXPECT_NE(text.find("\"logoPath\" : \"\\/Volumes\\/CARD_01\\/logo.png\""), std::string::npos);
    EXPECT_NE(text.find("\"generatedAt\" : \"2025-12-15T13:58:27Z\""), std::string::npos);
    EXPECT_NE(text.find("\"totalDurationSeconds\" : 0.1,"), std::string::npos);
    EXPECT_NE(text.find("\"id\" : \"" + clip.id.toString() + "\""), std::string::npos);
    EXPECT_NE(text.back(), '\n');

    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["production"]["production"], production.production);
    EXPECT_EQ(json["production"]["logoPath"], *production.logoPath);
    EXPECT_EQ(json["production"]["shootDay"], "2025-12-15T13:58:27Z");
    EXPECT_EQ(json["schemaVersion"], "1.0");
    EXPECT_EQ(json["fields"].size(), metadataDisplayFieldCount);
    EXPECT_EQ(json["fields"][0], (nlohmann::json{{"id", "cameraMaker"},
                                                 {"group", group(MetadataDisplayField::cameraMaker)},
                                                 {"title", title(MetadataDisplayField::cameraMaker)}}));
    ASSERT_EQ(json["clips"].size(), 1u);
    EXPECT_EQ(json["clips"][0]["values"].size(), metadataDisplayFieldCount);
    EXPECT_EQ(json["clips"][0]["values"]["fileName"], "a/b.mov");
    // Keys ascend: "audioChannels" is the first value key although "cameraMaker" is the first field.
    EXPECT_LT(text.find("\"audioChannels\" : "), text.find("\"cameraMaker\" : "));
    EXPECT_LT(text.find("\"cameraMaker\" : "), text.find("\"fields\" : "));
}

TEST(JSONDataReportEncoderTest, EmptyPartsAndHiddenFields) {
    std::set<std::string> all;
    for (auto f : allMetadataDisplayFields())
        all.insert(std::string(rawValue(f)));
    CameraReport report = kbtest::makeReport({kbtest::videoClip("a.mov")}, {}, {}, ReportTheme::dark,
                                             ReportOrientation::portrait, {{{"dataReports", all}}});
    const auto json = nlohmann::json::parse(JSONDataReportEncoder::encode(report));
    EXPECT_EQ(json["fields"], nlohmann::json::array());
    EXPECT_EQ(json["clips"][0]["values"], nlohmann::json::object());
    EXPECT_FALSE(json["production"].contains("logoPath"));

    const auto empty = nlohmann::json::parse(JSONDataReportEncoder::encode(kbtest::makeReport({})));
    EXPECT_EQ(empty["clips"], nlohmann::json::array());
    EXPECT_EQ(empty["fields"].size(), metadataDisplayFieldCount);
}

TEST(JSONDataReportEncoderTest, NonFiniteTotalFails) {
    CameraReport report = kbtest::makeReport({});
    report.summary.totalDurationSeconds = std::nan("");
    EXPECT_THROW(JSONDataReportEncoder::encode(report), std::invalid_argument);
}
