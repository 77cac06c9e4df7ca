// Typed reads of the settings database and the kinds kept by the CBOR QSettings file.
#include "Support/SettingsBackend.h"

#include "CaughtLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

using namespace kb;

// Checks that a setting is returned only to a reader of its own kind, first in memory and then
// through a CBOR file. The file tests let one QSettingsBackend write and another on the same path
// read, so the file is all they share. The later tests damage that file or watch it being
// replaced, and rely on a write reaching the disk while its backend is still open.
TEST(SettingsBackend, TypedReadsTreatOtherKindsAsAbsent) {
    MemorySettingsBackend d;
    d.setInteger("int", 30);
    // A double without a fraction also reads as an integer, 30.0 as 30, while 2.5 is absent and
    // not rounded.
    d.setDouble("whole", 30.0);
    d.setDouble("fraction", 2.5);
    d.setObject("digits", QStringLiteral("30"));
    d.setObject("bytes", QByteArray("abc"));
    d.setObject("texts", QStringList{"a", "b"});
    // One element that is no text makes the whole list absent; it is not shortened to the texts.
    d.setObject("mixed", QVariantList{QStringLiteral("a"), 3});

    EXPECT_EQ(d.integer("int"), 30);
    EXPECT_EQ(d.integer("whole"), 30);
    EXPECT_EQ(d.integer("fraction"), std::nullopt);
    EXPECT_EQ(d.integer("digits"), std::nullopt) << "a text of digits is no integer";
    EXPECT_EQ(d.number("int"), 30.0);
    EXPECT_EQ(d.number("digits"), std::nullopt);
    // Values that are not finite can be stored but read as absent, so readers of numbers need no
    // check of their own.
    for (const double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        d.setDouble("bad", bad);
        EXPECT_EQ(d.number("bad"), std::nullopt) << bad;
        EXPECT_EQ(d.integer("bad"), std::nullopt) << bad;
    }
    EXPECT_EQ(d.string("digits"), QStringLiteral("30"));
    EXPECT_EQ(d.string("int"), std::nullopt);
    EXPECT_EQ(d.data("bytes"), QByteArray("abc"));
    EXPECT_EQ(d.data("digits"), std::nullopt);
    EXPECT_EQ(d.stringArray("texts"), (QStringList{"a", "b"}));
    EXPECT_EQ(d.stringArray("mixed"), std::nullopt);
    EXPECT_EQ(d.stringArray("digits"), std::nullopt);
    EXPECT_EQ(d.object("missing"), std::nullopt);

    d.remove("int");
    EXPECT_FALSE(d.contains("int"));
}

TEST(SettingsBackend, CborFileKeepsKindsAcrossInstances) {
    kbtest::TempDir dir;
    const QString file = QString::fromStdString((dir / "prefs.cbor").string());
    {
        // The inner scope destroys the writer before the second backend opens the file.
        QSettingsBackend d(file);
        d.setInteger("settings.stillsPerClip", 5);
        d.setDouble("settings.outerStillOffsetSeconds", 1.5);
        // Digits stored as text must come back as text; a format that writes everything as text
        // would lose the difference from the integer above.
        d.setObject("settings.reportName", QStringLiteral("42"));
        d.setObject("settings.metadataVisibility", QByteArray("{\"x\":1}"));
        // A list of one must come back as a list and not as its single text.
        d.setObject("settings.rawSDK.disabledProviderIDs", QStringList{"only"});
        d.setObject("gone", QStringLiteral("x"));
        d.remove("gone");
    }
    QSettingsBackend d(file);
    EXPECT_EQ(d.integer("settings.stillsPerClip"), 5);
    EXPECT_EQ(d.string("settings.stillsPerClip"), std::nullopt);
    EXPECT_EQ(d.number("settings.outerStillOffsetSeconds"), 1.5);
    EXPECT_EQ(d.string("settings.reportName"), QStringLiteral("42"));
    EXPECT_EQ(d.integer("settings.reportName"), std::nullopt);
    EXPECT_EQ(d.data("settings.metadataVisibility"), QByteArray("{\"x\":1}"));
    EXPECT_EQ(d.stringArray("settings.rawSDK.disabledProviderIDs"), QStringList{"only"});
    EXPECT_EQ(d.object("gone"), std::nullopt);
}

namespace {

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(SettingsBackend, AnUnreadableFileIsKeptAsideWithOneLogLineAndNeverOverwritten) {
    kbtest::TempDir dir;
    const auto path = dir / "prefs.cbor";
    const QString file = QString::fromStdString(path.string());
    std::string good;
    {
        QSettingsBackend d(file);
        d.setObject("settings.reportName", QStringLiteral("Day 12 of the shoot"));
        d.setInteger("settings.stillsPerClip", 5);
    }
    good = kbtest::readFile(path);
    // Guards the cases below: half of a nearly empty file would say little about a cut one.
    ASSERT_GT(good.size(), 10u);
    // Some cases are broken data, others are well formed but have no map at the top, and the last
    // is the complete file plus one byte. The text case is split into two literals because a hex
    // escape takes in all hex digits that follow, and "abc" would become part of it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"random bytes", "\x9f\xff\x13\x88garbage\x01"},
        {"empty", ""},
        {"an array at the top", "\x82\x01\x02"},
        {"a text at the top", "\x63"
                              "abc"},
        {"a map with bytes after it", good + "\x01"},
    };
    kbtest::CaughtLog log;
    for (const auto& c : cases) {
        // Emptying the folder removes the previous case's kept file, which the search below would
        // otherwise find.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        kbtest::writeFile(path, c.bytes);
        // Drops what was logged so far, so the single warning expected below belongs to this case.
        log.take();
        QSettingsBackend d(file);
        // Nothing is salvaged: the setting is absent even where the good bytes are all there, as
        // in the last case.
        EXPECT_EQ(d.integer("settings.stillsPerClip"), std::nullopt) << c.name;
        d.setInteger("settings.cacheRetentionDays", 7);

        const std::vector<std::string> warnings = log.texts(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        std::filesystem::path aside;
        for (const auto& name : filesIn(dir.path()))
            if (name.string().rfind("prefs.cbor.corrupt-", 0) == 0)
                aside = dir / name.string();
        ASSERT_FALSE(aside.empty()) << c.name;
        // The kept file has the damaged bytes unchanged, and the warning names its full path so
        // that a user can find it.
        EXPECT_EQ(kbtest::readFile(aside), c.bytes) << c.name;
        EXPECT_NE(warnings[0].find(aside.string()), std::string::npos) << warnings[0];
        // The new file holds what was written since, and reads back without a further warning.
        QSettingsBackend reopened(file);
        EXPECT_EQ(reopened.integer("settings.cacheRetentionDays"), 7) << c.name;
        // Reading the texts does not clear them, so a count still at 1 covers the write and the
        // reopening as well.
        EXPECT_EQ(log.texts(QtWarningMsg).size(), 1u) << c.name;
    }
}

TEST(SettingsBackend, WritesReplaceTheFileWholeThroughARename) {
    kbtest::TempDir dir;
    const auto path = dir / "prefs.cbor";
    QSettingsBackend d(QString::fromStdString(path.string()));
    // The first write creates the file, giving an inode to compare with.
    d.setInteger("settings.stillsPerClip", 4);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The replacement is written while the old file still exists, so the two cannot have the same
    // inode number.
    d.setObject("settings.reportName", QStringLiteral("x"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new file took the old one's name; written in place, the inode would stay.
    EXPECT_NE(before.st_ino, after.st_ino);
    // Only the settings and their lock file may remain; a temporary file left by a write would
    // fail here.
    for (const auto& name : filesIn(dir.path()))
        EXPECT_TRUE(name == "prefs.cbor" || name == "prefs.cbor.lock") << name;
}
