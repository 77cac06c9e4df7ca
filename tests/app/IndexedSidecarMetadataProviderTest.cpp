// The scan's sidecar index: folder lists, package roots for MXF clips, de-duplication, no disk reads.
#include "Services/Sidecars/IndexedSidecarMetadataProvider.h"

#include <gtest/gtest.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> paths(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.string());
    return out;
}

const IndexedSidecarMetadataProvider kIndex({
    "/p/ASSETMAP",
    "/p/CPL_x.xml",
    "/p/PKL_x.xml",
    "/p/notes.txt",
    "/p/sub/VOLINDEX",
    "/p/sub/sub.xml",
    "/p/sub/clips/A001.xml",
    "/p/sub/clips/A001.xml",
    "/p/sub/clips/B002.txt",
    "/imf/ASSETMAP.xml",
    "/imf/CPL_show.xml",
    "/a/b/VOLINDEX",
    "/a/bc/C.xml",
    "/x/y/../D.txt",
});

} // namespace

TEST(IndexedSidecarMetadataProvider, MxfClipsGetTheirNearestPackageRootsFiles) {
    EXPECT_EQ(paths(kIndex.discoverSidecars("/p/sub/clips/A001.MXF")),
              (std::vector<std::string>{"/p/sub/clips/A001.xml", "/p/sub/sub.xml", "/p/sub/VOLINDEX"}));
    EXPECT_EQ(paths(kIndex.discoverSidecars("/p/sub/clips/A001.mov")),
              std::vector<std::string>{"/p/sub/clips/A001.xml"});
    EXPECT_EQ(paths(kIndex.discoverSidecars("/p/ASSETMAP_clip.mxf")),
              (std::vector<std::string>{"/p/ASSETMAP", "/p/CPL_x.xml", "/p/PKL_x.xml"}));
    EXPECT_EQ(paths(kIndex.discoverSidecars("/imf/video/V1.mxf")),
              (std::vector<std::string>{"/imf/ASSETMAP.xml", "/imf/CPL_show.xml"}));
    EXPECT_TRUE(kIndex.discoverSidecars("/a/bc/E.mxf").empty());
}

TEST(IndexedSidecarMetadataProvider, AnswersOnlyFromTheListInStandardisedFolders) {
    EXPECT_TRUE(kIndex.discoverSidecars("/elsewhere/A001.mov").empty());
    EXPECT_EQ(paths(kIndex.discoverSidecars("/x/D.mov")), std::vector<std::string>{"/x/y/../D.txt"});
    EXPECT_EQ(paths(kIndex.discoverSidecars("/p/sub/clips/../clips/B002.mov")),
              std::vector<std::string>{"/p/sub/clips/B002.txt"});
}
