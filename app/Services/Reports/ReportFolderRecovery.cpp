// Recovery of report folders: staging names, the notes of unfinished exports, undoing and clearing,
// what is put aside, and the notices.
#include "Services/Reports/ReportFolderRecovery.h"

#include "Services/Reports/ReportSetJournal.h"
#include "Support/FolderLock.h"
#include "Support/NativeFiles.h"
#include "Support/OwnerProcess.h"
#include "Support/ReportFileError.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kb::ReportFolderRecovery {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".export.part-";
constexpr std::string_view kScratchPrefix = "Kestrelbay-ContactSheet-";
constexpr std::string_view kTemporaryInfix = ".part-";
constexpr std::size_t kIdLength = 36;

// The owner in a name "<prefix><machine>-<process>-<identifier>"; none for any other name, however
// like one it looks.
std::optional<OwnerProcess::Owner> ownerOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() < prefix.size() + kIdLength + 4)
        return std::nullopt;
    name.remove_prefix(prefix.size());
    if (!Uuid::parse(name.substr(name.size() - kIdLength)) || name[name.size() - kIdLength - 1] != '-')
        return std::nullopt;
    name.remove_suffix(kIdLength + 1);
    return OwnerProcess::parseTag(name);
}

bool ofThisMachine(const std::optional<OwnerProcess::Owner>& owner) {
    return owner && owner->machine == OwnerProcess::machine();
}

bool hasEntry(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A note is named like its staging folder without the prefix, and holds the report folder's path.
fs::path noteOf(const fs::path& notes, const fs::path& staging) {
    std::string name = staging.filename().native();
    if (name.starts_with(kStagingPrefix))
        name.erase(0, kStagingPrefix.size());
    return notes / name;
}

// Never destroyed: the start's recovery may still hold them while the program ends.
std::mutex& recoveryMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

struct Notices {
    std::mutex mutex;
    std::function<void(const Notice&)> handler;
    std::vector<Notice> waiting;
};

Notices& notices() {
    static auto* value = new Notices;
    return *value;
}

void notify(Notice notice) {
    Notices& all = notices();
    std::lock_guard lock(all.mutex);
    if (all.handler)
        all.handler(notice);
    else if (all.waiting.size() < 100)
        all.waiting.push_back(std::move(notice));
}

struct Running {
    std::mutex mutex;
    std::multiset<std::string> names; // staging folders' names, once for each that holds one
};

Running& running() {
    static auto* value = new Running;
    return *value;
}

bool runsHere(const std::string& name) {
    Running& all = running();
    std::lock_guard lock(all.mutex);
    return all.names.count(name) != 0;
}

// Whether the export of a staging folder of this machine is gone.
bool exportGone(const std::string& name, const OwnerProcess::Owner& owner) {
    return owner.pid == ::getpid() ? !runsHere(name) : OwnerProcess::gone(owner.pid);
}

void forgetIn(const fs::path& notes, const fs::path& staging) {
    if (!notes.empty())
        ::unlink(noteOf(notes, staging).c_str());
}

// "a, b and c" in order, or the first ten and how many more.
std::string listed(std::vector<fs::path> names) {
    std::sort(names.begin(), names.end());
    std::string out;
    const std::size_t shown = std::min<std::size_t>(names.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i)
            out += i + 1 == shown && shown == names.size() ? " and " : ", ";
        out += NativeFiles::displayName(names[i]);
    }
    if (shown < names.size())
        out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

// Renames the staging folder `name` in `folder` to a visible name of its own there, never over
// anything: "Kestrelbay unfinished export <date and time>", with a number behind it when one of that
// name is there already. Returns the new place. Throws ReportFileError naming the staging folder.
fs::path putAside(const fs::path& folder, const std::string& name) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H-%M-%S", &local); // no ':', which FAT drives refuse
    NativeFiles::Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        throwCannotWrite(folder, errno);
    for (int n = 1;; ++n) {
        const std::string aside = "Kestrelbay unfinished export " + std::string(date) +
                                  (n > 1 ? " (" + std::to_string(n) + ")" : "");
        int result =
            ::renameat2(folderFd.get(), name.c_str(), folderFd.get(), aside.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot refuse to replace (FUSE, network drives): looked at first.
            struct stat st {};
            if (::fstatat(folderFd.get(), aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
            } else {
                result = ::renameat(folderFd.get(), name.c_str(), folderFd.get(), aside.c_str());
            }
        }
        if (result == 0) {
            ::fsync(folderFd.get());
            ReportSetJournal::stepDone("put aside", folder / aside);
            return folder / aside;
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            throwCannotWrite(folder / name, errno);
    }
}

// How an unusable journal is said.
void putAsideUnusable(const fs::path& folder, const std::string& name, const std::string& reason) {
    const fs::path aside = putAside(folder, name);
    notify({folder, "An earlier export into " + NativeFiles::displayName(folder) +
                        " did not end, and its record of what it changed cannot be used (" + reason +
                        "), so nothing of it was undone. Everything it left is in " +
                        NativeFiles::displayName(aside) +
                        ": the report files beside it may be partly from that export until the report is "
                        "exported again. Keep what you need from that folder, then delete it."});
}

// clearStaging() with the notes in `notes`; `recovered` when the export is not this one's.
void clearStagingIn(ReportSetJournal& journal, const fs::path& notes, bool recovered) {
    const std::vector<fs::path> kept = journal.kept();
    const auto cleared = journal.clear();
    std::optional<fs::path> aside;
    if (!cleared.left.empty())
        aside = putAside(journal.folder(), journal.staging().filename());
    if (cleared.removed || aside)
        forgetIn(notes, journal.staging());
    if (kept.empty() && !aside)
        return;
    const std::string folder = NativeFiles::displayName(journal.folder());
    std::string message = journal.state() == ReportSetJournal::State::stands
                              ? "An export into " + folder + " finished"
                          : recovered ? "An earlier export into " + folder + " did not end and was undone"
                                      : "An export into " + folder + " failed and was undone";
    if (!kept.empty())
        message +=
            ", but what was changed or added in the folder since was kept where it is: " + listed(kept);
    message += ".";
    if (aside)
        message += " What could not be put back in its place is in " + NativeFiles::displayName(*aside) +
                   ": " + listed(cleared.left) + ". Keep what you need from that folder, then delete it.";
    notify({journal.folder(), message});
}

// Whether a staging folder without its journal is being made by its export: empty the moment after
// the folder is made, then holding the journal's draft.
bool beingMade(const fs::path& staging) {
    std::error_code error;
    return hasEntry(staging / "journal.new") || fs::is_empty(staging, error);
}

// Undoes one staging folder's changes by its journal and clears it, with its note in `notes`.
void recoverStaging(const fs::path& folder, const std::string& name, bool ownerGone, const fs::path& notes) {
    const fs::path staging = folder / name;
    const auto cannotUndo = [&](const ReportFileError& error) {
        return ReportFileError(error.code(),
                               "An earlier export into " + NativeFiles::displayName(folder) +
                                   " did not end, and what it changed cannot be undone: " + error.what());
    };
    try {
        auto found = ReportSetJournal::open(folder, name);
        if (auto* journal = std::get_if<ReportSetJournal>(&found)) {
            // A set whose changes all stand, or are all undone, is its export's no more, whether it runs
            // or not; one being put in place is, until its process is gone.
            if (journal->state() == ReportSetJournal::State::open) {
                if (!ownerGone)
                    return;
                journal->undo();
            }
            clearStagingIn(*journal, notes, true);
            return;
        }
        if (!ownerGone &&
            (std::holds_alternative<ReportSetJournal::Missing>(found) ? beingMade(staging) : true))
            return;
        if (const auto* damaged = std::get_if<ReportSetJournal::Damaged>(&found))
            return putAsideUnusable(folder, name, damaged->reason);
        if (std::holds_alternative<ReportSetJournal::EarlierVersion>(found))
            return putAsideUnusable(folder, name, "it was written by an earlier version of Kestrelbay");
        const auto cleared = ReportSetJournal::clearWithoutJournal(folder, name);
        if (!cleared.left.empty()) {
            const fs::path aside = putAside(folder, name);
            notify({folder, "An earlier export into " + NativeFiles::displayName(folder) +
                                " left files that are not its own in its staging folder: they are in " +
                                NativeFiles::displayName(aside) + ": " + listed(cleared.left) +
                                ". Keep what you need from that folder, then delete it."});
        }
        if (cleared.removed || !cleared.left.empty())
            forgetIn(notes, staging);
    } catch (const ReportFileError& error) {
        throw cannotUndo(error);
    }
}

// The notes of gone exports of this machine on `folder` whose staging folder is not there: an export
// killed before it made it, or whose recovery ended.
void forgetGoneNotesOf(const fs::path& folder, const fs::path& notes) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    for (fs::directory_iterator it(notes, error), end; !error && it != end; it.increment(error)) {
        const std::string staging = std::string(kStagingPrefix) + it->path().filename().native();
        const auto owner = ownerOf(staging, kStagingPrefix);
        if (!ofThisMachine(owner) || !exportGone(staging, *owner))
            continue;
        try {
            if (fs::path(NativeFiles::readAll(it->path()).toStdString()) == absolute &&
                !hasEntry(folder / staging))
                ::unlink(it->path().c_str());
        } catch (const std::system_error&) {
        }
    }
}

// The notes folder's own temporaries (".<note>.part-<identifier>") of gone exports of this machine:
// a note being written when its export was killed.
void removeGoneNoteTemporaries(const fs::path& notes) {
    std::error_code error;
    for (fs::directory_iterator it(notes, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        const auto infix = name.rfind(kTemporaryInfix);
        if (!name.starts_with('.') || infix == std::string::npos ||
            !Uuid::parse(std::string_view(name).substr(infix + kTemporaryInfix.size())))
            continue;
        const auto owner = ownerOf(std::string(kStagingPrefix) + name.substr(1, infix - 1), kStagingPrefix);
        if (ofThisMachine(owner) && OwnerProcess::gone(owner->pid))
            ::unlink(it->path().c_str()); // this process's own are being written now
    }
}

// recoverFolder() with the notes in `notes`: Qt's standard paths are read on the GUI thread only.
void recoverFolderIn(const fs::path& folder, const FolderLock& lock, const fs::path& notes) {
    std::lock_guard guard(recoveryMutex());
    std::error_code error;
    std::vector<std::pair<std::string, bool>> found; // a staging folder, and whether its export is gone
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        const auto owner = ownerOf(name, kStagingPrefix);
        struct stat st {};
        // Another user's is not ours to judge, even of this machine.
        if (!owner || ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (ofThisMachine(owner))
            found.emplace_back(name, exportGone(name, *owner));
        else if (lock.takenOver() == owner)
            found.emplace_back(name, true);
    }
    if (error && error != std::errc::no_such_file_or_directory)
        throwCannotWrite(folder, error.value());
    for (const auto& [name, gone] : found)
        recoverStaging(folder, name, gone, notes);
    if (!notes.empty()) {
        forgetGoneNotesOf(folder, notes);
        removeGoneNoteTemporaries(notes);
    }
}

void recoverNotedFoldersIn(const fs::path& notes) {
    removeGoneNoteTemporaries(notes); // also where no folder is reachable
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(notes, error), end; !error && it != end; it.increment(error))
        if (!it->path().filename().native().starts_with('.'))
            found.push_back(it->path());
    for (const fs::path& note : found) {
        const std::string staging = std::string(kStagingPrefix) + note.filename().native();
        const auto owner = ownerOf(staging, kStagingPrefix);
        if (!ofThisMachine(owner))
            continue; // another machine's
        fs::path folder;
        try {
            const QByteArray bytes = NativeFiles::readAll(note);
            folder = fs::path(bytes.toStdString());
        } catch (const std::system_error&) {
            continue;
        }
        struct stat st {};
        if (!folder.is_absolute() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue; // not reachable now
        try {
            // An export that holds the folder recovers it itself; this one does not wait for it.
            const auto lock = FolderLock::tryTake(folder);
            if (!lock)
                continue;
            recoverFolderIn(folder, *lock, notes);
        } catch (const ReportFileError&) {
            continue;
        }
        if (!hasEntry(folder / staging) && exportGone(staging, *owner))
            ::unlink(note.c_str());
    }
}

} // namespace

std::string newStagingName() {
    return std::string(kStagingPrefix) + OwnerProcess::tag() + "-" + Uuid::random().toString();
}

fs::path notesFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return fs::path(base.toStdString()) / "Kestrelbay" / "Unfinished Exports";
}

void remember(const fs::path& folder, const fs::path& staging) {
    const fs::path notes = notesFolder();
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    if (notes.empty() || error || (fs::create_directories(notes, error), error))
        return;
    try {
        const fs::path note = noteOf(notes, staging);
        if (hasEntry(note) && NativeFiles::readAll(note).toStdString() == absolute.native())
            return;
        NativeFiles::replaceFile(note, absolute.native(), true);
    } catch (const std::system_error&) {
        return;
    }
    ReportSetJournal::stepDone("noted", staging);
}

void forget(const fs::path& staging) {
    forgetIn(notesFolder(), staging);
}

void setRunning(const fs::path& staging, bool run) {
    Running& all = running();
    std::lock_guard lock(all.mutex);
    if (run)
        all.names.insert(staging.filename().native());
    else if (const auto found = all.names.find(staging.filename().native()); found != all.names.end())
        all.names.erase(found);
}

void setNoticeHandler(std::function<void(const Notice&)> handler) {
    Notices& all = notices();
    std::lock_guard lock(all.mutex);
    all.handler = std::move(handler);
    if (all.handler)
        for (const Notice& notice : std::exchange(all.waiting, {}))
            all.handler(notice);
}

void recoverFolder(const fs::path& folder, const FolderLock& lock) {
    recoverFolderIn(folder, lock, notesFolder());
}

void recoverFolder(const fs::path& folder) {
    const FolderLock lock(folder, [&] { ReportSetJournal::stepDone("waiting", folder); });
    recoverFolder(folder, lock);
}

void clearStaging(ReportSetJournal& journal) {
    clearStagingIn(journal, notesFolder(), false);
}

std::string newScratchName() {
    return std::string(kScratchPrefix) + OwnerProcess::tag() + "-" + Uuid::random().toString();
}

void removeGoneScratchFolders(const fs::path& temporary) {
    NativeFiles::Fd folder(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return;
    std::error_code error;
    for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        const auto owner = ownerOf(name, kScratchPrefix);
        struct stat st {};
        if (!ofThisMachine(owner) || !OwnerProcess::gone(owner->pid) ||
            ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        NativeFiles::removeTreeAt(folder.get(), name);
    }
}

void recoverNotedFoldersInBackground() {
    // The folders come from Qt's standard paths, the GUI thread's: they are read here.
    const fs::path notes = notesFolder();
    const fs::path temporary = QDir::tempPath().toStdString();
    std::thread([notes, temporary] {
        // Utility priority: a nice value for this thread only.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        try {
            removeGoneScratchFolders(temporary);
            if (!notes.empty())
                recoverNotedFoldersIn(notes);
        } catch (...) {
        }
    }).detach();
}

} // namespace kb::ReportFolderRecovery
