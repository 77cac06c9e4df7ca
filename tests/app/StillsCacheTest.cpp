// The stills cache: key text and hash, what changes a key folder, and the listing of a key folder.
#include "Stores/StillsCache.h"

#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

namespace {

using namespace kb;
namespace fs = std::filesystem;
using kbtest::TempDir;
using kbtest::writeFile;

// Tests how a clip and its still options turn into a cache folder, and how that folder is read
// back. The key text joins a version mark, the path, a file identifier, the size, the modification
// time, the still count and the offset; its hash names the folder. The tests change one of these
// at a time and compare keys, setting the modification time explicitly so that the clock plays no
// part. Listing is separate: it takes a folder and returns the pictures in order, or nothing when
// the folder cannot be listed.
ThumbnailGenerationOptions options(std::int64_t stills, double offset,
                                   ScanDepth depth = ScanDepth::balanced) {
    return {stills, offset, depth};
}

// Sets access and modification time alike. A failed ASSERT leaves only this helper, so the calling
// test goes on with the failure recorded.
void setModificationTime(const fs::path& file, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        out.push_back(p.filename().string());
    return out;
}

TEST(StillsCache, HashAndNumberTexts) {
    // FNV-1a 64 reference values: the offset basis for no bytes, and published test vectors.
    EXPECT_EQ(StillsCache::fnv1a64Hex(""), "cbf29ce484222325");
    EXPECT_EQ(StillsCache::fnv1a64Hex("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(StillsCache::fnv1a64Hex("foobar"), "85944171f73967e8");

    // Whole numbers keep a decimal, as in 2.0, and 0.1 appears in its short form. The text goes
    // into the hash, so another spelling of the same offset would lead to another folder.
    for (const auto& [offset, text] : std::vector<std::pair<double, std::string>>{
             {0.0, "0.0"}, {0.5, "0.5"}, {2.0, "2.0"}, {1.25, "1.25"}, {0.1, "0.1"}, {-3.0, "-3.0"}})
        EXPECT_EQ(StillsCache::offsetText(offset), text);

    using namespace std::chrono;
    const auto at = [](std::int64_t ns) { return std::optional<TimePoint>(TimePoint(nanoseconds(ns))); };
    // Rounds to the nearest millisecond with halves going away from zero: 1000.5 ms gives 1001 and
    // -1.5 ms gives -2, while -1.499999 ms gives -1. Plain truncation would fail the third and
    // fourth rows.
    for (const auto& [ns, ms] : std::vector<std::pair<std::int64_t, std::int64_t>>{{1'500'000'000, 1500},
                                                                                   {1'000'499'999, 1000},
                                                                                   {1'000'500'000, 1001},
                                                                                   {-1'500'000, -2},
                                                                                   {-1'499'999, -1}})
        EXPECT_EQ(StillsCache::timestampMilliseconds(at(ns)), ms) << ns;
    EXPECT_EQ(StillsCache::timestampMilliseconds(std::nullopt), 0);
}

TEST(StillsCache, KeyTextAndFolder) {
    TempDir dir;
    // Points the cache root into the temporary folder, so the expected path is known and the
    // user's own cache is not involved.
    const kbtest::EnvironmentVariable cacheHome("XDG_CACHE_HOME", (dir / "cache").string());
    const auto clip = writeFile(dir / "A001" / "C001.mov", "12345");
    // One second and 500,000,000 ns make the 1500 in the key text; the 5 before it is the size of
    // the text 12345.
    setModificationTime(clip, 1, 500'000'000);

    const std::string text = StillsCache::keyText(clip, options(3, 0.0));
    const std::string prefix = "v4|" + clip.string() + "|";
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::string("|5|1500|3|0.0").size()), "|5|1500|3|0.0");
    // Cuts out what lies between the prefix and the 13 characters of |5|1500|3|0.0, because the
    // identifier depends on the file system and cannot be written down in advance.
    const std::string identifier = text.substr(prefix.size(), text.size() - prefix.size() - 13);
    EXPECT_EQ(identifier.size(), 24u); // 16 bytes in Base64

    const std::string key = StillsCache::previewCacheKey(clip, options(3, 0.0));
    EXPECT_EQ(key, StillsCache::fnv1a64Hex(text));
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(StillsCache::previewCacheFolder(clip, options(3, 0.0)),
              dir / "cache" / "Kestrelbay" / "Previews" / key);
    // Working out the folder's path must not create it.
    EXPECT_FALSE(fs::exists(dir / "cache" / "Kestrelbay" / "Previews"));

    // A missing file still has one stable key: no identifier, size 0, time 0.
    EXPECT_EQ(StillsCache::keyText(dir / "gone.mov", options(3, 0.5)),
              "v4|" + (dir / "gone.mov").string() + "||0|0|3|0.5");
}

TEST(StillsCache, WhatChangesTheKeyFolder) {
    TempDir dir;
    const auto clip = writeFile(dir / "A001" / "C001.mov", "12345");
    const auto key = [&](const fs::path& path, ThumbnailGenerationOptions o = options(3, 0.0)) {
        return StillsCache::previewCacheKey(path, o);
    };
    const std::string original = key(clip);

    // The scan depth is no part of the key, so scans of differing depth share their stills.
    EXPECT_EQ(key(clip, options(3, 0.0, ScanDepth::deep)), original);
    // Dot parts and a trailing separator are removed before hashing, so spellings of one path meet
    // in one folder.
    EXPECT_EQ(key(dir / "A001" / "." / ".." / "A001" / "C001.mov"), original);
    EXPECT_EQ(key(dir / "A001" / "C001.mov" / ""), original);
    EXPECT_NE(key(clip, options(4, 0.0)), original);
    EXPECT_NE(key(clip, options(3, 0.5)), original);

    fs::create_symlink(clip, dir / "link.mov");
    // A link is not resolved to its target: its own path goes into the key.
    EXPECT_NE(key(dir / "link.mov"), original);

    setModificationTime(clip, 100, 0);
    const std::string touched = key(clip);
    EXPECT_NE(touched, original);
    writeFile(clip, "123456");
    // Writing moved the modification time, so it is put back to 100 s; the growth from 5 to 6
    // bytes must then change the key without its help.
    setModificationTime(clip, 100, 0);
    const std::string grown = key(clip);
    EXPECT_NE(grown, touched);
    // Replaced by another file of the same size and time: the identity changes the key.
    writeFile(dir / "other.mov", "123456");
    // Both files exist at once before the rename, so the replacement cannot have the identity of
    // the clip it displaces.
    fs::rename(dir / "other.mov", clip);
    setModificationTime(clip, 100, 0);
    EXPECT_NE(key(clip), grown);
}

TEST(StillsCache, ListingOfAKeyFolder) {
    TempDir dir;
    const auto folder = dir / "key";
    for (const char* name :
         {"A-2.png", "notes.txt", ".A-3.jpg", "A-1.JPG", "clip-10.jpg", "clip-2.jpeg", "noext"})
        writeFile(folder / name, "x");
    fs::create_directories(folder / "dir.jpg" / "inner.jpg");

    // The extension is compared without regard to case, which admits A-1.JPG, while hidden files
    // and other extensions drop out. Numbers sort by value, so clip-2 comes before clip-10.
    const auto listed = StillsCache::cachedThumbnailURLs(folder);
    ASSERT_TRUE(listed);
    // Entries are not checked for being files; nothing below the folder is listed.
    EXPECT_EQ(names(*listed),
              (std::vector<std::string>{"A-1.JPG", "A-2.png", "clip-2.jpeg", "clip-10.jpg", "dir.jpg"}));
    EXPECT_EQ(listed->front().parent_path(), folder);

    fs::create_directories(dir / "empty");
    // An empty folder gives an empty list, but a missing folder or a plain file gives no list at
    // all, so callers must test the optional before using it.
    ASSERT_TRUE(StillsCache::cachedThumbnailURLs(dir / "empty"));
    EXPECT_TRUE(StillsCache::cachedThumbnailURLs(dir / "empty")->empty());
    EXPECT_FALSE(StillsCache::cachedThumbnailURLs(dir / "missing"));
    EXPECT_FALSE(StillsCache::cachedThumbnailURLs(folder / "A-1.JPG"));
}

} // namespace
