// The on-disk tool-result cache: keys, hits, misses and failures.
#include "Services/Tools/MetadataToolResultCache.h"

#include "FileSizeLimit.h"
#include "Fixtures.h"
#include "Services/Tools/FFprobeAdapter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

using namespace kb;
namespace fs = std::filesystem;
using Cache = MetadataToolResultCache;

namespace {
// Sets the access time and the modification time to the same moment. A failed assertion here ends
// only this helper, so the calling test is marked as failed but runs on.
void setModificationTime(const fs::path& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
} // namespace

TEST(MetadataToolResultCache, HashAndTimestampRules) {
    // These are the standard 64-bit FNV-1a results. Entry files are named by this hash, so a
    // change to it would make every stored entry unreachable.
    EXPECT_EQ(Cache::fnv1a64Hex(""), "cbf29ce484222325");
    EXPECT_EQ(Cache::fnv1a64Hex("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(Cache::fnv1a64Hex("foobar"), "85944171f73967e8");
    using namespace std::chrono;
    EXPECT_EQ(Cache::timestampMilliseconds(std::nullopt), 0);
    // Microseconds are rounded to the nearest millisecond, with halves going away from zero: 1.5
    // becomes 2, 1.499 becomes 1 and -1.5 becomes -2. Truncation would give 1 and -1 for the
    // halves.
    EXPECT_EQ(Cache::timestampMilliseconds(system_clock::time_point(microseconds(1'500))), 2);
    EXPECT_EQ(Cache::timestampMilliseconds(system_clock::time_point(microseconds(1'499))), 1);
    EXPECT_EQ(Cache::timestampMilliseconds(system_clock::time_point(microseconds(-1'500))), -2);
}

TEST(MetadataToolResultCache, KeyDescribesToolExecutableArgumentsAndFile) {
    kbtest::TempDir dir;
    const auto media = kbtest::writeFile(dir / "media" / "a.mov", "12345");
    // The fraction is 123.6 ms, which has to show up in the key as 124 after rounding.
    setModificationTime(media, 1'700'000'000, 123'600'000);
    // The folder sub must exist, because the path below goes through it and back, and the system
    // can resolve sub/.. only if sub is there.
    fs::create_directories(dir / "media" / "sub");
    const Cache cache(dir / "root");
    // Both paths are given in a roundabout form and must come out normalized, so that two
    // spellings of one file share an entry. The signature contains a separator itself and is taken
    // over as it is.
    const auto key = cache.cacheKey("ffprobe", (dir / "bin/../bin/nothing").string(), "v1|--Output=JSON",
                                    dir / "media" / "." / "sub" / ".." / "a.mov");
    EXPECT_EQ(key.executablePath, (dir / "bin" / "nothing").string());
    // A missing executable is no error: its size and time become 0. A missing media file throws
    // instead, as the end of this test shows.
    EXPECT_EQ(key.executableSize, 0);
    EXPECT_EQ(key.executableModifiedAtMilliseconds, 0);
    EXPECT_EQ(key.filePath, media.string());
    EXPECT_EQ(key.fileSize, 5);
    EXPECT_EQ(key.fileModifiedAtMilliseconds, 1'700'000'000'124);
    struct stat st {};
    ::stat(media.c_str(), &st);
    // Device and inode tell a replaced file from the earlier one even when path, size and time
    // agree.
    EXPECT_EQ(key.fileIdentifier, std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
    // The hash is taken over this text, so the order of the fields and the leading format version
    // are part of the on-disk contract.
    EXPECT_EQ(key.description(), "v1|ffprobe|" + key.executablePath + "|0|0|v1|--Output=JSON|" +
                                     media.string() + "|" + *key.fileIdentifier + "|5|1700000000124");
    auto noIdentifier = key;
    // Without an identifier its place stays empty between two separators, so the fields after it
    // keep their positions.
    noIdentifier.fileIdentifier.reset();
    EXPECT_NE(noIdentifier.description().find(media.string() + "||5|"), std::string::npos);
    EXPECT_EQ(cache.entryPath(key), dir / "root" / "v1" / (Cache::fnv1a64Hex(key.description()) + ".json"));

    EXPECT_THROW(cache.cacheKey("ffprobe", "/x", "s", dir / "gone.mov"), fs::filesystem_error);
}

TEST(MetadataToolResultCache, MissesRunTheProducerOnceAndHitsServeTheStoredText) {
    kbtest::TempDir dir;
    const auto media = kbtest::writeFile(dir / "a.mov", "data");
    Cache cache(dir / "root");
    int runs = 0;
    // The run number is part of the text, so each result shows which run produced it. A hit
    // repeats an old number.
    auto producer = [&] {
        ++runs;
        return std::string("{\"run\": ") + std::to_string(runs) + "}";
    };
    EXPECT_EQ(cache.json("t", "/no/such/tool", "sig", media, producer), "{\"run\": 1}");
    EXPECT_EQ(cache.json("t", "/no/such/tool", "sig", media, producer), "{\"run\": 1}");
    EXPECT_EQ(runs, 1);
    // The entry file holds exactly the produced text.
    const auto entry = cache.entryPath(cache.cacheKey("t", "/no/such/tool", "sig", media));
    EXPECT_EQ(kbtest::readFile(entry), "{\"run\": 1}");

    // Another signature, tool, or a touched file is another key.
    EXPECT_EQ(cache.json("t", "/no/such/tool", "sig2", media, producer), "{\"run\": 2}");
    EXPECT_EQ(cache.json("u", "/no/such/tool", "sig", media, producer), "{\"run\": 3}");
    // Size and inode stay the same here; the new modification time alone has to change the key.
    setModificationTime(media, 1'600'000'000, 0);
    EXPECT_EQ(cache.json("t", "/no/such/tool", "sig", media, producer), "{\"run\": 4}");
    EXPECT_TRUE(fs::exists(entry)); // the old entry waits for pruning

    // A changed executable misses too.
    const auto tool = kbtest::writeScript(dir / "tool", "exit 0\n");
    EXPECT_EQ(cache.json("t", tool.string(), "sig", media, producer), "{\"run\": 5}");
    // The added line changes the size of the script, so the key differs even if both writes fall
    // in the same millisecond.
    kbtest::writeScript(tool, "exit 0\n# longer now\n");
    EXPECT_EQ(cache.json("t", tool.string(), "sig", media, producer), "{\"run\": 6}");
}

TEST(MetadataToolResultCache, EmptyOutputAndFailuresAreNotServed) {
    kbtest::TempDir dir;
    const auto media = kbtest::writeFile(dir / "a.mov", "data");
    Cache cache(dir / "root");
    int runs = 0;
    auto empty = [&] {
        ++runs;
        return std::string();
    };
    // Empty output goes back to the caller but is never a hit, so the second call runs the tool
    // again.
    cache.json("t", "/x", "s", media, empty);
    cache.json("t", "/x", "s", media, empty);
    EXPECT_EQ(runs, 2);

    // The producer's exception reaches the caller unchanged, and no entry may be left that a later
    // call could take for a result.
    auto failing = []() -> std::string { throw std::runtime_error("tool failed"); };
    EXPECT_THROW(cache.json("t", "/x", "other", media, failing), std::runtime_error);
    EXPECT_FALSE(fs::exists(cache.entryPath(cache.cacheKey("t", "/x", "other", media))));

    // A file that is not valid UTF-8 is a miss.
    const auto entry = cache.entryPath(cache.cacheKey("t", "/x", "bad", media));
    // The bytes FF and FE never occur in UTF-8, so the entry exists but cannot be read back as
    // text.
    kbtest::writeFile(entry, "\xFF\xFE");
    EXPECT_EQ(cache.json("t", "/x", "bad", media, [] { return std::string("fresh"); }), "fresh");

    // A root that cannot be created fails the call and returns nothing.
    kbtest::writeFile(dir / "blocked", "a file where the folder should go");
    // The parent of this root is a regular file. The producer does run, but its text is given up
    // for the exception, so callers cannot count on a result when the cache is not writable.
    Cache blocked(dir / "blocked" / "root");
    EXPECT_THROW(blocked.json("t", "/x", "s", media, [] { return std::string("lost"); }),
                 fs::filesystem_error);

    cache.removeAll();
    EXPECT_FALSE(fs::exists(dir / "root"));
    // Removing a root that is already gone must not throw.
    cache.removeAll();
}

TEST(MetadataToolResultCache, AFailedWriteKeepsTheEarlierEntry) {
    kbtest::TempDir dir;
    const auto media = kbtest::writeFile(dir / "a.mov", "data");
    Cache cache(dir / "root");
    // An entry that does not read back is a miss, and the produced text goes over it.
    const auto entry = cache.entryPath(cache.cacheKey("t", "/x", "s", media));
    kbtest::writeFile(entry, "\xFF\xFE");
    {
        // The limit of 64 bytes makes the 4096-byte write fail partway. The braces lift it again
        // before the later write of the fresh text, and the bad entry had to be written before it
        // applied.
        const kbtest::FileSizeLimit limit(64);
        EXPECT_THROW(cache.json("t", "/x", "s", media, [] { return std::string(4096, 'x'); }),
                     std::system_error);
    }
    // The old bytes are intact, so new text must not be written directly over the entry.
    EXPECT_EQ(kbtest::readFile(entry), "\xFF\xFE");
    // Only the entry is left in its folder, which shows that the partial file was removed after
    // the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(cache.json("t", "/x", "s", media, [] { return std::string("fresh"); }), "fresh");
    EXPECT_EQ(kbtest::readFile(entry), "fresh");
}

TEST(MetadataToolResultCache, ASecondFFprobeRunOfTheSameFileComesFromTheCache) {
    if (!kbtest::haveTool("ffmpeg") || !kbtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    kbtest::TempDir dir;
    const auto clip = kbtest::makeClip(dir / "clip.mov", {"-c:v", "mjpeg"}, 0.2);
    Cache cache(dir / "root");
    const FFprobeAdapter ffprobe{"/usr/bin/ffprobe", 60, FFprobeScanMode::quick};
    int runs = 0;
    auto producer = [&] {
        ++runs;
        return ffprobe.probeJSON(clip);
    };
    // The scan mode takes the place of the signature, so results of another mode would get a key
    // of their own.
    const auto first = cache.json("ffprobe", ffprobe.executablePath, "quick", clip, producer);
    const auto second = cache.json("ffprobe", ffprobe.executablePath, "quick", clip, producer);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("\"streams\""), std::string::npos);
}

TEST(MetadataToolResultCache, DefaultRootIsUnderTheUserCaches) {
    // Only the last two parts of the path are checked, as the cache folder above them depends on
    // the user and the system.
    EXPECT_EQ(Cache().rootURL().filename(), "MetadataToolResults");
    EXPECT_EQ(Cache().rootURL().parent_path().filename(), "Kestrelbay");
}
