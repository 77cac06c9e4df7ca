// Report folders in company, through the export stand-in and the program: the user's changes after an
// export was killed at each step, kept through the recovery; staging folders that cannot be trusted (a
// journal cut short or damaged, an earlier version's, a link in place of its own folder) put aside
// while the next export goes on; a killed contact sheet's scratch folder removed by the next export;
// exports onto FUSE drives (exFAT, NTFS) that leave nothing behind and recover across a remount; and
// the program's start, which clears what exports killed early left and says what it kept.
#include "Services/Reports/ReportFolderRecovery.h"
#include "Support/FolderLock.h"
#include "Support/OwnerProcess.h"
#include "Support/Uuid.h"

#include "ExportChildRuns.h"
#include "Fixtures.h"
#include "GuiTestEnvironment.h"
#include "ReportFixtures.h"
#include "ReportSetCuts.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kb;
using namespace kbtest::exportchild;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// The stills' JPEG copies need a GUI application (the offscreen platform is enough).
const auto* const kGui = testing::AddGlobalTestEnvironment(new kbtest::GuiApplication);

// Exports note their report folders in the user's data folder until they end: a folder of the test's.
class ReportFolderEndToEndTest : public ::testing::Test {
protected:
    kbtest::TempDir home;
    kbtest::DataFolder data{home / "data"};
};

pid_t goneProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A report folder with the earlier shoot's set, to start each round from: copied into `out`.
struct Rounds {
    fs::path stills, earlier, out, folder, set;
    Snapshot before;

    explicit Rounds(const fs::path& dir)
        : stills(shootStills(dir / "stills")), earlier(earlierSet(dir / "earlier", stills, dir)),
          out(dir / "out"), folder(out / "Shoot"), set(dir / "set"), before(kbtest::folderSnapshot(earlier)) {
    }

    void start() const {
        fs::remove_all(out);
        fs::remove_all(set);
        fs::create_directories(out);
        fs::copy(earlier, folder, fs::copy_options::recursive);
    }
    // The later shoot's report into the folder, cut off at `at` (a step's number or name; "0": never).
    ChildRun exportLater(const std::string& at, const fs::path& output, const char* how = "kill") const {
        return runChild({"report", out.string(), stills.string(), "later", at, how, set.string()}, output);
    }
};

// The files of a folder put aside, without its journal.
Snapshot asideFiles(const fs::path& folder) {
    Snapshot out;
    for (const fs::path& aside : kbtest::putAside(folder))
        for (const auto& [name, bytes] : kbtest::folderSnapshot(aside))
            if (bytes != "/" && name != "journal")
                out[name] = bytes;
    return out;
}

// The contact sheets' scratch folders in the temporary folder (where Qt may also make its runtime
// folder when the session has none).
std::vector<std::string> scratchFolders(const fs::path& temporary) {
    std::vector<std::string> out;
    for (const std::string& name : kbtest::folderNames(temporary))
        if (name.starts_with("Kestrelbay-ContactSheet-"))
            out.push_back(name);
    return out;
}

// Hidden names in a folder: the lock, staging folders, a FUSE file system's stand-ins.
std::vector<std::string> hiddenNames(const fs::path& folder) {
    std::vector<std::string> out;
    for (const std::string& name : kbtest::folderNames(folder))
        if (name.starts_with("."))
            out.push_back(name);
    return out;
}

} // namespace

// A later export killed after each step in turn; then the user adds notes and a frame grab among the
// stills and edits the HTML report; then the folder is recovered as by the next export. What the user
// added or changed stays as they left it, the rest is the earlier set or the new one byte for byte,
// and an edited report that stands in for the earlier one has that one put aside, said in a notice.
TEST_F(ReportFolderEndToEndTest, WhatTheUserChangedAfterAKillIsKept) {
    kbtest::TempDir dir;
    const Rounds rounds(dir.path());
    rounds.start();
    const ChildRun whole = rounds.exportLater("0", dir / "run.txt");
    ASSERT_TRUE(whole.exitedWith(0)) << whole.failure;
    const long closed = kbtest::stepNumber(whole.steps, "closed");
    ASSERT_GT(closed, 0);
    const std::string grab = kbtest::readFile(rounds.stills / "A001C001-2.jpg");
    for (long at = 1; at <= long(whole.steps.size()); ++at) {
        SCOPED_TRACE("killed after " + std::to_string(at) + " " + whole.steps[at - 1]);
        rounds.start();
        const ChildRun cut = rounds.exportLater(std::to_string(at), dir / "run.txt");
        ASSERT_TRUE(cut.killed()) << cut.status;
        const fs::path html = rounds.folder / "Shoot.html";
        const std::string edited = kbtest::readFile(html) + "<!-- circled: takes 3 and 7 -->";
        std::ofstream(html, std::ios::app) << "<!-- circled: takes 3 and 7 -->";
        kbtest::writeFile(rounds.folder / "stills" / "circle takes.txt", "3, 7");
        kbtest::writeFile(rounds.folder / "stills" / "frame grab.jpg", grab);

        const ChildRun recovery = runChild({"recover", rounds.folder.string()}, dir / "recover.txt");
        ASSERT_TRUE(recovery.exitedWith(0)) << recovery.failure;
        Snapshot expected = at >= closed ? withSetInPlace(rounds.before, rounds.set) : rounds.before;
        expected["Shoot.html"] = edited;
        expected["stills/circle takes.txt"] = "3, 7";
        expected["stills/frame grab.jpg"] = grab;
        EXPECT_EQ(differences(withoutAside(rounds.folder), expected), std::vector<std::string>{});
        // The new report was in place and edited: the earlier one waits beside it.
        const long placed = std::count(whole.steps.begin(), whole.steps.begin() + at, std::string("placed"));
        const bool editedTheNew = placed >= 3 && at < closed;
        Snapshot aside;
        if (editedTheNew)
            aside["old/Shoot.html"] = rounds.before.at("Shoot.html");
        EXPECT_EQ(asideFiles(rounds.folder), aside);
        if (editedTheNew) {
            ASSERT_EQ(recovery.notices.size(), 1u);
            EXPECT_NE(recovery.notices[0].find("was kept where it is: Shoot.html"), std::string::npos)
                << recovery.notices[0];
        }
        EXPECT_TRUE(kbtest::folderNames(ReportFolderRecovery::notesFolder()).empty());
    }
}

// An export killed once its new stills stood, its staging folder then made untrustworthy: its journal
// cut short or damaged, an earlier version's, or its set a link to a folder elsewhere. The next export
// changes nothing of what that staging holds, puts it aside with everything in it, says where, and puts
// its own set in place whole; the exports after it go on as if nothing had happened.
TEST_F(ReportFolderEndToEndTest, AStagingThatCannotBeTrustedIsPutAsideAndTheNextExportGoesOn) {
    kbtest::TempDir dir;
    const Rounds rounds(dir.path());
    const fs::path outside = dir / "outside";
    kbtest::writeFile(outside / "precious.txt", "precious");
    kbtest::writeFile(outside / "stills" / "secret.txt", "secret");
    const Snapshot outsideBefore = kbtest::folderSnapshot(outside);
    struct Case {
        const char* name;
        std::function<void(const fs::path& staging)> spoil;
    };
    const auto cutBy = [](std::size_t bytes) {
        return [bytes](const fs::path& staging) {
            fs::resize_file(staging / "journal", fs::file_size(staging / "journal") - bytes);
        };
    };
    const Case cases[] = {
        {"its journal cut by 3 bytes", cutBy(3)},
        {"its journal cut by 12 bytes", cutBy(12)},
        {"its journal not a journal", [](const fs::path& s) { kbtest::writeFile(s / "journal", "garbage"); }},
        {"an earlier version's journal",
         [](const fs::path& s) {
             kbtest::writeFile(s / "journal", "kestrelbay report set journal 1\0folder\0stills\0"s);
         }},
        {"its set a link to a folder elsewhere",
         [&](const fs::path& s) {
             fs::rename(s / "set", s / "set moved");
             fs::create_directory_symlink(outside, s / "set");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rounds.start();
        ASSERT_TRUE(rounds.exportLater("placed", dir / "run.txt").killed());
        const fs::path staging = [&] {
            for (const std::string& name : kbtest::folderNames(rounds.folder))
                if (name.starts_with(".export.part-"))
                    return rounds.folder / name;
            return fs::path();
        }();
        ASSERT_FALSE(staging.empty());
        c.spoil(staging);
        Snapshot killed = kbtest::folderSnapshot(rounds.folder);
        // The killed export's staging folder goes aside, its lock with the next export.
        std::erase_if(killed, [&](const auto& entry) {
            return entry.first.starts_with(staging.filename().native()) ||
                   entry.first == FolderLock::kFileName;
        });
        const Snapshot earlierStills = kbtest::folderSnapshot(staging / "old" / "stills");
        ASSERT_EQ(earlierStills.size(), 6u);

        const ChildRun next = rounds.exportLater("0", dir / "run.txt");
        ASSERT_TRUE(next.exitedWith(0)) << next.failure;
        const auto aside = kbtest::putAside(rounds.folder);
        ASSERT_EQ(aside.size(), 1u);
        ASSERT_EQ(next.notices.size(), 1u);
        EXPECT_TRUE(
            next.notices[0].starts_with("An earlier export into " + rounds.folder.string() + " did not end"))
            << next.notices[0];
        EXPECT_NE(next.notices[0].find(aside[0].string()), std::string::npos) << next.notices[0];
        EXPECT_EQ(differences(withoutAside(rounds.folder), withSetInPlace(killed, rounds.set)),
                  std::vector<std::string>{});
        EXPECT_EQ(kbtest::folderSnapshot(aside[0] / "old" / "stills"), earlierStills) << "the earlier stills";
        EXPECT_EQ(kbtest::folderSnapshot(outside), outsideBefore);
        const ChildRun after = rounds.exportLater("0", dir / "run.txt");
        EXPECT_TRUE(after.exitedWith(0)) << after.failure;
        EXPECT_TRUE(after.notices.empty());
        EXPECT_TRUE(hiddenNames(rounds.folder).empty());
    }
}

// A contact sheet killed while it copies its stills leaves its scratch folder, named for its machine
// and process: the next export removes it, and leaves those of a process still running and of an
// earlier version, which it cannot tell are gone.
TEST_F(ReportFolderEndToEndTest, AKilledContactSheetsScratchFolderGoesWithTheNextExport) {
    kbtest::TempDir dir;
    kbtest::TemporaryFolder temporary(dir / "tmp");
    const Rounds rounds(dir.path());
    rounds.start();
    const ChildRun killed = runChild(
        {"sheet", rounds.out.string(), rounds.stills.string(), "later", "scratch", "kill"}, dir / "run.txt");
    ASSERT_TRUE(killed.killed());
    const auto scratch = scratchFolders(dir / "tmp");
    ASSERT_EQ(scratch.size(), 1u);
    EXPECT_TRUE(scratch[0].starts_with("Kestrelbay-ContactSheet-" + OwnerProcess::machine() + "-" +
                                       std::to_string(killed.pid) + "-"))
        << scratch[0];
    const std::vector<std::string> others{"Kestrelbay-ContactSheet-" + Uuid::random().toString(),
                                          "Kestrelbay-ContactSheet-" + OwnerProcess::machine() + "-" +
                                              std::to_string(::getppid()) + "-" + Uuid::random().toString()};
    for (const std::string& other : others)
        kbtest::writeFile(dir / "tmp" / other / "stills" / "a.jpg", "a still");

    const ChildRun next =
        runChild({"sheet", rounds.out.string(), rounds.stills.string(), "later"}, dir / "run.txt");
    EXPECT_TRUE(next.exitedWith(0)) << next.failure;
    std::vector<std::string> expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratchFolders(dir / "tmp"), expected);
}

namespace {

// A FUSE drive mounted on `folder` from an image file while it lives, and mounted again on demand;
// `ok()` is false, with the reason, where this machine cannot (no /dev/fuse, no tools, no root).
class FuseDrive {
public:
    enum class Kind { exfat, ntfs };

    FuseDrive(Kind kind, const fs::path& image, const fs::path& folder)
        : kind_(kind), image_(image), folder_(folder) {
        const char* tools[2][2] = {{"mkfs.exfat", "mount.exfat-fuse"}, {"mkntfs", "ntfs-3g"}};
        if (::geteuid() != 0)
            reason_ = "mounting a drive image needs root";
        else if (!fs::exists("/dev/fuse"))
            reason_ = "/dev/fuse is missing";
        for (const char* tool : tools[kind == Kind::ntfs])
            if (reason_.empty() && !kbtest::haveTool(tool))
                reason_ = std::string(tool) + " is missing (Debian: " +
                          (kind == Kind::exfat ? "exfat-fuse, exfatprogs" : "ntfs-3g") + ")";
        if (!reason_.empty())
            return;
        fs::create_directories(folder);
        { std::ofstream(image).close(); }
        fs::resize_file(image, 64 << 20);
        const int made = kind == Kind::exfat
                             ? kbtest::runProgram({"mkfs.exfat", image.string()})
                             : kbtest::runProgram({"mkntfs", "-F", "-Q", "-q", image.string()});
        if (made != 0) {
            reason_ = "the drive image could not be made";
            return;
        }
        if (kind == Kind::exfat) {
            std::string device;
            if (kbtest::runProgram({"losetup", "-f", "--show", image.string()}, &device) != 0 ||
                device.empty()) {
                reason_ = "no loop device";
                return;
            }
            device_ = device.substr(0, device.find('\n'));
        }
        mount();
    }
    ~FuseDrive() {
        unmount();
        if (!device_.empty())
            kbtest::runProgram({"losetup", "-d", device_});
    }
    FuseDrive(const FuseDrive&) = delete;
    FuseDrive& operator=(const FuseDrive&) = delete;

    bool ok() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }

    void mount() {
        if (mounted_ || !reason_.empty())
            return;
        const int status = kind_ == Kind::exfat
                               ? kbtest::runProgram({"mount.exfat-fuse", device_, folder_.string()})
                               : kbtest::runProgram({"ntfs-3g", image_.string(), folder_.string()});
        mounted_ = status == 0;
        if (!mounted_)
            reason_ = "the drive could not be mounted";
    }
    void unmount() {
        if (!mounted_)
            return;
        for (int i = 0; i < 50 && kbtest::runProgram({"umount", folder_.string()}) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        mounted_ = false;
    }

private:
    Kind kind_;
    fs::path image_, folder_;
    std::string device_, reason_;
    bool mounted_ = false;
};

} // namespace

// Exports onto a drive DITs hand over, through FUSE as Debian mounts exFAT (exfat-fuse) and NTFS
// (ntfs-3g): each leaves nothing hidden behind (no staging folder, no lock, no stand-in of a file
// removed while open). An export killed once its stills and report stand, and the user's note added,
// recovers to the earlier set with the note after the drive was unplugged and mounted again (which
// gives every file a new inode number).
TEST_F(ReportFolderEndToEndTest, OnAFuseDriveNothingIsLeftBehind) {
    kbtest::TempDir dir;
    const fs::path stills = shootStills(dir / "stills");
    for (const auto kind : {FuseDrive::Kind::exfat, FuseDrive::Kind::ntfs}) {
        const char* name = kind == FuseDrive::Kind::exfat ? "exFAT" : "NTFS";
        SCOPED_TRACE(name);
        FuseDrive drive(kind, dir / (std::string(name) + ".img"), dir / name);
        if (!drive.ok()) {
            std::cout << "[ SKIPPED  ] " << name << ": " << drive.reason() << "\n";
            continue;
        }
        const fs::path out = dir / name, folder = out / "Shoot";
        for (const char* kindOfExport : {"report", "report", "sheet", "report"}) {
            const ChildRun run =
                runChild({kindOfExport, out.string(), stills.string(), "later"}, dir / "run.txt");
            EXPECT_TRUE(run.exitedWith(0)) << run.failure;
            EXPECT_EQ(hiddenNames(folder), std::vector<std::string>{});
        }
        fs::remove_all(folder);
        const fs::path earlier = earlierSet(out, stills, dir.path());
        const Snapshot before = kbtest::folderSnapshot(earlier);
        const ChildRun whole =
            runChild({"report", (dir / "dry").string(), stills.string(), "later"}, dir / "run.txt");
        long htmlPlaced = 0;
        for (long i = 0, placed = 0; i < long(whole.steps.size()) && !htmlPlaced; ++i)
            if (whole.steps[i] == "placed" && ++placed == 3)
                htmlPlaced = i + 1;
        ASSERT_GT(htmlPlaced, 0);
        ASSERT_TRUE(
            runChild({"report", out.string(), stills.string(), "later", std::to_string(htmlPlaced), "kill"},
                     dir / "run.txt")
                .killed());
        kbtest::writeFile(folder / "stills" / "circle takes.txt", "3, 7");
        drive.unmount();
        drive.mount();
        ASSERT_TRUE(drive.ok()) << drive.reason();
        const ChildRun recovery = runChild({"recover", folder.string()}, dir / "run.txt");
        EXPECT_TRUE(recovery.exitedWith(0)) << recovery.failure;
        Snapshot expected = before;
        expected["stills/circle takes.txt"] = "3, 7";
        EXPECT_EQ(kbtest::folderSnapshot(folder), expected);
        EXPECT_EQ(hiddenNames(folder), std::vector<std::string>{});
    }
}

#ifdef KESTRELBAY_APP
// The program's start, with what exports killed at their first steps left in folders of their own, a
// note being written when its export was killed, a contact sheet killed while it copied its stills,
// an export killed once its stills stood with the user's note added among them since, one whose
// journal was cut, and a staging folder made by hand with a link to a folder elsewhere: it clears each,
// keeps what is the user's, changes nothing it cannot trust, and says so in the issues list.
TEST_F(ReportFolderEndToEndTest, TheProgramsStartClearsWhatKilledExportsLeft) {
    kbtest::TempDir dir;
    kbtest::FolderVariable config("XDG_CONFIG_HOME", dir / "config"), cache("XDG_CACHE_HOME", dir / "cache");
    kbtest::TemporaryFolder temporary(dir / "tmp");
    const fs::path stills = shootStills(dir / "stills");
    const fs::path notes = ReportFolderRecovery::notesFolder();
    std::vector<fs::path> folders;
    for (const char* step : {"noted", "locked", "staging", "journal"}) {
        const fs::path out = dir / "first" / step;
        EXPECT_TRUE(
            runChild({"report", out.string(), stills.string(), "later", step, "kill"}, dir / "run.txt")
                .killed())
            << step;
        folders.push_back(out / "Shoot");
    }
    const std::string machine = OwnerProcess::machine();
    const std::string goneTemporary = "." + machine + "-" + std::to_string(goneProcess()) + "-" +
                                      Uuid::random().toString() + ".part-" + Uuid::random().toString();
    const std::string liveTemporary = "." + machine + "-" + std::to_string(::getppid()) + "-" +
                                      Uuid::random().toString() + ".part-" + Uuid::random().toString();
    kbtest::writeFile(notes / goneTemporary, "/somewhere");
    kbtest::writeFile(notes / liveTemporary, "/somewhere");
    EXPECT_TRUE(runChild({"sheet", (dir / "sheet").string(), stills.string(), "later", "scratch", "kill"},
                         dir / "run.txt")
                    .killed());
    ASSERT_EQ(scratchFolders(dir / "tmp").size(), 1u);

    const fs::path changed = earlierSet(dir / "changed", stills, dir.path());
    const Snapshot changedBefore = kbtest::folderSnapshot(changed);
    EXPECT_TRUE(runChild({"report", (dir / "changed").string(), stills.string(), "later", "placed", "kill"},
                         dir / "run.txt")
                    .killed());
    kbtest::writeFile(changed / "stills" / "circle takes.txt", "3, 7");
    const fs::path damaged = earlierSet(dir / "damaged", stills, dir.path());
    EXPECT_TRUE(runChild({"report", (dir / "damaged").string(), stills.string(), "later", "recorded", "kill"},
                         dir / "run.txt")
                    .killed());
    for (const std::string& name : kbtest::folderNames(damaged))
        if (name.starts_with(".export.part-"))
            fs::resize_file(damaged / name / "journal", fs::file_size(damaged / name / "journal") - 3);
    Snapshot damagedBefore = kbtest::folderSnapshot(damaged);
    std::erase_if(damagedBefore, [](const auto& entry) {
        return entry.first.starts_with(".export.part-") || entry.first == FolderLock::kFileName;
    });
    // Made by hand, with a note leading the start to it.
    const fs::path handMade = dir / "hand-made", outside = dir / "outside";
    kbtest::writeFile(outside / "precious.txt", "precious");
    kbtest::writeFile(handMade / "Shoot.html", "html");
    const std::string process = std::to_string(goneProcess()), id = Uuid::random().toString();
    const fs::path staging = handMade / (".export.part-" + machine + "-" + process + "-" + id);
    kbtest::writeFile(staging / "journal", "kestrelbay report set journal 1\0file\0precious.txt\0"s);
    fs::create_directory_symlink(outside, staging / "set");
    fs::create_directory_symlink(outside, staging / "old");
    kbtest::writeFile(notes / (machine + "-" + process + "-" + id), handMade.string());
    const Snapshot outsideBefore = kbtest::folderSnapshot(outside);

    kbtest::EnvironmentVariable logging("QT_LOGGING_RULES", "kestrelbay.ui.info=true");
    const fs::path log = dir / "app.txt";
    const pid_t app = spawn({KESTRELBAY_APP, "-platform", "offscreen"}, log, std::nullopt, true);
    const auto issues = [&] {
        std::vector<std::string> out;
        std::istringstream lines(kbtest::readFile(log));
        for (std::string line; std::getline(lines, line);)
            if (const auto at = line.find("issue: "); at != std::string::npos)
                out.push_back(line.substr(at + 7));
        return out;
    };
    EXPECT_TRUE(waitFor([&] {
        return kbtest::folderNames(notes) == std::vector<std::string>{liveTemporary} &&
               scratchFolders(dir / "tmp").empty() && issues().size() == 3;
    })) << kbtest::readFile(log);
    ::kill(app, SIGTERM);
    int status = 0;
    ::waitpid(app, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.parent_path().filename().string());
        EXPECT_EQ(hiddenNames(folder), std::vector<std::string>{});
    }
    Snapshot expected = changedBefore;
    expected["stills/circle takes.txt"] = "3, 7";
    EXPECT_EQ(kbtest::folderSnapshot(changed), expected);
    ASSERT_EQ(kbtest::putAside(damaged).size(), 1u);
    EXPECT_EQ(differences(withoutAside(damaged), damagedBefore), std::vector<std::string>{});
    EXPECT_EQ(kbtest::folderSnapshot(outside), outsideBefore);
    EXPECT_EQ(kbtest::readFile(handMade / "Shoot.html"), "html");
    ASSERT_EQ(kbtest::putAside(handMade).size(), 1u);
    const auto told = issues();
    const auto toldOf = [&](const fs::path& folder) {
        return std::count_if(told.begin(), told.end(), [&](const std::string& issue) {
            return issue.starts_with(folder.string() + ": ");
        });
    };
    EXPECT_EQ(toldOf(changed), 1);
    EXPECT_EQ(toldOf(damaged), 1);
    EXPECT_EQ(toldOf(handMade), 1);
    for (const std::string& issue : told) {
        if (issue.starts_with(changed.string())) {
            EXPECT_NE(issue.find("stills/circle takes.txt"), std::string::npos) << issue;
        }
    }
}
#endif
