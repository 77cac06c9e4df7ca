// Kinefinity slate: the slate test, field lines and the candidate table.
#include "Services/Sidecars/KinefinitySlateParser.h"

#include <gtest/gtest.h>

using namespace kb;
using T = MetadataSemanticType;

namespace {

const std::string kSlate = "# exported slate.txt\n"
                           "Camera Model.......: MAVO Edge\n"
                           "Clip Name: A001C001\n"
                           "SMPTE first frame: 01:02:03:04\n"
                           "ISO: n/a\n"
                           "  # Codec: commented out\n"
                           "Codec: ProRes\n"
                           "Codec: KineRAW\n"
                           "K: 5600\n"
                           "Exposure: 1/50\n"
                           "no colon here\n";

std::vector<std::pair<T, std::string>> typesAndValues(const std::vector<MetadataCandidate>& list) {
    std::vector<std::pair<T, std::string>> out;
    for (const auto& c : list)
        out.emplace_back(c.semanticType, c.value);
    return out;
}

} // namespace

TEST(KinefinitySlateParser, RecognisesASlateOnlyWithAllThreeMarkers) {
    EXPECT_TRUE(KinefinitySlateParser::canParse("SLATE.TXT\nclip name: x\nCAMERA MODEL: y"));
    EXPECT_FALSE(KinefinitySlateParser::canParse("slate.txt\nClip Name: x"));
    EXPECT_FALSE(KinefinitySlateParser::canParse("Clip Name: x\nCamera Model: y"));
}

TEST(KinefinitySlateParser, FieldsDropCommentsDotsAndNotAvailableValues) {
    const auto fields = KinefinitySlateParser::slateFields(kSlate);
    EXPECT_EQ(fields.at("Camera Model"), "MAVO Edge");
    EXPECT_EQ(fields.at("SMPTE first frame"), "01:02:03:04");
    EXPECT_EQ(fields.at("Codec"), "KineRAW");
    EXPECT_FALSE(fields.contains("ISO"));
    std::string crlf;
    for (char c : kSlate)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(KinefinitySlateParser::slateFields(crlf), fields);
    const std::string separators = "Clip Name: A\xe2\x80\xa8K: 3200\xc2\x85ND filter: 0.6";
    EXPECT_EQ(KinefinitySlateParser::slateFields(separators).size(), 3u);
}

TEST(KinefinitySlateParser, CandidatesFollowTheTableWithTheReelFromTheClipName) {
    const auto list = KinefinitySlateParser::candidates(kSlate);
    const std::vector<std::pair<T, std::string>> expected{{T::cameraManufacturer, "Kinefinity"},
                                                          {T::cameraModel, "MAVO Edge"},
                                                          {T::clipName, "A001C001"},
                                                          {T::startTimecode, "01:02:03:04"},
                                                          {T::recordingMode, "KineRAW"},
                                                          {T::whiteBalance, "5600"},
                                                          {T::shutter, "1/50"},
                                                          {T::reel, "A001"}};
    EXPECT_EQ(typesAndValues(list), expected);
    EXPECT_EQ(list[7].rawKey, "KinefinitySlate.Clip Name");
    EXPECT_EQ(list[1].confidence, MetadataConfidence::high);
    EXPECT_EQ(list[2].confidence, MetadataConfidence::medium);
    for (const auto& c : list) {
        EXPECT_EQ(c.source, MetadataSource::sidecar);
        EXPECT_EQ(c.priority, 500);
        EXPECT_EQ(c.rawPayloadReference, "sidecar");
    }
}

TEST(KinefinitySlateParser, ShortClipNamesAndOtherCaseKeysGiveNoExtraCandidates) {
    EXPECT_EQ(KinefinitySlateParser::candidates("slate.txt\nclip name: A001C001\ncamera model: X").size(),
              1u);
    const auto shortName = KinefinitySlateParser::candidates("Clip Name: AB");
    ASSERT_EQ(shortName.size(), 2u);
    EXPECT_EQ(shortName[1].semanticType, T::clipName);
}
