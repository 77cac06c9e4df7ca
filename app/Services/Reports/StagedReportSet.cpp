// Staged report set: the hidden staging folder, the renames that put it in place and their undoing.
// oneTBB comes before any Qt header: Qt's "emit" keyword macro breaks TBB's headers.
#include <tbb/parallel_for.h>

#include "Services/Reports/StagedReportSet.h"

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

namespace {

[[noreturn]] void cannotWrite(const fs::path& file, int error) {
    throw ReportFileError(ReportFileError::Code::fileWriteUnknown,
                          cannotWriteMessage(file, std::generic_category().message(error)));
}

// What commit() has done so far: how to undo it, and what to clear away once all of it has been done.
struct Journal {
    std::vector<std::function<void()>> undo;
    std::vector<std::function<void()>> afterwards;
};

// Renames `from` to `to` so that the journal can move it back; a failure throws naming `named`.
void renameUndoably(const fs::path& from, const fs::path& to, const fs::path& named, Journal& journal) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        cannotWrite(named, errno);
    journal.undo.push_back([=] { ::rename(to.c_str(), from.c_str()); });
}

// Puts `staged` in place when nothing has the final name yet (true); otherwise `st` describes what has it,
// for the caller to decide how that gives way (false). A failure to look throws.
bool placedWhereMissing(const fs::path& staged, const fs::path& final, struct stat& st, Journal& journal) {
    if (::lstat(final.c_str(), &st) == 0)
        return false;
    if (errno != ENOENT)
        cannotWrite(final, errno);
    renameUndoably(staged, final, final, journal);
    return true;
}

void placeFile(const fs::path& staged, const fs::path& final, Journal& journal) {
    struct stat st {};
    if (placedWhereMissing(staged, final, st, journal))
        return;
    // A folder of the file's name was not made by an export; it is never replaced.
    if (S_ISDIR(st.st_mode))
        cannotWrite(final, EISDIR);
    // A second name keeps the old file while the new one is renamed over it, so the final name is never
    // missing; a file system without hard links moves the old file aside for that moment instead.
    const fs::path backup = NativeFiles::temporarySibling(final);
    const bool linked = ::link(final.c_str(), backup.c_str()) == 0;
    if (!linked && ::rename(final.c_str(), backup.c_str()) != 0)
        cannotWrite(final, errno);
    if (::rename(staged.c_str(), final.c_str()) != 0) {
        const int error = errno;
        if (linked)
            ::unlink(backup.c_str());
        else
            ::rename(backup.c_str(), final.c_str());
        cannotWrite(final, error);
    }
    journal.undo.push_back([=] { ::rename(backup.c_str(), final.c_str()); });
    journal.afterwards.push_back([=] { ::unlink(backup.c_str()); });
}

void placeFolder(const fs::path& staged, const fs::path& final, const StagedReportSet::Foreign& foreign,
                 Journal& journal) {
    struct stat st {};
    if (placedWhereMissing(staged, final, st, journal))
        return;
    if (!S_ISDIR(st.st_mode))
        cannotWrite(final, ENOTDIR);
    // Entries someone else put into the old folder go on in the new one.
    std::error_code error;
    std::vector<fs::path> moving;
    for (fs::directory_iterator it(final, error), end; !error && it != end; it.increment(error))
        if (foreign && foreign(it->path().filename()))
            moving.push_back(it->path().filename());
    if (error)
        cannotWrite(final, error.value());
    for (const fs::path& name : moving)
        renameUndoably(final / name, staged / name, final / name, journal);
    const fs::path old = NativeFiles::temporarySibling(final);
    renameUndoably(final, old, final, journal);
    renameUndoably(staged, final, final, journal);
    journal.afterwards.push_back([=] {
        std::error_code ignored;
        fs::remove_all(old, ignored);
    });
}

} // namespace

StagedReportSet::StagedReportSet(fs::path folder)
    : folder_(std::move(folder)), staging_(NativeFiles::temporarySibling(folder_ / "export")) {
    // A read-only or full report folder is the folder's failure, not that of a name the user never sees.
    if (::mkdir(staging_.c_str(), 0777) != 0)
        cannotWrite(folder_, errno);
}

StagedReportSet::~StagedReportSet() {
    for (auto step = adopted_.rbegin(); step != adopted_.rend(); ++step)
        (*step)();
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
}

void StagedReportSet::addFile(const fs::path& name) {
    entries_.push_back({name, false, nullptr});
}

void StagedReportSet::addFolder(const fs::path& name, Foreign foreign) {
    entries_.push_back({name, true, std::move(foreign)});
}

void StagedReportSet::adoptFile(const fs::path& existing, const fs::path& name) {
    Journal journal;
    renameUndoably(existing, staging_ / name, existing, journal);
    std::lock_guard lock(adoptedMutex_);
    adopted_.push_back(std::move(journal.undo.front()));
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
            cannotWrite(folder_ / entry.name, error.value());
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
            cannotWrite(folder_ / files[i], errors[i]);
    for (const fs::path& folder : folders)
        if (const int failed = NativeFiles::syncFolder(folder))
            cannotWrite(folder_ / folder.lexically_relative(staging_), failed);

    // Each rename can be undone, so a failure between two of them still leaves the old set whole. The
    // adopted files go back last, into the old folders that the undone renames have put back.
    Journal journal{std::exchange(adopted_, {}), {}};
    try {
        for (const Entry& entry : entries_) {
            if (entry.folder)
                placeFolder(staging_ / entry.name, folder_ / entry.name, entry.foreign, journal);
            else
                placeFile(staging_ / entry.name, folder_ / entry.name, journal);
        }
        if (const int failed = NativeFiles::syncFolder(folder_))
            cannotWrite(folder_, failed);
    } catch (...) {
        for (auto step = journal.undo.rbegin(); step != journal.undo.rend(); ++step)
            (*step)();
        throw;
    }
    for (const auto& step : journal.afterwards)
        step();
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
