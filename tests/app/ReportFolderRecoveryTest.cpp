// What a recovery of a report folder takes: the staging folders of exports on this machine that are
// gone, never a running export's (also one just made, before its journal), another machine's, an
// earlier version's or anything merely named like one; and a journal it cannot read stops it instead
// of being cleared away.
#include "Services/Reports/ReportFolderRecovery.h"
#include "Services/Reports/StagedReportSet.h"

#include "ReportFixtures.h"
#include "ReportSetCuts.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace kb;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// A process number that was just in use and is free now.
pid_t goneProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The staging folder of a set killed once its journal was made (the second step), before it was noted:
// the journal records nothing yet.
fs::path killedStaging(const fs::path& folder) {
    const auto before = kbtest::folderNames(folder);
    kbtest::StepCut cut(2, kbtest::StepCut::How::kill);
    try {
        StagedReportSet set(folder);
    } catch (const ReportSetJournal::Stopped&) {
    }
    for (const std::string& name : kbtest::folderNames(folder))
        if (std::find(before.begin(), before.end(), name) == before.end())
            return folder / name;
    return {};
}

} // namespace

TEST(ReportFolderRecoveryTest, OnlyTheStagingOfGoneExportsIsTaken) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    const fs::path folder = dir / "Shoot";
    fs::create_directories(folder);
    const StagedReportSet running(folder); // this process's export, still running
    const std::string own = running.staging().parent_path().filename();
    const std::string pid = std::to_string(::getpid());
    const std::string machine = own.substr(13, own.size() - 13 - 1 - pid.size() - 1 - 36);
    const std::string gone = std::to_string(goneProcess());
    const std::string live = std::to_string(::getppid());
    const auto name = [&](const std::string& process) {
        return ".export.part-" + machine + "-" + process + "-" + Uuid::random().toString();
    };

    // Ours and gone: with a journal, without one, with one still being made.
    const fs::path journaled = folder / name(gone);
    fs::rename(killedStaging(folder), journaled);
    kbtest::writeFile(journaled / "set" / "Shoot.html", "half a page");
    kbtest::writeFile(folder / name(gone) / "set" / "stills" / "A-1.jpg", "still");
    kbtest::writeFile(folder / name(gone) / "journal.new", "");
    fs::create_directories(folder / name(gone));
    // Ours, the process still there: a staging just made (still empty) and one whose journal is being
    // made stay; one holding neither journal but what its journal's start made is one whose set
    // already stands, being cleared by its export.
    const fs::path justMade = folder / name(live);
    fs::create_directories(justMade);
    const fs::path beingMade = kbtest::writeFile(folder / name(live) / "journal.new", "").parent_path();
    fs::create_directories(folder / name(live) / "old");
    // Not ours, or not ours to judge.
    fs::create_directories(dir / "elsewhere" / "set");
    const std::vector<fs::path> others{
        kbtest::writeFile(folder / (".export.part-" + Uuid::random().toString()) / "Shoot.pdf", "x")
            .parent_path(),
        kbtest::writeFile(folder / name(gone), "a file"),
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
        kbtest::writeFile(folder / (name(gone) + ".old") / "a", "").parent_path(),
        kbtest::writeFile(folder / (".Shoot Contact Sheet.pdf.part-" + Uuid::random().toString()), ""),
        folder / name(gone),
        folder / "readme.txt",
    };
    fs::create_directory_symlink(dir / "elsewhere", others[8]);
    kbtest::writeFile(others[9], "the DIT's");

    ReportFolderRecovery::recoverFolder(folder);
    std::vector<std::string> expected{own, justMade.filename(), beingMade.filename()};
    for (const fs::path& other : others)
        expected.push_back(other.filename());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kbtest::folderNames(folder), expected);
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "set"));
    // The gone export's note went with its staging; the running one's stays.
    EXPECT_EQ(kbtest::folderNames(ReportFolderRecovery::notesFolder()).size(), 1u);
}

// A journal that cannot be read is not taken for rubbish: the staging stays, with the files it may
// hold of the earlier set, and the recovery fails naming the report folder.
TEST(ReportFolderRecoveryTest, AnUnreadableJournalStopsTheRecovery) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    const fs::path folder = dir / "Shoot";
    fs::create_directories(folder);
    const fs::path staging = killedStaging(folder);
    kbtest::writeFile(staging / "set" / "stills" / "A-2.jpg", "an earlier still, taken over");
    for (const std::string& journal :
         {"not a journal"s, "kestrelbay report set journal 1\0moved\0../../elsewhere\0"s}) {
        SCOPED_TRACE(journal.substr(0, 13));
        kbtest::writeFile(staging / "journal", journal);
        try {
            ReportFolderRecovery::recoverFolder(folder);
            ADD_FAILURE() << "an unreadable journal was taken";
        } catch (const ReportFileError& error) {
            EXPECT_TRUE(std::string(error.what())
                            .starts_with("An earlier export into " + folder.string() +
                                         " did not end, and what it changed cannot be undone"))
                << error.what();
        }
        EXPECT_EQ(kbtest::readFile(staging / "set" / "stills" / "A-2.jpg"), "an earlier still, taken over");
    }
}
