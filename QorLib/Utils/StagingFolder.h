// Hidden folders that hold an output beside its place until it is complete, for every program that
// writes outputs this way (qor-cmd, lookpack): how they are named, the marker that tells a folder of ours
// from a user's, and the clean-up of those that runs which are gone left behind.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace QorLib {

// A staging folder ".<name>.partial-<host>-<pid>-<n>" and the folder inside it where the output is
// written under its own names (with any files its writer derives from them).
struct StagingFolder {
    std::filesystem::path folder;
    std::filesystem::path content;
};

// Makes a staging folder in `parent` for the output named `name` (shortened in the folder's name, never
// inside a UTF-8 character, to fit the file system; never with '%', which frame patterns would read). The
// marker that names the content folder is written before that folder is made, so content never stands
// in a folder without it. 0, or the system's error number, and then nothing is left.
int makeStagingFolder(const std::filesystem::path& parent, const std::string& name, StagingFolder& made);

// A staging folder a run that is gone left behind, as the clean-up found it.
struct AbandonedStaging {
    std::filesystem::path folder;
    long process = 0;
    // The folder stays: it holds entries its marker does not name (a user's files), which are kept, or
    // what could not be removed.
    bool kept = false;
    // Why an entry its marker names could not be removed (the system refused it); the marker stays then,
    // so a later run tries again.
    std::error_code error;
};

// Clears the staging folders in `parent` of runs on this machine whose process is gone: the entries their
// markers name, then the markers, then each folder that is empty by then. A folder that holds no marker of
// ours (a user's folder named alike, or one left by a version that wrote none) is left as it is, as are
// folders of runs still going and of other machines (storage shared between machines).
std::vector<AbandonedStaging> removeAbandonedStaging(const std::filesystem::path& parent);

// The sentence that tells the user of a cleared staging folder, its path shown as `shownFolder`, or that
// it could not be cleared and why (a warning then).
std::string clearedStagingNote(const AbandonedStaging& cleared, const std::string& shownFolder);

// The longest file name the file system of `folder` takes.
std::size_t maxNameLength(const std::filesystem::path& folder);

// Whether `path` has a name a staging folder may have (hidden, with ".partial-" in it): never an input.
bool isStagingName(const std::filesystem::path& path);

} // namespace QorLib
