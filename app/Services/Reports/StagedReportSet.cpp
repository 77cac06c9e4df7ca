// Staged report set: the staging folder, what is flushed before the set is put in place, and the order of
// the journal's changes.
// oneTBB comes before any Qt header: Qt's "emit" keyword macro breaks TBB's headers.
#include <tbb/parallel_for.h>

#include "Services/Reports/StagedReportSet.h"

#include "Services/Reports/ReportFolderRecovery.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kb {

namespace fs = std::filesystem;

using Change = ReportSetJournal::Change;

StagedReportSet::StagedReportSet(fs::path folder)
    : folder_(std::move(folder)), root_(folder_ / ReportFolderRecovery::newStagingName()) {
    // A read-only or full report folder is the folder's failure, not that of a name the user never sees.
    if (::mkdir(root_.c_str(), 0777) != 0)
        throwCannotWrite(folder_, errno);
    try {
        ReportSetJournal::stepDone("staging", root_);
        journal_.emplace(ReportSetJournal::start(folder_, root_));
        staging_ = journal_->setFolder();
        ReportFolderRecovery::remember(folder_, root_);
    } catch (const ReportSetJournal::Stopped&) {
        throw;
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        ReportFolderRecovery::forget(root_);
        throw;
    }
}

StagedReportSet::~StagedReportSet() {
    if (settled_)
        return;
    try {
        if (!done_) {
            journal_->undo();
            journal_->close();
        }
        removeStaging();
    } catch (...) {
        // Left as it is for the next recovery, which this object's end lets take the journal.
    }
}

template <class Step> void StagedReportSet::run(Step&& step) {
    try {
        step();
    } catch (const ReportSetJournal::Stopped&) {
        settled_ = true;
        throw;
    }
}

void StagedReportSet::removeStaging() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    ReportFolderRecovery::forget(root_);
    settled_ = true;
    ReportSetJournal::stepDone("removed", root_);
}

void StagedReportSet::addFile(const fs::path& name) {
    entries_.push_back({name, false, nullptr});
}

void StagedReportSet::addFolder(const fs::path& name, Foreign foreign) {
    entries_.push_back({name, true, std::move(foreign)});
}

void StagedReportSet::adopt(const std::vector<fs::path>& names) {
    std::vector<Change> changes;
    for (const fs::path& name : names)
        changes.push_back({Change::Kind::moved, name});
    run([&] {
        journal_->record(changes);
        for (const Change& change : changes)
            journal_->apply(change);
    });
}

void StagedReportSet::commit() {
    // The data first, so that the renames never put a name on a file that is not on the disk yet. The
    // files are flushed in parallel, so their journal commits are shared; a sync of the whole file system
    // would also wait for everything else being written to it.
    std::vector<fs::path> files, folders{staging_};
    for (const Entry& entry : entries_) {
        if (!entry.folder) {
            files.push_back(entry.name);
            continue;
        }
        folders.push_back(staging_ / entry.name);
        std::error_code error;
        for (fs::directory_iterator it(staging_ / entry.name, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file())
                files.push_back(entry.name / it->path().filename());
        if (error)
            throwCannotWrite(folder_ / entry.name, error.value());
    }
    std::vector<int> errors(files.size());
    tbb::parallel_for(size_t(0), files.size(), [&](size_t i) {
        const int fd = ::open((staging_ / files[i]).c_str(), O_RDONLY | O_CLOEXEC);
        errors[i] = fd < 0 || ::fdatasync(fd) != 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
    });
    for (size_t i = 0; i < files.size(); ++i)
        if (errors[i])
            throwCannotWrite(folder_ / files[i], errors[i]);
    for (const fs::path& folder : folders)
        if (const int failed = NativeFiles::syncFolder(folder))
            throwCannotWrite(folder_ / folder.lexically_relative(staging_), failed);

    // Entries someone else put into a folder being replaced go on in the new one.
    std::vector<Change> changes;
    for (const Entry& entry : entries_) {
        const fs::path final = folder_ / entry.name;
        std::error_code error;
        if (entry.folder && entry.foreign && fs::is_directory(fs::symlink_status(final, error))) {
            for (fs::directory_iterator it(final, error), end; !error && it != end; it.increment(error))
                if (entry.foreign(it->path().filename()))
                    changes.push_back({Change::Kind::moved, entry.name / it->path().filename()});
            if (error)
                throwCannotWrite(final, error.value());
        }
        changes.push_back({entry.folder ? Change::Kind::folder : Change::Kind::file, entry.name});
    }

    // In the journal before any of it is done, so a failure between two steps, or a kill, still leaves
    // the earlier set whole once undone. The adopted files go back last, into the old folders that the
    // undone steps have put back.
    run([&] {
        try {
            journal_->record(changes);
            for (const Change& change : changes)
                journal_->apply(change);
            for (const Entry& entry : entries_)
                if (const int failed = entry.folder ? NativeFiles::syncFolder(folder_ / entry.name) : 0)
                    throwCannotWrite(folder_ / entry.name, failed);
            if (const int failed = NativeFiles::syncFolder(folder_))
                throwCannotWrite(folder_, failed);
            journal_->close();
        } catch (const ReportSetJournal::Stopped&) {
            throw;
        } catch (...) {
            const auto failure = std::current_exception();
            try {
                journal_->undo();
                journal_->close();
                done_ = true;
            } catch (const ReportSetJournal::Stopped&) {
                throw;
            } catch (...) {
                settled_ = true; // the staging keeps the journal for a later recovery
            }
            std::rethrow_exception(failure);
        }
    });
    done_ = true;
    run([&] { removeStaging(); });
}

void StagedReportSet::rethrowNamingFinalPlaces() const {
    const auto renamed = [&](std::string text) {
        const std::pair<std::string, std::string> names[] = {
            {NativeFiles::displayName(staging_), NativeFiles::displayName(folder_)},
            {staging_.native(), folder_.native()}};
        for (const auto& [from, to] : names)
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        return text;
    };
    try {
        throw;
    } catch (const std::exception& error) {
        std::string text = renamed(error.what());
        if (text == error.what())
            throw;
        const auto* reportError = dynamic_cast<const ReportFileError*>(&error);
        throw ReportFileError(reportError ? reportError->code() : ReportFileError::Code::fileWriteUnknown,
                              text);
    }
}

} // namespace kb
