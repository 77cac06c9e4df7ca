// Cache pruning on temporary cache trees with back-dated files.
#include "Services/Tools/CacheMaintenanceService.h"

#include "Fixtures.h"
#include "ScopedEnvironment.h"
#include "Support/CachePaths.h"
#include "Support/SettingsBackend.h"
#include "TempDir.h"
#include "Undeletable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kb;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace cms = kb::CacheMaintenanceService;

namespace {

const auto now = cms::Clock::now();
constexpr double thirtyDays = 30 * 86'400.0;

void setAge(const fs::path& path, std::chrono::seconds age) {
    const auto when =
        std::chrono::duration_cast<std::chrono::nanoseconds>((now - age).time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when / 1'000'000'000;
    times[0].tv_nsec = times[1].tv_nsec = when % 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

fs::path file(const fs::path& path, std::chrono::seconds age, size_t bytes = 10) {
    kbtest::writeFile(path, std::string(bytes, 'x'));
    setAge(path, age);
    return path;
}

// Gives every stills folder an old date of its own, so that only its files date it.
void backdateFolders(const fs::path& stills) {
    for (const auto& entry : fs::directory_iterator(stills))
        if (entry.is_directory() && !entry.is_symlink())
            setAge(entry.path(), 400 * 24h);
}

std::int64_t allocated(const fs::path& folder) {
    std::error_code error;
    return cms::cacheInfo(folder, error)->allocatedBytes;
}

} // namespace

TEST(CacheMaintenance, RetentionAge) {
    const std::pair<std::int64_t, double> given[] = {{0, 86'400},  {1, 86'400},     {-5, 86'400},
                                                     {2, 172'800}, {30, 2'592'000}, {400, 31'536'000}};
    for (const auto& [days, seconds] : given)
        EXPECT_EQ(cms::cacheRetentionAge(days), seconds) << days;

    auto defaults = std::make_shared<MemorySettingsBackend>();
    setStandardSettingsBackend(defaults);
    EXPECT_EQ(cms::cacheRetentionAge(std::nullopt), 2'592'000);
    defaults->setObject("settings.cacheRetentionDays", QStringLiteral("7"));
    EXPECT_EQ(cms::cacheRetentionAge(std::nullopt), 2'592'000) << "a text of digits is no integer";
    defaults->setInteger("settings.cacheRetentionDays", 7);
    EXPECT_EQ(cms::cacheRetentionAge(std::nullopt), 7 * 86'400.0);
    defaults->setInteger("settings.cacheRetentionDays", 0);
    EXPECT_EQ(cms::cacheRetentionAge(std::nullopt), 86'400);
    setStandardSettingsBackend(nullptr);
}

TEST(CacheMaintenance, StillsByAge) {
    kbtest::TempDir root;
    const fs::path stills = root / "Previews";
    file(stills / "old" / "a.jpg", 31 * 24h);
    file(stills / "fresh" / "a.jpg", 31 * 24h);
    file(stills / "fresh" / "nested" / "b.jpg", 1h);
    fs::create_directories(stills / "empty");
    file(stills / "plain.jpg", 400 * 24h);
    file(stills / "hiddenOnly" / ".a.jpg", 1h);
    file(stills / ".hidden" / "a.jpg", 400 * 24h);
    backdateFolders(stills);

    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, cms::stillsCacheCapBytes));
    EXPECT_FALSE(fs::exists(stills / "old"));
    EXPECT_TRUE(fs::exists(stills / "fresh" / "a.jpg"));
    EXPECT_FALSE(fs::exists(stills / "empty"));
    EXPECT_FALSE(fs::exists(stills / "hiddenOnly")) << "hidden files do not count";
    EXPECT_TRUE(fs::exists(stills / "plain.jpg"));
    EXPECT_TRUE(fs::exists(stills / ".hidden"));

    EXPECT_FALSE(cms::prunePreviewCache(root / "missing", now, thirtyDays, 0));
}

TEST(CacheMaintenance, StillsBySizeOldestFirst) {
    kbtest::TempDir root;
    const fs::path stills = root / "Previews";
    file(stills / "A" / "s.jpg", 3h, 40'000);
    file(stills / "B" / "s.jpg", 2h, 30'000);
    file(stills / "C" / "s.jpg", 1h, 50'000);
    const std::int64_t a = allocated(stills / "A"), b = allocated(stills / "B"), c = allocated(stills / "C");
    backdateFolders(stills);

    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, a + b + c));
    EXPECT_TRUE(fs::exists(stills / "A")) << "a total equal to the cap deletes nothing";

    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, b + c));
    EXPECT_FALSE(fs::exists(stills / "A"));
    EXPECT_TRUE(fs::exists(stills / "B"));
    EXPECT_TRUE(fs::exists(stills / "C"));
}

TEST(CacheMaintenance, EqualDatesDeleteTheFirstListed) {
    kbtest::TempDir root;
    const fs::path stills = root / "Previews";
    file(stills / "k1" / "s.jpg", 2h, 8192);
    file(stills / "k2" / "s.jpg", 2h, 8192);
    backdateFolders(stills);
    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, allocated(stills / "k2")));
    EXPECT_FALSE(fs::exists(stills / "k1"));
    EXPECT_TRUE(fs::exists(stills / "k2"));
}

TEST(CacheMaintenance, FailedDeletionFreesNothing) {
    kbtest::TempDir root;
    const fs::path stills = root / "Previews";
    const fs::path stuck = file(stills / "A" / "s.jpg", 3h, 40'000);
    file(stills / "B" / "s.jpg", 2h, 40'000);
    file(stills / "C" / "s.jpg", 1h, 40'000);
    const std::int64_t each = allocated(stills / "B");
    backdateFolders(stills);
    kbtest::Undeletable guard(stuck);
    if (!guard.ok())
        GTEST_SKIP() << "cannot make a file undeletable here";

    // Cap for one folder: A cannot go, so B must go too.
    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, 2 * each));
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_FALSE(fs::exists(stills / "B"));
    EXPECT_TRUE(fs::exists(stills / "C"));
}

TEST(CacheMaintenance, ToolResultsByAgeAndDefaultRoot) {
    kbtest::TempDir home;
    const kbtest::EnvironmentVariable cacheHome("XDG_CACHE_HOME", home.path().string());
    const fs::path tools = home / "Kestrelbay" / "MetadataToolResults";
    const fs::path old = file(tools / "v1" / "0123456789abcdef.json", 40 * 24h);
    const fs::path fresh = file(tools / "v1" / "fedcba9876543210.json", 1h);
    const fs::path deepOld = file(tools / "v1" / "x" / "y.json", 40 * 24h);
    const fs::path hidden = file(tools / ".keep", 40 * 24h);

    // No Previews folder: no error, and the tool-result cache is still pruned.
    EXPECT_EQ(toolResultCacheRoot(), tools);
    EXPECT_FALSE(cms::pruneDefaultCache(30));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(deepOld));
    EXPECT_TRUE(fs::exists(tools / "v1" / "x")) << "folders stay";
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(hidden));

    const fs::path stills = home / "Kestrelbay" / "Previews";
    EXPECT_EQ(stillsCacheRoot(), stills);
    file(stills / "old" / "s.jpg", 3 * 24h);
    file(stills / "new" / "s.jpg", 1h);
    backdateFolders(stills);
    EXPECT_FALSE(cms::pruneDefaultCache(2));
    EXPECT_FALSE(fs::exists(stills / "old"));
    EXPECT_TRUE(fs::exists(stills / "new"));
}

TEST(CacheMaintenance, SymlinksAreNeitherFollowedNorCounted) {
    kbtest::TempDir root;
    const fs::path stills = root / "Previews";
    const fs::path outside = file(root / "outside" / "big.jpg", 400 * 24h, 100'000);
    file(stills / "k" / "s.jpg", 1h, 10);
    fs::create_directory_symlink(root / "outside", stills / "k" / "link");
    fs::create_directory_symlink(stills, stills / "k" / "loop");
    EXPECT_LT(allocated(stills / "k"), 100'000);
    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, cms::stillsCacheCapBytes));
    EXPECT_TRUE(fs::exists(outside));
}

// The still writer creates a clip's folder first and fills it afterwards; a run in between
// must leave the folder alone, and a folder counts as used when it changed itself.
TEST(CacheMaintenance, FoldersBeingWrittenStay) {
    struct Case {
        const char* name;
        std::chrono::seconds folderAge;
        std::optional<std::chrono::seconds> fileAge; // none: no file
        bool hiddenFile;
        bool kept;
    };
    const Case cases[] = {
        {"just created, still empty", 1min, std::nullopt, false, true},
        {"empty past the grace period", 11min, std::nullopt, false, false},
        {"first still still being written", 2min, 2min, true, true},
        {"only a hidden leftover", 1h, 1h, true, false},
        {"old stills, folder changed yesterday", 24h, 31 * 24h, false, true},
        {"old stills, folder changed minutes ago", 5min, 31 * 24h, false, true},
        {"old stills, old folder", 31 * 24h, 31 * 24h, false, false},
    };
    kbtest::TempDir root;
    const fs::path stills = root / "Previews";
    for (const Case& c : cases) {
        const fs::path folder = stills / c.name;
        fs::create_directories(folder);
        if (c.fileAge)
            file(folder / (c.hiddenFile ? ".s.jpg.tmp" : "s.jpg"), *c.fileAge);
        setAge(folder, c.folderAge);
    }
    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, cms::stillsCacheCapBytes));
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(stills / c.name), c.kept) << c.name;

    // The writer can go on with a folder that survived a run.
    kbtest::writeFile(stills / "just created, still empty" / "s.jpg", "jpg");
    EXPECT_TRUE(fs::exists(stills / "just created, still empty" / "s.jpg"));
}

TEST(CacheMaintenance, SizePassGoesByFolderActivityAndSparesYoungFolders) {
    kbtest::TempDir root;
    const fs::path stills = root / "Previews";
    file(stills / "X" / "s.jpg", 3h, 40'000);
    setAge(stills / "X", 1h); // old still, folder touched an hour ago
    file(stills / "Z" / "s.jpg", 2h, 40'000);
    setAge(stills / "Z", 400 * 24h);
    file(stills / "Young" / "s.jpg", 2min, 40'000);
    setAge(stills / "Young", 2min);
    const std::int64_t each = allocated(stills / "Z");

    // Room for two folders: Z is the least recently active.
    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, 2 * each));
    EXPECT_FALSE(fs::exists(stills / "Z"));
    EXPECT_TRUE(fs::exists(stills / "X"));
    EXPECT_TRUE(fs::exists(stills / "Young"));

    // No room at all: the folder inside the grace period still stays.
    EXPECT_FALSE(cms::prunePreviewCache(stills, now, thirtyDays, 0));
    EXPECT_FALSE(fs::exists(stills / "X"));
    EXPECT_TRUE(fs::exists(stills / "Young" / "s.jpg"));
}
