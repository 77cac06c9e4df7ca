// Scan depth texts and parsing.
#include "Models/ScanDepth.h"

#include <gtest/gtest.h>

using namespace kb;

TEST(ScanDepth, CasesTextsAndExactParsing) {
    ASSERT_EQ(allScanDepths.size(), 3u);
    EXPECT_EQ(title(allScanDepths[0]), "Fast");
    EXPECT_EQ(title(allScanDepths[1]), "Balanced");
    EXPECT_EQ(title(allScanDepths[2]), "Deep");
    EXPECT_EQ(detail(ScanDepth::deep), "Runs broader tool passes for maximum metadata coverage.");
    EXPECT_EQ(detail(ScanDepth::balanced),
              "Keeps Kestrelbay's default metadata quality with conservative tool heuristics.");
    EXPECT_EQ(detail(ScanDepth::fast),
              "Prioritizes fast technical metadata and skips deeper camera probes where possible.");
    for (ScanDepth d : allScanDepths)
        EXPECT_EQ(scanDepthFromRaw(rawValue(d)), d);
    for (const char* bad : {"Fast", " fast", "Deep", "", "balanced "})
        EXPECT_EQ(scanDepthFromRaw(bad), std::nullopt) << bad;
}
