// Tests of staging folders: what a run stages, and what the clean-up of a gone run's folder removes for
// every marker it may find there (every cut of a whole one, and ones naming what a run never stages).
#include "Utils/StagingFolder.h"
#include "Utils/IoUtils.h"

#include "Fixtures.h"
#include "TempDir.h"
#include "Undeletable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every path under `folder`, links listed and not followed, with what files hold.
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(folder).string();
        paths.insert(it->is_regular_file() && !it->is_symlink() ? name + " = " + kbtest::readFile(it->path())
                                                                : name);
    }
    return paths;
}

// A run that staged "A001.mxf" in `folder`, wrote part of it and was killed: its staging folder.
fs::path stagingOfAGoneRun(const fs::path& folder) {
    const pid_t run = ::fork();
    if (run == 0) {
        QorLib::StagingFolder staging;
        const bool staged =
            QorLib::makeStagingFolder(folder, "A001.mxf", staging) == 0 &&
            QorLib::writeNewFile((staging.content / "A001.mxf").string(), "680 MB, once") == 0;
        ::_exit(staged ? 0 : 1);
    }
    int status = -1;
    ::waitpid(run, &status, 0);
    EXPECT_EQ(status, 0);
    for (const auto& entry : fs::directory_iterator(folder))
        if (QorLib::isStagingName(entry.path()))
            return entry.path();
    ADD_FAILURE() << "nothing staged";
    return {};
}

// The marker: the one file a run writes in its staging folder itself.
fs::path markerIn(const fs::path& staging) {
    for (const auto& entry : fs::directory_iterator(staging))
        if (entry.is_regular_file())
            return entry.path();
    ADD_FAILURE() << "no marker in " << staging;
    return {};
}

} // namespace

TEST(StagingFolderTest, AStagingFolderIsMarkedBeforeItHoldsAnything) {
    kbtest::TempDir dir;
    const std::string longName = std::string(300, 'n') + "%07d.exr";
    QorLib::StagingFolder staging;
    ASSERT_EQ(QorLib::makeStagingFolder(dir.path(), longName, staging), 0);
    const std::string name = staging.folder.filename().string();
    EXPECT_TRUE(QorLib::isStagingName(staging.folder));
    EXPECT_LE(name.size(), QorLib::maxNameLength(dir.path()));
    EXPECT_EQ(name.find('%'), std::string::npos);
    EXPECT_EQ(staging.content.parent_path(), staging.folder);
    EXPECT_TRUE(fs::is_directory(staging.content));
    EXPECT_TRUE(fs::is_regular_file(markerIn(staging.folder)));
    // The run's own folder is never another run's to clear.
    EXPECT_TRUE(QorLib::removeAbandonedStaging(dir.path()).empty());
    EXPECT_TRUE(fs::exists(staging.content));
    // A folder that cannot be made there leaves nothing.
    EXPECT_EQ(QorLib::makeStagingFolder(dir / "missing", "A001.mxf", staging), ENOENT);
}

TEST(StagingFolderTest, OnlyWhatAWholeMarkerNamesIsRemoved) {
    kbtest::TempDir dir;
    const fs::path staging = stagingOfAGoneRun(dir.path());
    ASSERT_FALSE(staging.empty());
    const fs::path marker = markerIn(staging);
    // A heading line, then the one entry a run makes: its content folder.
    const std::string whole = kbtest::readFile(marker);
    const std::string head = whole.substr(0, whole.rfind('\n', whole.size() - 2) + 1);
    const std::string contentName = whole.substr(head.size(), whole.size() - head.size() - 1);
    ASSERT_TRUE(fs::is_regular_file(staging / contentName / "A001.mxf"));
    kbtest::writeFile(dir / "elsewhere/keep.txt", "kept");

    // Rebuilds the gone run's folder as it left it, with `text` as its marker.
    const auto restage = [&](const std::string& text) {
        fs::remove_all(staging);
        kbtest::writeFile(marker, text);
        kbtest::writeFile(staging / contentName / "A001.mxf", "680 MB, once");
    };
    // Every cut of the marker: only the whole one clears the folder.
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        restage(whole.substr(0, size));
        const std::set<std::string> before = tree(dir.path());
        const auto cleared = QorLib::removeAbandonedStaging(dir.path());
        if (size == whole.size()) {
            ASSERT_EQ(cleared.size(), 1u);
            EXPECT_EQ(cleared[0].folder, staging);
            EXPECT_FALSE(cleared[0].kept);
            EXPECT_FALSE(fs::exists(staging));
        } else {
            EXPECT_TRUE(cleared.empty());
            EXPECT_EQ(tree(dir.path()), before);
        }
    }
    // Markers naming what no run stages: left alone, whatever they name.
    for (const std::string& entry :
         {std::string(".."), std::string("."), std::string("../elsewhere"), contentName + "/../../elsewhere",
          std::string(), marker.filename().string(), contentName + "\n..", contentName + "\n"}) {
        SCOPED_TRACE(entry);
        restage(head + entry + "\n");
        const std::set<std::string> before = tree(dir.path());
        EXPECT_TRUE(QorLib::removeAbandonedStaging(dir.path()).empty());
        EXPECT_EQ(tree(dir.path()), before);
    }
    // A marker that is a link to a whole one, or larger than any marker.
    restage(whole);
    fs::remove(marker);
    kbtest::writeFile(dir / "elsewhere/marker", whole);
    fs::create_symlink(dir / "elsewhere/marker", marker);
    EXPECT_TRUE(QorLib::removeAbandonedStaging(dir.path()).empty());
    restage(whole + std::string(5000, '\n'));
    EXPECT_TRUE(QorLib::removeAbandonedStaging(dir.path()).empty());
    fs::remove(dir / "elsewhere/marker");

    // What the marker names is removed, a link in it without what it leads to; a user's file put in the
    // folder stays, and so does the folder.
    restage(whole);
    fs::create_directory_symlink(dir / "elsewhere", staging / contentName / "link");
    kbtest::writeFile(staging / "notes.txt", "mine");
    const auto cleared = QorLib::removeAbandonedStaging(dir.path());
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_TRUE(cleared[0].kept);
    EXPECT_EQ(tree(staging), std::set<std::string>{"notes.txt = mine"});
    EXPECT_EQ(kbtest::readFile(dir / "elsewhere/keep.txt"), "kept");
    EXPECT_EQ(
        QorLib::clearedStagingNote(cleared[0], "S"),
        "Removed the unfinished output in S of an earlier run (process " +
            std::to_string(cleared[0].process) +
            ") that ended without finishing it; the folder stays for the entries in it that the run did "
            "not write.");
}

// What the marker names but cannot be removed (the system refuses it) is not said to be removed: the clean-up
// says why it failed, and the marker stays with what it names, so the next run clears the folder.
TEST(StagingFolderTest, WhatCannotBeRemovedIsSaidSoAndTriedAgain) {
    kbtest::TempDir dir;
    const fs::path staging = stagingOfAGoneRun(dir.path());
    ASSERT_FALSE(staging.empty());
    const fs::path marker = markerIn(staging);
    fs::path staged;
    for (const auto& entry : fs::recursive_directory_iterator(staging))
        if (entry.path().filename() == "A001.mxf")
            staged = entry.path();
    ASSERT_FALSE(staged.empty());
    // Root removes any file but an immutable one; anyone else no file of a folder that is read-only.
    const bool root = ::geteuid() == 0;
    kbtest::Undeletable lock(staged);
    if (!lock.ok())
        GTEST_SKIP() << "the staged file cannot be made to stay here";
    const auto refused = QorLib::removeAbandonedStaging(dir.path());
    lock.release();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].folder, staging);
    EXPECT_EQ(refused[0].error, std::errc(root ? EPERM : EACCES));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(kbtest::readFile(staged), "680 MB, once");
    EXPECT_EQ(QorLib::clearedStagingNote(refused[0], "S"),
              "Could not remove the unfinished output in S of an earlier run (process " +
                  std::to_string(refused[0].process) + ") that ended without finishing it: " +
                  std::strerror(root ? EPERM : EACCES) + "; a later run tries again.");

    const auto cleared = QorLib::removeAbandonedStaging(dir.path());
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_FALSE(cleared[0].error);
    EXPECT_FALSE(cleared[0].kept);
    EXPECT_FALSE(fs::exists(staging));
}
