// MediaInfo runs against fakes: the argument list and the paths that never reach the tool.
#include "Services/Tools/MediaInfoAdapter.h"

#include "GenericRawKit/RawProcessError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kb;
namespace fs = std::filesystem;

TEST(MediaInfoAdapter, PassesAnAbsolutePathSoNoFileNameReadsAsAnOption) {
    kbtest::TempDir dir;
    const auto fake =
        kbtest::writeScript(dir / "mediainfo", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    const MediaInfoAdapter adapter{fake.string(), 30};
    for (const char* name : {"-f", "--LogFile=x", "clip.mxf"}) {
        const auto absolute = (fs::current_path() / name).string();
        EXPECT_EQ(mediaInfoArguments(name), (std::vector<std::string>{"--Output=JSON", absolute}));
        EXPECT_EQ(adapter.metadataJSON(name), "[--Output=JSON][" + absolute + "]") << name;
    }
    EXPECT_EQ(adapter.metadataJSON("/media/A001.mxf"), "[--Output=JSON][/media/A001.mxf]");
}

TEST(MediaInfoAdapter, AFifoIsRefusedWithoutRunningMediaInfo) {
    kbtest::TempDir dir;
    const auto fifo = dir / "A001.mxf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto fake =
        kbtest::writeScript(dir / "mediainfo", "touch '" + (dir / "ran").string() + "'\nexec sleep 60\n");
    try {
        MediaInfoAdapter{fake.string(), 30}.metadataJSON(fifo);
        FAIL();
    } catch (const RawProcessError& e) {
        EXPECT_EQ(
            e, RawProcessError("mediainfo", std::nullopt, "Not a regular file or folder: " + fifo.string()));
    }
    EXPECT_FALSE(fs::exists(dir / "ran"));
}
