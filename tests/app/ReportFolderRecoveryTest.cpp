// What a recovery of a report folder takes: the staging folders of exports on this machine that are
// gone, never a running export's (also one just made, before its journal), another machine's, an
// earlier version's or anything merely named like one. A journal that does not verify (cut at any
// length, a byte changed, an earlier version's) changes nothing and its staging folder is put aside
// under a visible name; a staging folder made by hand, with links to folders elsewhere or a journal
// naming the user's files, moves nothing out of or into the report folder and removes none of them.
#include "Services/Reports/ReportFolderRecovery.h"
#include "Services/Reports/StagedReportSet.h"
#include "Support/OwnerProcess.h"

#include "ReportFixtures.h"
#include "ReportSetCuts.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace kb;
using namespace std::string_literals;
namespace fs = std::filesystem;
using Change = ReportSetJournal::Change;

namespace {

// A process number that was just in use and is free now.
pid_t goneProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string stagingName(const std::string& process) {
    return ".export.part-" + OwnerProcess::machine() + "-" + process + "-" + Uuid::random().toString();
}

// The staging folder of a set killed once its journal was made, before anything else: the journal
// records nothing yet.
fs::path killedStaging(const fs::path& folder) {
    const auto before = kbtest::folderNames(folder);
    kbtest::StepCut cut("journal", kbtest::StepCut::How::kill);
    try {
        StagedReportSet set(folder);
    } catch (const ReportSetJournal::Stopped&) {
    }
    for (const std::string& name : kbtest::folderNames(folder))
        if (std::find(before.begin(), before.end(), name) == before.end())
            return folder / name;
    return {};
}

// A staging folder as a gone export of this machine would leave it, with a journal of its own format
// that records `changes`: the kind someone could make by hand.
fs::path handMade(const fs::path& folder, const std::vector<Change>& changes) {
    const std::string name = stagingName(std::to_string(goneProcess()));
    ReportSetJournal journal = ReportSetJournal::start(folder, name);
    journal.record(changes);
    return folder / name;
}

using Snapshot = std::map<std::string, std::string>;

// The folder's snapshot without the folders a recovery put aside.
Snapshot withoutAside(const fs::path& folder) {
    Snapshot out = kbtest::folderSnapshot(folder);
    std::erase_if(out,
                  [](const auto& entry) { return entry.first.starts_with("Kestrelbay unfinished export "); });
    return out;
}

// A snapshot of `folder`'s entries under `prefix`, relative to it.
Snapshot under(const Snapshot& snapshot, const std::string& prefix) {
    Snapshot out;
    for (const auto& [name, bytes] : snapshot)
        if (name.starts_with(prefix + "/"))
            out[name.substr(prefix.size() + 1)] = bytes;
    return out;
}

} // namespace

TEST(ReportFolderRecoveryTest, OnlyTheStagingOfGoneExportsIsTaken) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    kbtest::NoticeLog notices;
    const fs::path folder = dir / "Shoot";
    fs::create_directories(folder);
    const StagedReportSet running(folder); // this process's export, still running
    const std::string own = running.staging().parent_path().filename();
    const std::string gone = std::to_string(goneProcess());
    const std::string live = std::to_string(::getppid());

    // Ours and gone: with a journal, with one still being made, without one.
    const fs::path journaled = folder / stagingName(gone);
    fs::rename(killedStaging(folder), journaled);
    kbtest::writeFile(journaled / "set" / "Shoot.html", "half a page");
    kbtest::writeFile(folder / stagingName(gone) / "journal.new", "");
    fs::create_directories(folder / stagingName(gone) / "set");
    // Ours and gone, but holding files without a journal, which no export of ours leaves: nothing
    // proves they are the export's, so they are put aside.
    kbtest::writeFile(folder / stagingName(gone) / "set" / "stills" / "A-1.jpg", "still");
    // Ours, the process still there: a staging just made (still empty) and one whose journal is being
    // made stay; one holding neither journal but what its journal's start made is one whose set
    // already stands, being cleared by its export.
    const fs::path justMade = folder / stagingName(live);
    fs::create_directories(justMade);
    const fs::path beingMade =
        kbtest::writeFile(folder / stagingName(live) / "journal.new", "").parent_path();
    fs::create_directories(folder / stagingName(live) / "old");
    // Not ours, or not ours to judge.
    fs::create_directories(dir / "elsewhere" / "set");
    const std::string machine = OwnerProcess::machine();
    const std::vector<fs::path> others{
        kbtest::writeFile(folder / (".export.part-" + Uuid::random().toString()) / "Shoot.pdf", "x")
            .parent_path(),
        kbtest::writeFile(folder / stagingName(gone), "a file"),
        kbtest::writeFile(
            folder / (".export.part-another-host-" + gone + "-" + Uuid::random().toString()) / "a", "")
            .parent_path(),
        kbtest::writeFile(folder / (".export.part-" + machine + "-" + gone + "-not-an-id") / "a", "")
            .parent_path(),
        kbtest::writeFile(
            folder / ("export.part-" + machine + "-" + gone + "-" + Uuid::random().toString()) / "a", "")
            .parent_path(),
        kbtest::writeFile(
            folder / (".export.part-" + machine + "-0" + gone + "-" + Uuid::random().toString()) / "a", "")
            .parent_path(),
        kbtest::writeFile(folder / (stagingName(gone) + ".old") / "a", "").parent_path(),
        kbtest::writeFile(folder / (".Shoot Contact Sheet.pdf.part-" + Uuid::random().toString()), ""),
        folder / stagingName(gone),
        folder / "readme.txt",
    };
    fs::create_directory_symlink(dir / "elsewhere", others[8]);
    kbtest::writeFile(others[9], "the DIT's");

    ReportFolderRecovery::recoverFolder(folder);
    std::vector<std::string> expected{own, justMade.filename(), beingMade.filename()};
    for (const fs::path& other : others)
        expected.push_back(other.filename());
    const auto aside = kbtest::putAside(folder);
    ASSERT_EQ(aside.size(), 1u);
    expected.push_back(aside[0].filename());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kbtest::folderNames(folder), expected);
    EXPECT_EQ(kbtest::readFile(aside[0] / "set" / "stills" / "A-1.jpg"), "still");
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "set"));
    // The gone exports' notes went with their staging; the running one's stays.
    EXPECT_EQ(kbtest::folderNames(ReportFolderRecovery::notesFolder()).size(), 1u);
    const auto told = notices.take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(aside[0].string() + ": set/stills."), std::string::npos) << told[0];
}

// The journal of a set killed with every change made, cut at every length and with each byte changed
// in turn, an earlier version's and one that is no journal: the recovery changes nothing in the report
// folder, puts the staging folder with everything in it aside, says so, and the next recovery finds
// nothing left in the way. Whole, the same journal undoes the set.
TEST(ReportFolderRecoveryTest, AJournalThatDoesNotVerifyChangesNothing) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    kbtest::NoticeLog notices;
    const fs::path folder = dir / "Shoot";
    const auto writeEarlier = [&] {
        fs::remove_all(folder);
        kbtest::writeFile(folder / "Shoot.html", "html 1");
        kbtest::writeFile(folder / "stills" / "A-1.jpg", "still A1");
        kbtest::writeFile(folder / "stills" / "notes.txt", "mine");
    };
    const auto putSet = [&] {
        StagedReportSet set(folder);
        kbtest::writeFile(set.staging() / "stills" / "B-1.jpg", "still B1");
        kbtest::writeFile(set.staging() / "Shoot.html", "html 2");
        set.addFolder("stills", [](const fs::path& name) { return name.extension() != ".jpg"; });
        set.addFile("Shoot.html");
        set.commit();
    };
    writeEarlier();
    const Snapshot earlier = kbtest::folderSnapshot(folder);
    std::vector<std::string> steps;
    {
        kbtest::StepCut count;
        putSet();
        steps = count.steps;
    }
    // Killed after its last change, before its journal said the set stands.
    writeEarlier();
    {
        kbtest::StepCut cut(kbtest::stepNumber(steps, "closed") - 1, kbtest::StepCut::How::kill);
        try {
            putSet();
        } catch (const ReportSetJournal::Stopped&) {
        }
    }
    const Snapshot killed = kbtest::folderSnapshot(folder);
    ASSERT_EQ(kbtest::readFile(folder / "Shoot.html"), "html 2");
    fs::path staging;
    for (const std::string& name : kbtest::folderNames(folder))
        if (name.starts_with(".export.part-"))
            staging = folder / name;
    ASSERT_FALSE(staging.empty());
    const std::string journal = kbtest::readFile(staging / "journal");
    ASSERT_GT(journal.size(), 100u);
    notices.take();

    // Each damaged journal in turn, the staging folder put back under its name after each.
    std::vector<std::pair<std::string, std::string>> damaged{
        {"not a journal", "not a journal"},
        {"an earlier version's", "kestrelbay report set journal 1\0file\0Shoot.html\0"s},
        {"longer", journal + "more"},
    };
    for (std::size_t length = 0; length < journal.size(); ++length)
        damaged.emplace_back("cut at " + std::to_string(length), journal.substr(0, length));
    for (std::size_t at = 0; at < journal.size(); ++at) {
        std::string changed = journal;
        changed[at] = char(changed[at] ^ 0x20);
        damaged.emplace_back("byte " + std::to_string(at) + " changed", changed);
    }
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        kbtest::writeFile(staging / "journal", bytes);
        ReportFolderRecovery::recoverFolder(folder);
        const auto aside = kbtest::putAside(folder);
        ASSERT_EQ(aside.size(), 1u);
        const auto told = notices.take();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].starts_with("An earlier export into " + folder.string() +
                                        " did not end, and its record of what it changed cannot be used ("))
            << told[0];
        EXPECT_NE(told[0].find("so nothing of it was undone. Everything it left is in " + aside[0].string()),
                  std::string::npos)
            << told[0];
        // Nothing changed but the staging folder's name; then nothing is in the way of the next.
        Snapshot now = withoutAside(folder);
        for (const auto& [inside, content] : under(kbtest::folderSnapshot(folder), aside[0].filename()))
            now[(staging.filename() / inside).string()] = content;
        now[staging.filename()] = "/";
        now[(staging.filename() / "journal").string()] = kbtest::readFile(aside[0] / "journal");
        Snapshot expected = killed;
        expected[(staging.filename() / "journal").string()] = bytes;
        EXPECT_EQ(now, expected);
        ReportFolderRecovery::recoverFolder(folder);
        EXPECT_EQ(kbtest::putAside(folder), aside);
        fs::rename(aside[0], staging);
    }
    // The note of the staging folder went when it was put aside: the next start has nothing to do.
    EXPECT_TRUE(kbtest::folderNames(ReportFolderRecovery::notesFolder()).empty());

    kbtest::writeFile(staging / "journal", journal);
    ReportFolderRecovery::recoverFolder(folder);
    EXPECT_EQ(kbtest::folderSnapshot(folder), earlier);
    EXPECT_TRUE(notices.take().empty());
}

// Staging folders made by hand to look like a gone export's: links where its own folders go, to
// folders outside the report folder; the report folder's stills folder a link; a journal of the right
// form naming the user's own file and folder. Nothing outside the report folder is moved, written or
// removed, nothing of the user's in it either; what the staging folder holds is put aside where it
// cannot be proven the export's.
TEST(ReportFolderRecoveryTest, AHandMadeStagingMovesNothingOfAnyoneElses) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    kbtest::NoticeLog notices;
    const fs::path folder = dir / "Shoot", outside = dir / "outside";
    const ReportSetJournal::Stamp someStamp{5, 1'700'000'000, 0};
    struct Case {
        const char* name;
        std::vector<Change> changes;
        // Turns the staging folder (and the report folder) into what the case is about.
        std::function<void(const fs::path& staging)> make;
        bool putAside;
    };
    const auto linkTo = [&](const fs::path& target) {
        return [&, target](const fs::path& at) {
            fs::remove_all(at);
            fs::create_directory_symlink(target, at);
        };
    };
    const std::vector<Change> undoable{{Change::Kind::file, "precious.txt", someStamp, std::nullopt},
                                       {Change::Kind::file, "Other.html", someStamp, std::nullopt},
                                       {Change::Kind::moved, "stills/secret.txt", std::nullopt, std::nullopt},
                                       {Change::Kind::folder, "stills", std::nullopt, std::nullopt}};
    const Case cases[] = {
        {"its set a link", undoable, [&](const fs::path& s) { linkTo(outside)(s / "set"); }, true},
        {"its old a link", undoable, [&](const fs::path& s) { linkTo(outside)(s / "old"); }, true},
        {"both a link", undoable,
         [&](const fs::path& s) {
             linkTo(outside)(s / "set");
             linkTo(outside)(s / "old");
         },
         true},
        {"its set's stills a link", undoable,
         [&](const fs::path& s) { linkTo(outside / "stills")(s / "set" / "stills"); }, true},
        {"the report folder's stills a link",
         {{Change::Kind::moved, "stills/dropped.txt", std::nullopt, std::nullopt}},
         [&](const fs::path& s) {
             kbtest::writeFile(s / "set" / "stills" / "dropped.txt", "dropped");
             linkTo(outside / "stills")(folder / "stills");
         },
         true},
        {"a journal naming the user's file and folder",
         {{Change::Kind::file, "DIT notes.txt", someStamp, std::nullopt},
          {Change::Kind::folder, "Grade", std::nullopt, std::nullopt}},
         [](const fs::path&) {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove_all(outside);
        kbtest::writeFile(outside / "precious.txt", "precious");
        kbtest::writeFile(outside / "Other.html", "<p>someone's</p>");
        kbtest::writeFile(outside / "stills" / "secret.txt", "secret");
        kbtest::writeFile(folder / "Shoot.html", "html 1");
        kbtest::writeFile(folder / "stills" / "A-1.jpg", "still A1");
        kbtest::writeFile(folder / "DIT notes.txt", "the DIT's");
        kbtest::writeFile(folder / "Grade" / "look.cube", "LUT_3D_SIZE 2");
        const fs::path staging = handMade(folder, c.changes);
        c.make(staging);
        const Snapshot outsideBefore = kbtest::folderSnapshot(outside);
        Snapshot before = kbtest::folderSnapshot(folder);
        std::erase_if(
            before, [&](const auto& entry) { return entry.first.starts_with(staging.filename().native()); });

        ReportFolderRecovery::recoverFolder(folder);
        EXPECT_EQ(kbtest::folderSnapshot(outside), outsideBefore);
        EXPECT_EQ(withoutAside(folder), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(staging)));
        EXPECT_EQ(kbtest::putAside(folder).size(), c.putAside ? 1u : 0u);
        const auto told = notices.take();
        ASSERT_EQ(told.size(), 1u);
        if (!c.putAside) {
            EXPECT_NE(told[0].find("was kept where it is: DIT notes.txt and Grade."), std::string::npos)
                << told[0];
        }
        // Nothing is left for the next recovery.
        ReportFolderRecovery::recoverFolder(folder);
        EXPECT_TRUE(notices.take().empty());
    }

    // The staging folder itself a link to a folder elsewhere: not a folder of the report folder's.
    fs::remove_all(folder);
    kbtest::writeFile(folder / "Shoot.html", "html 1");
    kbtest::writeFile(outside / "set" / "Shoot.html", "theirs");
    const fs::path link = folder / stagingName(std::to_string(goneProcess()));
    fs::create_directory_symlink(outside, link);
    const Snapshot outsideBefore = kbtest::folderSnapshot(outside);
    ReportFolderRecovery::recoverFolder(folder);
    EXPECT_EQ(kbtest::folderSnapshot(outside), outsideBefore);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(kbtest::readFile(folder / "Shoot.html"), "html 1");
}
