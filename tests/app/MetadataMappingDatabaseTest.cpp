// Brand tables: matching, confidence words and the optional resource.
#include "Services/Interpreters/MetadataMappingDatabase.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kb;
using T = MetadataSemanticType;

namespace {
// Returns the values of one type in sorted order, so that comparisons do not depend on the order
// of the table. Duplicates stay in, because two matching rows may give the same value.
std::vector<std::string> valuesOf(const std::vector<MetadataCandidate>& list, T type) {
    std::vector<std::string> out;
    for (const auto& c : list)
        if (c.semanticType == type)
            out.push_back(c.value);
    std::sort(out.begin(), out.end());
    return out;
}
MetadataMappingDatabase builtIn() {
    return MetadataMappingDatabase(MetadataMappingDatabase::fallbackMappings());
}
} // namespace

TEST(MetadataMappingDatabase, BuiltInTableMatches) {
    auto db = builtIn();
    struct Case {
        CameraBrand brand;
        const char* text;
        std::vector<std::string> gammas;
        std::vector<std::string> gamuts;
    };
    // The gamma and gamut lists must be written in sorted order to suit valuesOf(). Case and
    // separators do not matter: F_LOG2 and f-log 2 match the same rows, F-Log and F-Log2, and so
    // name F-Gamut twice. A text without letters or digits must match nothing.
    const Case cases[] = {
        {CameraBrand::sony, "S-Log3.Cine", {"Sony S-Log3", "Sony S-Log3"}, {"Sony S-Gamut3.Cine"}},
        {CameraBrand::zorv, "Kurv3 clip", {"Kurv", "Kurv3"}, {"ZORV Wide Gamut 3"}},
        {CameraBrand::fujifilm, "F_LOG2", {"F-Log", "F-Log2"}, {"F-Gamut", "F-Gamut"}},
        {CameraBrand::fujifilm, "f-log 2", {"F-Log", "F-Log2"}, {"F-Gamut", "F-Gamut"}},
        {CameraBrand::blackmagicDesign,
         "Blackmagic Film Gen 5",
         {"Blackmagic Film", "Blackmagic Film Gen 5"},
         {"Blackmagic Design Wide Gamut Gen 5"}},
        {CameraBrand::generic, "s-log3", {}, {}},
        {CameraBrand::zCam, "z cam zlog2", {}, {}},
        {CameraBrand::sony, "", {}, {}},
        {CameraBrand::sony, "--- ...", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto list = db.candidates(c.brand, c.text, MetadataSource::sonyRTMD, "Key");
        EXPECT_EQ(valuesOf(list, T::gamma), c.gammas);
        EXPECT_EQ(valuesOf(list, T::gamut), c.gamuts);
        for (const auto& cand : list) {
            // Matching ignores separators, but the candidate keeps the text as it was passed in.
            EXPECT_EQ(cand.rawValue, c.text);
            EXPECT_EQ(cand.rawKey, "Key");
            // Follows from the source argument, sonyRTMD for each brand here, and not from the
            // brand.
            EXPECT_EQ(cand.priority, 600);
        }
    }
    auto sony = db.candidates(CameraBrand::sony, "s-log3-cine", MetadataSource::sonyRTMD);
    auto gamut =
        std::find_if(sony.begin(), sony.end(), [](const auto& c) { return c.semanticType == T::gamut; });
    ASSERT_NE(gamut, sony.end());
    EXPECT_EQ(gamut->confidence, MetadataConfidence::high); // "mediumHigh"
}

TEST(MetadataMappingDatabase, ConfidenceWords) {
    using C = MetadataConfidence;
    EXPECT_EQ(MetadataMappingDatabase::confidence(std::string("EXACT")), C::exact);
    EXPECT_EQ(MetadataMappingDatabase::confidence(std::string("mediumHigh")), C::high);
    // Words are not completed: an unknown word is treated like an absent one.
    EXPECT_EQ(MetadataMappingDatabase::confidence(std::string("med")), C::unknown);
    EXPECT_EQ(MetadataMappingDatabase::confidence(std::nullopt), C::unknown);
}

// The steps share one directory and build on the files written before them, so their order
// matters.
TEST(MetadataMappingDatabase, ResourceReplacesTheBuiltInTableWhenValid) {
    kbtest::TempDir dir;
    // No resource: the built-in table.
    EXPECT_EQ(MetadataMappingDatabase::loadMappings(dir.path()), MetadataMappingDatabase::fallbackMappings());

    // One of the three rows yields something. clog3 has a gamma and a look, its null and its
    // unknown key being tolerated; --- has nothing to match by, and empty has no values.
    kbtest::writeFile(dir / "CameraMetadataMappings.json",
                      R"({"Canon":{"clog3":{"gamma":"Canon Log 3","look":"Warm","gammaConfidence":"high",
                          "colorScience":null,"extra":1},"---":{"gamma":"never"},"empty":{}}})");
    auto table = MetadataMappingDatabase::loadMappings(dir.path());
    // Counts brands, not rows.
    ASSERT_EQ(table.size(), 1u);
    MetadataMappingDatabase db(table);
    auto list = db.candidates(CameraBrand::canon, "C-LOG3 empty", MetadataSource::canonMetadata);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].value, "Canon Log 3");
    EXPECT_EQ(list[1].semanticType, T::look);
    // The row gives no confidence for its look, which then becomes medium, although confidence()
    // itself turns an absent word into unknown.
    EXPECT_EQ(list[1].confidence, MetadataConfidence::medium);
    // The resource replaces the table as a whole; brands it leaves out are not filled in from the
    // built-in one.
    EXPECT_TRUE(db.candidates(CameraBrand::sony, "s-log3", MetadataSource::sonyRTMD).empty());

    // A broken file in Resources/ falls through to the top-level one; a broken top level to the built-in
    // table.
    kbtest::writeFile(dir / "Resources" / "CameraMetadataMappings.json", R"({"Canon":{"x":{"gamma":5}}})");
    EXPECT_EQ(MetadataMappingDatabase::loadMappings(dir.path()).size(), 1u);
    // The unusable file in Resources is still there, so now both places fail.
    kbtest::writeFile(dir / "CameraMetadataMappings.json", "{not json");
    EXPECT_EQ(MetadataMappingDatabase::loadMappings(dir.path()), MetadataMappingDatabase::fallbackMappings());
}
