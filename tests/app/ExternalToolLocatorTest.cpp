// The application's four standard tools and their availability.
#include "Services/Tools/ExternalToolLocator.h"

#include "Services/Tools/ProcessRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;

// Puts a ffprobe script into the Tools folder under a temporary root and checks that
// availability() lists the four tools in a fixed order, with that script's path in ffprobe's entry
// and fit to be run. The second test covers the conversion between the enum and its raw text in
// both directions.
TEST(ExternalToolLocator, FourEntriesInToolOrderWithPathsFromTheSearch) {
    kbtest::TempDir dir;
    const auto ffprobe = kbtest::writeScript(dir / "Tools" / "ffprobe", "echo probed\n");
    const ExternalToolLocator locator(RawCLIProvider(dir.path(), std::string()));
    const auto all = locator.availability();
    ASSERT_EQ(all.size(), 4u);
    const ExternalTool order[] = {ExternalTool::ffmpeg, ExternalTool::ffprobe, ExternalTool::mediaInfo,
                                  ExternalTool::exifTool};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(all[i].tool, order[i]);
    // The script is the only tool this test puts in place, so the paths of the other three entries
    // are left unchecked.
    EXPECT_EQ(all[1], (ToolAvailability{ExternalTool::ffprobe, ffprobe.string()}));
    EXPECT_TRUE(all[1].isAvailable());
    // The path-based runner wrapper runs what the search found.
    EXPECT_EQ(ProcessRunner::run(*all[1].path, {}, 30), "probed\n");
}

TEST(ExternalToolLocator, RawValuesAreTheLowerCaseExecutableNames) {
    EXPECT_EQ(rawValue(ExternalTool::mediaInfo), "mediainfo");
    EXPECT_EQ(rawValue(ExternalTool::exifTool), "exiftool");
    EXPECT_EQ(externalToolFromRaw("mediainfo"), ExternalTool::mediaInfo);
    // The lookup is case-sensitive: the enumerator's own spelling is not a raw value.
    EXPECT_EQ(externalToolFromRaw("mediaInfo"), std::nullopt);
    EXPECT_EQ(externalToolFromRaw("ffprobe"), ExternalTool::ffprobe);
}
