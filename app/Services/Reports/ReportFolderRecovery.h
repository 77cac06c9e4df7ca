// Report folders after an export that did not end: the staging folders of exports that were killed,
// crashed or lost their machine are found by their names, what they changed is undone by their
// journals, and they are removed, by the next export into the folder and when the program starts.
#pragma once

#include <filesystem>
#include <string>

namespace kb::ReportFolderRecovery {

// A new staging folder's name: ".export.part-<machine>-<process>-<identifier>". The machine and the
// process tell whether the export that made it still runs.
std::string newStagingName();

// Notes, in the user's data folder, that `staging` inside `folder` exists, so that the next start
// finds the folder should the export not end; forget() drops the note once the staging is gone.
// Failures are not reported: the next export into the folder still finds the staging.
void remember(const std::filesystem::path& folder, const std::filesystem::path& staging);
void forget(const std::filesystem::path& staging);

// Undoes and removes the staging folders in `folder` of exports on this machine that are gone; the
// staging of a running export, of another machine, of an earlier version of the program (named
// without machine and process) and anything else that is not exactly ours stay. Waits for another
// thread or program that is doing the same. Throws ReportFileError, naming the folder and the
// reason, when a staging folder cannot be undone: nothing may then be written over it.
void recoverFolder(const std::filesystem::path& folder);

// recoverFolder() for every folder noted by an export of this machine, on a thread of its own at
// utility priority, so that a slow or missing drive never holds up the start; a folder that cannot be
// reached now (a drive not mounted) stays noted for the next start. Failures are not reported.
void recoverNotedFoldersInBackground();

// Where the notes are kept: <data>/Kestrelbay/Unfinished Exports. Read afresh on each call, so that
// tests can point XDG_DATA_HOME elsewhere.
std::filesystem::path notesFolder();

} // namespace kb::ReportFolderRecovery
