// The CSV report, read back by Python's csv module.
#include "Services/Reports/CSVEncoder.h"

#include "Fixtures.h"
#include "ReportFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kb;

namespace {

// Rows as Python's csv reader sees them; empty when python3 is missing.
std::optional<nlohmann::json> readBack(const std::string& csv) {
    if (!kbtest::haveTool("python3"))
        return std::nullopt;
    kbtest::TempDir dir;
    const auto file = kbtest::writeFile(dir / "r.csv", csv);
    std::string out;
    const int status = kbtest::runProgram(
        {"python3", "-c",
         "import csv,json,sys\nwith open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
         "    print(json.dumps(list(csv.reader(f))))",
         file.string()},
        &out);
    EXPECT_EQ(status, 0);
    return nlohmann::json::parse(out);
}

MetadataVisibilitySettings onlyData(std::set<std::string> hidden) {
    return {{{"dataReports", std::move(hidden)}}};
}

} // namespace

TEST(CSVEncoderTest, AllFieldsWithoutSettingsAndOneRowPerClip) {
    const std::string csv = CSVEncoder::encode({kbtest::videoClip("a.mov"), kbtest::videoClip("b.mov")}, {});
    auto rows = readBack(csv);
    if (!rows)
        GTEST_SKIP() << "python3 missing";
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].size(), metadataDisplayFieldCount);
    EXPECT_EQ((*rows)[0][0], csvTitle(MetadataDisplayField::cameraMaker));
    EXPECT_EQ(csv.back(), '\n');
    EXPECT_EQ(csv.find('\r'), std::string::npos);
}

TEST(CSVEncoderTest, OuterTextsSurviveTheRoundTrip) {
    // Only the file name column, so each text lands in one known cell.
    std::set<std::string> hidden;
    for (auto f : allMetadataDisplayFields())
        if (f != MetadataDisplayField::fileName)
            hidden.insert(std::string(rawValue(f)));
    // Other targets' sets do not remove columns.
    MetadataVisibilitySettings visibility = onlyData(hidden);
    visibility.hiddenFieldIDsByTarget["visualReports"] = {"fileName"};
    const std::vector<std::string> names = {"Maker, Inc.mov",   "12\" rig.mov",         "line\nfeed.mov",
                                            "lone\rreturn.mov", " semi;colon\ttab.mov", "=cmd.mov",
                                            "plain.mov",        "crlf\r\n.mov",         "caf\u00e9.mov"};
    std::vector<ClipMetadata> clips;
    for (const auto& n : names)
        clips.push_back(kbtest::videoClip(n));
    const std::string csv = CSVEncoder::encode(clips, visibility);
    EXPECT_NE(csv.find("\"12\"\" rig.mov\""), std::string::npos);
    EXPECT_NE(csv.find("\n semi;colon\ttab.mov\n"), std::string::npos); // not quoted
    auto rows = readBack(csv);
    if (!rows)
        GTEST_SKIP() << "python3 missing";
    ASSERT_EQ(rows->size(), names.size() + 1);
    EXPECT_EQ((*rows)[0], nlohmann::json::array({csvTitle(MetadataDisplayField::fileName)}));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ((*rows)[i + 1], nlohmann::json::array({names[i]})) << i;
}

TEST(CSVEncoderTest, EdgeShapes) {
    std::set<std::string> all;
    for (auto f : allMetadataDisplayFields())
        all.insert(std::string(rawValue(f)));
    EXPECT_EQ(CSVEncoder::encode({kbtest::videoClip("a.mov"), kbtest::videoClip("b.mov")}, onlyData(all)),
              "\n\n\n");
    const std::string noClips = CSVEncoder::encode({}, {});
    EXPECT_EQ(std::count(noClips.begin(), noClips.end(), '\n'), 1);
    EXPECT_EQ(noClips.back(), '\n');
}
