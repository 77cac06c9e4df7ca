// The staged report set cut off after each of its steps, killed or failing, and the recovery that
// follows, itself killed after each of its steps: the report folder ends with the earlier set or the
// new one, whole, and nothing of the export's staging.
#include "Services/Reports/StagedReportSet.h"

#include "ReportFixtures.h"
#include "ReportSetCuts.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kb;
namespace fs = std::filesystem;
using kbtest::StepCut;

namespace {

using Snapshot = std::map<std::string, std::string>;

// Report files, a stills folder with the user's notes and a folder of theirs in it, and beside the set
// a contact sheet and a file of the user's, which the set does not own.
const Snapshot kEarlier{{"Shoot.html", "html 1"},
                        {"Shoot.csv", "csv 1"},
                        {"Shoot Contact Sheet.pdf", "sheet"},
                        {"readme.txt", "the DIT's"},
                        {"stills", "/"},
                        {"stills/A-1.jpg", "still A1"},
                        {"stills/A-2.jpg", "still A2"},
                        {"stills/notes.txt", "mine"},
                        {"stills/mine", "/"},
                        {"stills/mine/a.txt", "a"}};

// The later set replaces the report files and adds a JSON; of the stills A-1 leaves, A-2 stays as it is
// (taken over, as on a drive without hard links) and B-1 comes; the user's entries stay.
const Snapshot kLater{{"Shoot.html", "html 2"},       {"Shoot.csv", "csv 2"},
                      {"Shoot.json", "json 2"},       {"Shoot Contact Sheet.pdf", "sheet"},
                      {"readme.txt", "the DIT's"},    {"stills", "/"},
                      {"stills/A-2.jpg", "still A2"}, {"stills/B-1.jpg", "still B1"},
                      {"stills/notes.txt", "mine"},   {"stills/mine", "/"},
                      {"stills/mine/a.txt", "a"}};

void write(const fs::path& folder, const Snapshot& files) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        if (bytes == "/")
            fs::create_directories(folder / name);
        else
            kbtest::writeFile(folder / name, bytes);
    }
}

void putLaterSet(const fs::path& folder) {
    StagedReportSet set(folder);
    kbtest::writeFile(set.staging() / "stills" / "B-1.jpg", "still B1");
    set.adopt({fs::path("stills") / "A-2.jpg"});
    for (const char* name : {"Shoot.html", "Shoot.json", "Shoot.csv"})
        kbtest::writeFile(set.staging() / name, kLater.at(name));
    set.addFolder("stills", [](const fs::path& name) { return name.extension() != ".jpg"; });
    for (const char* name : {"Shoot.html", "Shoot.json", "Shoot.csv"})
        set.addFile(name);
    set.commit();
}

} // namespace

// Every step, once as a kill and once as a failure (a disk error there): after a failure the set undoes
// itself at once; after a kill the next export's recovery does, killed in turn after each of its own
// steps. The new set stands from the step that closes the journal on.
TEST(StagedReportSetTest, CutOffAfterAnyStepTheFolderEndsWhole) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    const fs::path folder = dir / "Shoot";
    write(folder, kEarlier);
    std::vector<std::string> steps;
    {
        StepCut count;
        putLaterSet(folder);
        steps = count.steps;
    }
    ASSERT_EQ(kbtest::folderSnapshot(folder), kLater);
    const long closed = kbtest::stepNumber(steps, "closed");
    ASSERT_GT(closed, 0);
    for (const char* step : {"moved", "kept", "placed"})
        ASSERT_GT(kbtest::stepNumber(steps, step), 0) << step;

    for (const auto how : {StepCut::How::kill, StepCut::How::fail})
        for (long at = 1; at <= long(steps.size()); ++at) {
            SCOPED_TRACE((how == StepCut::How::kill ? "killed after " : "failed at ") + std::to_string(at) +
                         " " + steps[at - 1]);
            write(folder, kEarlier);
            {
                StepCut cut(at, how);
                try {
                    putLaterSet(folder);
                } catch (const ReportSetJournal::Stopped&) {
                } catch (const ReportFileError&) {
                }
            }
            kbtest::recoverThroughKills(folder);
            const bool stands = how == StepCut::How::kill ? at >= closed : at > closed;
            Snapshot found = kbtest::folderSnapshot(folder);
            EXPECT_EQ(found, stands ? kLater : kEarlier);
            EXPECT_TRUE(fs::is_empty(ReportFolderRecovery::notesFolder()));
        }
}

// A failure while the set is put in place names the file at its final place, and the earlier set comes
// back with nothing left: a folder standing where a report file goes, a file where the stills folder
// goes.
TEST(StagedReportSetTest, AnEntryInTheWayUndoesTheSet) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    const fs::path folder = dir / "Shoot";
    struct Case {
        const char* name;
        Snapshot earlier;
        std::string message;
    };
    Snapshot folderAtCSV = kEarlier, fileAtStills = kEarlier;
    folderAtCSV.erase("Shoot.csv");
    folderAtCSV["Shoot.csv"] = "/";
    std::erase_if(fileAtStills, [](const auto& entry) { return entry.first.starts_with("stills"); });
    fileAtStills["stills"] = "a file";
    for (const Case& c : {Case{"a folder at the CSV", folderAtCSV, "Shoot.csv: Is a directory"},
                          Case{"a file at the stills", fileAtStills, "stills: Not a directory"}}) {
        SCOPED_TRACE(c.name);
        write(folder, c.earlier);
        try {
            StagedReportSet set(folder);
            kbtest::writeFile(set.staging() / "stills" / "B-1.jpg", "still B1");
            kbtest::writeFile(set.staging() / "Shoot.csv", "csv 2");
            set.addFolder("stills", nullptr);
            set.addFile("Shoot.csv");
            set.commit();
            ADD_FAILURE() << "the set was put in place";
        } catch (const ReportFileError& error) {
            EXPECT_EQ(std::string(error.what()), "Could not write " + (folder / c.message).string());
        }
        EXPECT_EQ(kbtest::folderSnapshot(folder), c.earlier);
    }
}

// Killed after any step, then the user adds notes and a frame grab to the stills folder and edits the
// HTML report (in place, or saved under another name and renamed over it, as editors do), and the
// folder is recovered: whatever the user changed or added stays as they left it, the rest is the
// earlier set or the new one, and an earlier file that can no longer go back in place is put aside,
// never lost.
TEST(StagedReportSetTest, WhatTheUserChangedAfterAKillIsKept) {
    kbtest::TempDir dir;
    kbtest::DataFolder data(dir / "data");
    kbtest::NoticeLog notices;
    const fs::path folder = dir / "Shoot";
    write(folder, kEarlier);
    std::vector<std::string> steps;
    {
        StepCut count;
        putLaterSet(folder);
        steps = count.steps;
    }
    const long closed = kbtest::stepNumber(steps, "closed");
    for (const bool inPlace : {true, false})
        for (long at = 1; at <= long(steps.size()); ++at) {
            SCOPED_TRACE(std::string(inPlace ? "edited in place" : "saved over") + ", killed after " +
                         std::to_string(at) + " " + steps[at - 1]);
            write(folder, kEarlier);
            {
                StepCut cut(at, StepCut::How::kill);
                try {
                    putLaterSet(folder);
                } catch (const ReportSetJournal::Stopped&) {
                }
            }
            const std::string edited = kbtest::readFile(folder / "Shoot.html") + " with the DIT's notes";
            if (inPlace) {
                std::ofstream(folder / "Shoot.html", std::ios::app) << " with the DIT's notes";
            } else {
                kbtest::writeFile(folder / ".Shoot.html.swp", edited);
                fs::rename(folder / ".Shoot.html.swp", folder / "Shoot.html");
            }
            kbtest::writeFile(folder / "stills" / "circle takes.txt", "3, 7");
            kbtest::writeFile(folder / "stills" / "grab.jpg", "a frame grab");
            kbtest::recoverThroughKills(folder);

            Snapshot expected = at >= closed ? kLater : kEarlier;
            expected["Shoot.html"] = edited;
            expected["stills/circle takes.txt"] = "3, 7";
            expected["stills/grab.jpg"] = "a frame grab";
            Snapshot found = kbtest::folderSnapshot(folder);
            const auto aside = kbtest::putAside(folder);
            // Only an earlier report file the user's edit now stands in for may be put aside.
            for (const fs::path& folderAside : aside) {
                for (const auto& [name, bytes] : kbtest::folderSnapshot(folderAside))
                    if (bytes != "/" && name != "journal") {
                        EXPECT_EQ(name, "old/Shoot.html");
                        EXPECT_EQ(bytes, "html 1");
                    }
                std::erase_if(found, [&](const auto& entry) {
                    return entry.first.starts_with(folderAside.filename().native());
                });
            }
            EXPECT_EQ(found, expected);
            EXPECT_TRUE(fs::is_empty(ReportFolderRecovery::notesFolder()));
            notices.take();
        }
}
