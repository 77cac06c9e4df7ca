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

namespace {

// The names in a folder of the staging or report folder, opened without following a link there.
// Throws naming `shown`; a link or a file at the name is "Not a directory".
std::vector<std::string> namesInFolder(int at, const fs::path& name, const fs::path& shown) {
    NativeFiles::Fd folder = NativeFiles::openFolderAt(at, name);
    if (!folder)
        throwCannotWrite(shown, errno == ELOOP ? ENOTDIR : errno);
    std::vector<std::string> names;
    if (const int error = NativeFiles::namesIn(folder.get(), names))
        throwCannotWrite(shown, error);
    return names;
}

} // namespace

StagedReportSet::StagedReportSet(fs::path folder, std::string name) : folder_(std::move(folder)) {
    if (name.empty())
        name = ReportFolderRecovery::newStagingName();
    root_ = folder_ / name;
    ReportFolderRecovery::setRunning(root_, true);
    try {
        // Noted before the staging folder exists: an export killed the moment after making it still
        // leaves the next start the way to it.
        ReportFolderRecovery::remember(folder_, root_);
        folderFd_ = NativeFiles::Fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folderFd_)
            throwCannotWrite(folder_, errno);
        journal_.emplace(ReportSetJournal::start(folder_, name));
        staging_ = journal_->setFolder();
    } catch (const ReportSetJournal::Stopped&) {
        ReportFolderRecovery::setRunning(root_, false);
        throw;
    } catch (...) {
        // Only what the journal's start made is there: the folder made a moment ago, empty but for it.
        if (!folderFd_ || NativeFiles::removeTreeAt(folderFd_.get(), name) == 0)
            ReportFolderRecovery::forget(root_);
        ReportFolderRecovery::setRunning(root_, false);
        throw;
    }
}

StagedReportSet::~StagedReportSet() {
    // Whatever is left is for a recovery now, as after a process that ended.
    struct Ended {
        const fs::path& staging;
        ~Ended() { ReportFolderRecovery::setRunning(staging, false); }
    } ended{root_};
    if (settled_)
        return;
    try {
        if (journal_->state() == ReportSetJournal::State::open)
            journal_->undo();
        removeStaging();
    } catch (...) {
        // Left as it is for the next recovery.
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
    settled_ = true;
    ReportFolderRecovery::clearStaging(*journal_);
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
        changes.push_back({Change::Kind::moved, name, std::nullopt, std::nullopt});
    run([&] {
        journal_->record(changes);
        adopted_.insert(names.begin(), names.end());
        for (const Change& change : changes)
            journal_->apply(change);
    });
}

void StagedReportSet::commit(const std::function<void()>& beforePlacing) {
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
    if (beforePlacing)
        beforePlacing();

    // What the journal needs to tell the set's files from anyone else's later: the stamp of each file
    // of the set, and of each earlier one it replaces. Entries someone else put into a folder being
    // replaced go on in the new one.
    NativeFiles::Fd set = NativeFiles::openFolderAt(folderFd_.get(), root_.filename());
    if (set)
        set = NativeFiles::openFolderAt(set.get(), "set");
    if (!set)
        throwCannotWrite(folder_, errno);
    std::vector<Change> changes;
    for (const Entry& entry : entries_) {
        const fs::path final = folder_ / entry.name;
        if (!entry.folder) {
            changes.push_back({Change::Kind::file, entry.name,
                               ReportSetJournal::stampOf(set.get(), entry.name, final),
                               ReportSetJournal::stampOf(folderFd_.get(), entry.name, final)});
            continue;
        }
        for (const std::string& name : namesInFolder(set.get(), entry.name, final)) {
            const fs::path nested = entry.name / name;
            if (adopted_.count(nested))
                continue;
            if (const auto stamp = ReportSetJournal::stampOf(set.get(), nested, folder_ / nested))
                changes.push_back({Change::Kind::own, nested, stamp, std::nullopt});
        }
        struct stat st {};
        if (entry.foreign && ::fstatat(folderFd_.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
            for (const std::string& name : namesInFolder(folderFd_.get(), entry.name, final)) {
                const fs::path nested = entry.name / name;
                if (entry.foreign(name))
                    changes.push_back({Change::Kind::moved, nested, std::nullopt, std::nullopt});
                else if (const auto stamp =
                             ReportSetJournal::stampOf(folderFd_.get(), nested, folder_ / nested))
                    changes.push_back({Change::Kind::earlier, nested, stamp, std::nullopt});
            }
        }
        changes.push_back({Change::Kind::folder, entry.name, std::nullopt, std::nullopt});
    }

    // In the journal before any of it is done, so a failure between two steps, or a kill, still leaves
    // the earlier set whole once undone. The adopted files go back last, into the old folders that the
    // undone steps have put back.
    run([&] {
        try {
            journal_->record(changes);
            for (const Change& change : changes)
                if (change.kind != Change::Kind::own && change.kind != Change::Kind::earlier)
                    journal_->apply(change);
            for (const Entry& entry : entries_)
                if (const int failed = entry.folder ? NativeFiles::syncFolder(folder_ / entry.name) : 0)
                    throwCannotWrite(folder_ / entry.name, failed);
            if (const int failed = NativeFiles::syncFolder(folder_))
                throwCannotWrite(folder_, failed);
            journal_->stand();
        } catch (const ReportSetJournal::Stopped&) {
            throw;
        } catch (...) {
            const auto failure = std::current_exception();
            try {
                journal_->undo();
                removeStaging();
            } catch (const ReportSetJournal::Stopped&) {
                throw;
            } catch (...) {
                settled_ = true; // the staging keeps the journal for a later recovery
            }
            std::rethrow_exception(failure);
        }
    });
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
