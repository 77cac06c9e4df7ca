// The order in which tools are looked for, and what counts as a usable executable.
#include "GenericRawKit/RawCLIProvider.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

TEST(RawCLIProvider, CandidatesComeFromResourcesFixedFoldersThenAbsolutePathEntries) {
    const RawCLIProvider provider(fs::path("/app/share/kestrelbay"),
                                  std::string("/usr/bin::/opt/tools:.:bin:/opt/tools/:"));
    // The PATH copy of /usr/bin, the empty pieces and the relative entries add nothing.
    const std::vector<fs::path> expected = {"/app/share/kestrelbay/Tools/ffprobe",
                                            "/app/share/kestrelbay/ffprobe",
                                            "/opt/homebrew/bin/ffprobe",
                                            "/usr/local/bin/ffprobe",
                                            "/usr/bin/ffprobe",
                                            "/opt/tools/ffprobe"};
    EXPECT_EQ(provider.executableCandidates("ffprobe"), expected);

    // No resources and no PATH: only the fixed folders; never the working folder.
    const RawCLIProvider bare(std::nullopt, std::nullopt);
    EXPECT_EQ(bare.executableCandidates("x"),
              (std::vector<fs::path>{"/opt/homebrew/bin/x", "/usr/local/bin/x", "/usr/bin/x"}));
}

TEST(RawCLIProvider, TheFirstExecutableFileWinsAndOthersArePassedOver) {
    kbtest::TempDir dir;
    const auto resources = dir / "share";
    const auto pathA = dir / "a";
    const auto pathB = dir / "b";
    kbtest::writeScript(pathB / "mytool-xyz", "exit 0\n");
    const std::string path = pathA.string() + ":" + pathB.string();
    const RawCLIProvider provider(resources, path);
    EXPECT_EQ(provider.url("mytool-xyz"), pathB / "mytool-xyz");

    // A non-executable file and a folder of that name at earlier places are skipped.
    kbtest::writeFile(pathA / "mytool-xyz", "not executable");
    fs::create_directories(resources / "Tools" / "mytool-xyz");
    EXPECT_EQ(provider.url("mytool-xyz"), pathB / "mytool-xyz");

    // A copy directly in the resources beats PATH; one in Tools beats that.
    kbtest::writeScript(resources / "mytool-xyz", "exit 0\n");
    EXPECT_EQ(provider.url("mytool-xyz"), resources / "mytool-xyz");
    fs::remove(resources / "Tools" / "mytool-xyz");
    kbtest::writeScript(resources / "Tools" / "mytool-xyz", "exit 0\n");
    EXPECT_EQ(provider.url("mytool-xyz"), resources / "Tools" / "mytool-xyz");

    EXPECT_EQ(provider.url("no-such-tool-xyz"), std::nullopt);
}

TEST(RawCLIProvider, ToolsAndTheirNames) {
    EXPECT_EQ(RawCLIProvider::toolFromName("mediainfo"), RawCLIProvider::Tool::mediainfo);
    EXPECT_EQ(RawCLIProvider::toolFromName("MediaInfo"), std::nullopt);
    EXPECT_EQ(RawCLIProvider::toolName(RawCLIProvider::Tool::exiftool), "exiftool");
    kbtest::TempDir dir;
    kbtest::writeScript(dir / "ffprobe", "exit 0\n");
    const RawCLIProvider provider(dir.path(), std::string());
    const auto all = provider.availability();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.at(RawCLIProvider::Tool::ffprobe), dir / "ffprobe");
}

TEST(RawCLIProvider, MainResourcesAreBesideTheExecutablesFolder) {
    const auto resources = RawCLIProvider::mainResourcesFolder();
    ASSERT_TRUE(resources);
    const auto self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(*resources, (self.parent_path().parent_path() / "share" / "kestrelbay").lexically_normal());
}
