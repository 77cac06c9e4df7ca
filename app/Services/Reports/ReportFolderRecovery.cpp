// Recovery of report folders: staging names, the notes of unfinished exports, undoing and removing.
#include "Services/Reports/ReportFolderRecovery.h"

#include "Services/Reports/ReportSetJournal.h"
#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"
#include "Support/Uuid.h"

#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kb::ReportFolderRecovery {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".export.part-";

// This machine's name as it stands in a staging folder's name: letters, digits, '.' and '-' only. A
// report folder on shared storage holds the staging of exports on several machines, and a process
// number means something only on the machine that gave it.
const std::string& machineToken() {
    static const std::string token = [] {
        char name[256] = {};
        std::string text = ::gethostname(name, sizeof name - 1) == 0 ? name : "";
        if (text.empty())
            text = "unknown";
        for (char& c : text)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
                c = '_';
        return text.substr(0, 64);
    }();
    return token;
}

// The process in the name of a staging folder made by an export on this machine; none for any other
// name, however like one it looks.
std::optional<pid_t> processOf(std::string_view name) {
    constexpr std::size_t idLength = 36;
    if (!name.starts_with(kStagingPrefix) || name.size() < kStagingPrefix.size() + idLength + 4)
        return std::nullopt;
    name.remove_prefix(kStagingPrefix.size());
    if (!Uuid::parse(name.substr(name.size() - idLength)) || name[name.size() - idLength - 1] != '-')
        return std::nullopt;
    name.remove_suffix(idLength + 1);
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos || name.substr(0, dash) != machineToken())
        return std::nullopt;
    const std::string_view digits = name.substr(dash + 1);
    if (digits.empty() || digits.size() > 10 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long pid = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (pid > INT_MAX)
        return std::nullopt;
    return pid_t(pid);
}

bool processGone(pid_t pid) {
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool hasEntry(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether a staging folder is still without its journal because its export is making it: empty the
// moment after the folder is made, then holding "journal.new".
bool beingMade(const fs::path& staging) {
    std::error_code error;
    return hasEntry(staging / "journal.new") || fs::is_empty(staging, error);
}

// A note is named like its staging folder without the prefix, and holds the report folder's path.
fs::path noteOf(const fs::path& notes, const fs::path& staging) {
    std::string name = staging.filename().native();
    if (name.starts_with(kStagingPrefix))
        name.erase(0, kStagingPrefix.size());
    return notes / name;
}

// Never destroyed: the start's recovery may still hold it while the program ends.
std::mutex& recoveryMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

void forgetIn(const fs::path& notes, const fs::path& staging) {
    if (!notes.empty())
        ::unlink(noteOf(notes, staging).c_str());
}

// Undoes one staging folder's changes by its journal and removes it, with its note in `notes`. The
// journal's lock tells whether its export still runs; where it cannot, or where the staging holds no
// journal, whether the process in its name is gone does.
void recoverStaging(const fs::path& folder, const fs::path& staging, bool ownerGone, const fs::path& notes) {
    std::optional<ReportSetJournal> journal;
    try {
        journal = ReportSetJournal::open(folder, staging, ownerGone, ownerGone);
        if (journal) {
            journal->undo();
            if (const int error = NativeFiles::syncFolder(folder))
                throwCannotWrite(folder, error);
            journal->close();
        }
    } catch (const ReportFileError& error) {
        throw ReportFileError(error.code(),
                              "An earlier export into " + NativeFiles::displayName(folder) +
                                  " did not end, and what it changed cannot be undone: " + error.what());
    }
    // Without a journal: being made, or left when the export's set already stood, which is all that
    // remains to clear.
    if (!journal && (hasEntry(staging / "journal") || (!ownerGone && beingMade(staging))))
        return;
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    forgetIn(notes, staging);
    ReportSetJournal::stepDone("removed", staging);
}

// recoverFolder() with the notes in `notes`: Qt's standard paths are read on the GUI thread only.
void recoverFolderIn(const fs::path& folder, const fs::path& notes) {
    std::lock_guard lock(recoveryMutex());
    std::error_code error;
    std::vector<std::pair<fs::path, pid_t>> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto pid = processOf(it->path().filename().native());
        std::error_code statusError;
        if (pid && it->symlink_status(statusError).type() == fs::file_type::directory)
            found.emplace_back(it->path(), *pid);
    }
    if (error && error != std::errc::no_such_file_or_directory)
        throwCannotWrite(folder, error.value());
    for (const auto& [staging, pid] : found)
        recoverStaging(folder, staging, processGone(pid), notes);
}

} // namespace

std::string newStagingName() {
    return std::string(kStagingPrefix) + machineToken() + "-" + std::to_string(::getpid()) + "-" +
           Uuid::random().toString();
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
        NativeFiles::replaceFile(noteOf(notes, staging), absolute.native(), true);
    } catch (const std::system_error&) {
        return;
    }
    ReportSetJournal::stepDone("noted", staging);
}

void forget(const fs::path& staging) {
    forgetIn(notesFolder(), staging);
}

void recoverFolder(const fs::path& folder) {
    recoverFolderIn(folder, notesFolder());
}

namespace {

void recoverNotedFoldersIn(const fs::path& notes) {
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(notes, error), end; !error && it != end; it.increment(error))
        if (!it->path().filename().native().starts_with('.'))
            found.push_back(it->path());
    for (const fs::path& note : found) {
        const std::string staging = std::string(kStagingPrefix) + note.filename().native();
        if (!processOf(staging))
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
            recoverFolderIn(folder, notes);
        } catch (const ReportFileError&) {
            continue;
        }
        if (!hasEntry(folder / staging))
            ::unlink(note.c_str());
    }
}

} // namespace

void recoverNotedFoldersInBackground() {
    // The folder comes from Qt's standard paths, the GUI thread's: it is read here.
    const fs::path notes = notesFolder();
    if (notes.empty())
        return;
    std::thread([notes] {
        // Utility priority: a nice value for this thread only.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        try {
            recoverNotedFoldersIn(notes);
        } catch (...) {
        }
    }).detach();
}

} // namespace kb::ReportFolderRecovery
