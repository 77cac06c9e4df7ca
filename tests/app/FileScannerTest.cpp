// The source-folder walk: what becomes a clip, proxies, sequences, companion audio, sidecars, reels,
// and the awkward trees a card copy can hold.
#include "Services/Pipeline/FileScanner.h"

#include "GenericRawKit/RawProcessError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kb;
namespace fs = std::filesystem;

namespace {

// Builds small folder trees in a temporary directory, scans them with FileScanner and compares the
// inventory with expected paths. The files are empty, so what becomes a clip, proxy or sidecar has
// to follow from names and places alone. Paths are compared relative to the scanned root and in
// the order returned, which makes sorting part of the first test. The last two tests pass plain
// path strings to static functions and need no files on disk.
std::vector<std::string> relative(const std::vector<fs::path>& files, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.lexically_relative(root).string());
    return out;
}

void touch(const kbtest::TempDir& dir, std::initializer_list<const char*> names) {
    for (const char* name : names)
        kbtest::writeFile(dir / name, "");
}

} // namespace

TEST(FileScanner, ListsClipsSequencesStandaloneAudioAndSidecars) {
    kbtest::TempDir dir;
    touch(dir,
          {"A001/A001C003.mov",   "A001/A001C003.wav",   "A001/A001C003_ch1.wav", "A001/A001C003.XML",
           "A001/clip10.mov",     "A001/clip2.mov",      "A001/proxy.mov",        "A001/proxy.txt",
           "A001/notes.doc",      "seq/A001_0002.dpx",   "seq/A001_0001.dpx",     "seq/A001_0003.dpx",
           "seq2/A001_0001.dpx",  "exr/Shot_0001.EXR",   "exr/shot_0002.exr",     "exr/plate_v2_0001.exr",
           "dpx/shot_999.dpx",    "dpx/shot_1000.dpx",   "sound/Scene12.wav",     "sound/Scene13.bwf",
           "pkg/ASSETMAP",        "pkg/VOLINDEX.xml",    "pkg/ASSETMAP.bak",      " Proxies /a.mov",
           " Proxies /b.MOV",     " Proxies /sub/c.mxf", " Proxies /notes.txt",   ".hidden/x.mov",
           "A001/._A001C003.mov", "A001/.DS_Store"});
    const auto inventory = FileScanner{}.scanInventory(dir.path());
    // Digits sort by value, so clip2 comes before clip10, and letter case does not matter. A
    // sequence is listed by its first frame: the three seq frames give one entry, as do
    // Shot_0001.EXR and shot_0002.exr. shot_999 and shot_1000 stay apart because their digit
    // counts differ. Dot files and dot folders are left out.
    EXPECT_EQ(relative(inventory.videoFiles, dir.path()),
              (std::vector<std::string>{"A001/A001C003.mov", "A001/clip2.mov", "A001/clip10.mov",
                                        "dpx/shot_999.dpx", "dpx/shot_1000.dpx", "exr/plate_v2_0001.exr",
                                        "exr/Shot_0001.EXR", "seq/A001_0001.dpx", "seq2/A001_0001.dpx",
                                        "sound/Scene12.wav", "sound/Scene13.bwf"}));
    // Three videos lie in or below " Proxies ", matched despite its blanks, and A001/proxy.mov is
    // the fourth. The text files do not count.
    EXPECT_EQ(inventory.proxyCount, 4);
    // The two lists may overlap: Scene12.wav is both a clip and a sidecar, while Scene13.bwf is a
    // clip only.
    EXPECT_EQ(relative(inventory.sidecarFiles, dir.path()),
              (std::vector<std::string>{"A001/A001C003_ch1.wav", "A001/A001C003.wav", "A001/A001C003.XML",
                                        "pkg/ASSETMAP", "pkg/VOLINDEX.xml", "sound/Scene12.wav"}));
}

TEST(FileScanner, AnEmptyFolderAndAMissingOne) {
    kbtest::TempDir dir;
    // An empty folder is a valid result, whereas a missing one throws, so an absent card cannot
    // pass for an empty one.
    EXPECT_EQ(FileScanner{}.scanInventory(dir.path()), FileScanner::ScanInventory{});
    EXPECT_THROW(FileScanner{}.scanInventory(dir / "missing"), fs::filesystem_error);
    std::stop_source stop;
    touch(dir, {"a.mov"});
    // The stop is requested before the scan begins, which must end in the exception and not in an
    // empty or partial inventory.
    stop.request_stop();
    EXPECT_THROW(FileScanner{}.scanInventory(dir.path(), stop.get_token()), OperationCancelledError);
}

TEST(FileScanner, AwkwardTreesNeitherStopTheWalkNorListAClipTwice) {
    kbtest::TempDir dir;
    // locked/inside.mov has to stay last, because the expected list is built by dropping the final
    // entry. The \xe9 name is not valid UTF-8 and must come through byte for byte.
    const std::vector<std::string> names{
        "with space.mov",  "it's \"quoted\".mov",        "-leading.mov",
        "line\nbreak.mov", std::string("latin\xe9.mov"), "locked/inside.mov"};
    for (const auto& name : names)
        kbtest::writeFile(dir / name, "");
    // The link leads back to the root, so following it would list the same clips again and again;
    // link.mov would repeat a single one.
    fs::create_directory_symlink(dir.path(), dir / "loop");
    fs::create_symlink(dir / "with space.mov", dir / "link.mov");
    fs::permissions(dir / "locked", fs::perms::none);
    const auto inventory = FileScanner{}.scanInventory(dir.path());
    // Access is restored before any check runs, so that the temporary folder can be cleaned up
    // even when one fails.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    std::vector<std::string> expected(names.begin(), names.end() - 1);
    if (::geteuid() == 0)
        expected.push_back("locked/inside.mov"); // root reads the folder anyway
    auto listed = relative(inventory.videoFiles, dir.path());
    // Both sides are sorted, since this test is about which files are listed and not about their
    // order.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST(FileScanner, SequenceKeys) {
    // The frame number is replaced by its digit count, so 0001 becomes #4#, and the file name is
    // lowered while the folder keeps its case. The 2 in plate_v2_0001 is not the frame number and
    // stays. A name without digits is its own key.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/Vol/A/Shot_0001.DPX", "/Vol/A/shot_#4#.dpx"},
        {"/Vol/A/./plate_v2_0001.exr", "/Vol/A/plate_v2_#4#.exr"},
        {"/Vol/A/frame.0001.final.exr", "/Vol/A/frame.#4#.final.exr"},
        {"/Vol/A/Still.DNG", "/Vol/A/still.dng"},
    };
    for (const auto& [file, key] : cases)
        EXPECT_EQ(FileScanner::sequenceKey(file), key) << file;
}

TEST(FileScanner, ReelNames) {
    // The reel is the clip's folder relative to the source. A clip directly in the source takes
    // the source folder's name, or "Source" when that is the root, which has none. In the last row
    // just the leading /m/x may be removed; stripping both would leave nothing.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases{
        {"/Volumes/CARD/A.mov", "/Volumes/CARD", "CARD"},
        {"/Volumes/CARD/A001/CLIPS/A.mov", "/Volumes/CARD/", "A001/CLIPS"},
        {"/A001/CLIPS/A.mov", "/", "A001/CLIPS"},
        {"/a.mov", "/", "Source"},
        {"/m/x/m/x/A.mov", "/m/x", "m/x"},
    };
    for (const auto& [clip, source, reel] : cases)
        EXPECT_EQ(FileScanner::reelName(clip, source), reel) << clip;
}
