// Report folders after an export that did not end: the staging folders of exports that were killed,
// crashed or lost their machine are found by their names, what they changed is undone by their
// journals, and they are removed, by the next export into the folder and when the program starts.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kb {
class FolderLock;
class ReportSetJournal;
} // namespace kb

namespace kb::ReportFolderRecovery {

// A new staging folder's name: ".export.part-<machine>-<process>-<identifier>". The machine and the
// process tell whether the export that made it still runs.
std::string newStagingName();

// Notes, in the user's data folder, that `staging` inside `folder` is about to exist, so that the next
// start finds the folder should the export not end; forget() drops the note once the staging is gone.
// Failures are not reported: the next export into the folder still finds the staging.
void remember(const std::filesystem::path& folder, const std::filesystem::path& staging);
void forget(const std::filesystem::path& staging);

// Whether this process's export of `staging` (a StagedReportSet, or an export about to make it) still
// runs, told as often as it is said running: a staging folder of this process that none runs is left
// from one that ended without clearing it, and is recovered (its note too) as a gone process's would be.
void setRunning(const std::filesystem::path& staging, bool running);

// What a recovery, or an export clearing its staging folder, has to tell the user: files it kept
// because they were not the export's, and where it put what it could not put back or undo (a folder
// "Kestrelbay unfinished export <date>" in the report folder). Given to the handler on the thread that
// found it; notices found before there is a handler wait for one.
struct Notice {
    std::filesystem::path folder; // the report folder
    std::string message;
};
void setNoticeHandler(std::function<void(const Notice&)> handler);

// Undoes and clears the staging folders in `folder` of exports that are gone: on this machine, whose
// process has ended; on another, the holder of the folder's lock that `lock` took over. The staging of
// a running export, of another machine, another user, and anything else that is not exactly ours
// stay. A staging folder whose journal cannot be used (cut short, damaged, or an earlier version's)
// changes nothing in the folder and is put aside under a visible name, with a notice; so is what a
// recovery cannot prove is the export's. Throws ReportFileError, naming the folder and the reason,
// when a staging folder cannot be undone (a failing disk): nothing may then be written over it.
void recoverFolder(const std::filesystem::path& folder, const FolderLock& lock);
// The same, holding the folder's lock meanwhile (waiting for it as an export does).
void recoverFolder(const std::filesystem::path& folder);

// Clears the staging folder of a set that stands or was undone (ReportSetJournal::clear()); what is
// left in it is put aside with a notice, as a recovery does. Throws ReportFileError.
void clearStaging(ReportSetJournal& journal);

// recoverFolder() for every folder noted by an export of this machine, and the removal of gone
// exports' scratch folders in the temporary folder, on a thread of its own at utility priority, so
// that a slow or missing drive never holds up the start; a folder that cannot be reached now (a drive
// not mounted) or that an export holds stays noted for the next start. Failures are not reported.
void recoverNotedFoldersInBackground();

// Where the notes are kept: <data>/Kestrelbay/Unfinished Exports. Read afresh on each call, so that
// tests can point XDG_DATA_HOME elsewhere.
std::filesystem::path notesFolder();

// A scratch folder's name for the contact sheet's still copies: "Kestrelbay-ContactSheet-<machine>-
// <process>-<identifier>"; removeGoneScratchFolders() removes those of gone processes of this machine
// in `temporary` (a scratch folder of an earlier version, named without machine and process, stays).
std::string newScratchName();
void removeGoneScratchFolders(const std::filesystem::path& temporary);

} // namespace kb::ReportFolderRecovery
