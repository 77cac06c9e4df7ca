// The files of one export, written into a hidden folder inside the report folder and put in place
// together, so that a failure part way never leaves new files beside old ones, nor does a crash once
// the folder has been recovered (ReportFolderRecovery).
#pragma once

#include "Services/Reports/ReportSetJournal.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kb {

// Each staged entry replaces its namesake in the report folder only at commit(), and every one does or
// (on a failure, or when the set is dropped uncommitted) none does: the report folder is then as it
// was and nothing written for the set is left in it. Adopted files are the exception while the set is
// written: they wait in the staging folder, out of the report folder, until commit() or their return.
// Every change to the report folder is in the set's journal first, so that an export killed at any
// moment is undone by the next export into the folder or the next start.
class StagedReportSet {
public:
    // Whether an entry of a folder being replaced was put there by someone else and moves into the
    // new folder instead of leaving with the old one.
    using Foreign = std::function<bool(const std::filesystem::path& name)>;

    // Makes the staging folder `name` (ReportFolderRecovery::newStagingName(), made here when empty)
    // inside `folder`, which exists, with its journal, noted for the next start before it exists.
    // Whoever writes into the folder holds its FolderLock. Throws ReportFileError fileWriteUnknown.
    explicit StagedReportSet(std::filesystem::path folder, std::string name = {});
    // Undoes the adoptions of a set not committed, then clears the staging folder of what is the
    // set's (ReportFolderRecovery::clearStaging); a staging folder that cannot be undone stays for a
    // later recovery.
    ~StagedReportSet();
    StagedReportSet(const StagedReportSet&) = delete;
    StagedReportSet& operator=(const StagedReportSet&) = delete;

    // Where the set is written: staging()/name stands for folder()/name.
    const std::filesystem::path& staging() const { return staging_; }
    const std::filesystem::path& folder() const { return folder_; }

    // staging()/name will replace folder()/name, which may be missing or a file but not a folder.
    void addFile(const std::filesystem::path& name);
    // The folder staging()/name will replace folder()/name whole, except for the `foreign` entries.
    void addFolder(const std::filesystem::path& name, Foreign foreign);

    // Moves each of `names` ("folder/file"), files in the report folder that the new set keeps
    // unchanged, from folder() to staging(), where they go back from unless the set is committed: for
    // a drive without hard links, where a file could not be shared by both sets. Throws ReportFileError
    // fileWriteUnknown.
    void adopt(const std::vector<std::filesystem::path>& names);

    // Puts the added entries on the disk, then in place in the order they were added, then the report
    // folder's names on the disk. A failure undoes the renames done so far and throws ReportFileError
    // fileWriteUnknown naming the file at its final place and the system's reason. `beforePlacing` runs
    // once everything is on the disk and before anything is recorded or placed (the folder lock's check):
    // what it throws undoes the set the same way.
    void commit(const std::function<void()>& beforePlacing = {});

    // Inside a catch block: throws the exception being handled again, its message naming files at
    // their final places instead of inside the staging folder (a ReportFileError keeps its code;
    // another exception that names the staging folder becomes a fileWriteUnknown one).
    [[noreturn]] void rethrowNamingFinalPlaces() const;

private:
    struct Entry {
        std::filesystem::path name;
        bool folder;
        Foreign foreign;
    };

    // Runs `step`; a test's stop leaves everything as it is, as a killed process would.
    template <class Step> void run(Step&& step);
    void removeStaging();

    std::filesystem::path folder_;
    std::filesystem::path root_;    // the staging folder, with the journal
    std::filesystem::path staging_; // its folder of the set's entries
    std::optional<ReportSetJournal> journal_;
    NativeFiles::Fd folderFd_;
    std::vector<Entry> entries_;
    std::set<std::filesystem::path> adopted_;
    // The staging is gone, or stays as it is: removed, stopped by a test, or kept for a later recovery.
    bool settled_ = false;
};

} // namespace kb
