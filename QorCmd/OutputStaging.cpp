// Staged outputs: a hidden folder beside each output holds it until it is complete.
#include "QorCmd/OutputStaging.h"

#include "QorCmd/ClipRun.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Utils/SystemErrorText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string_view>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QorCmd {

namespace fs = std::filesystem;
using QorLib::ErrorCode;

namespace {

constexpr std::string_view kStagingMark = ".partial-";

// What every staging of the process holds, for the interruption thread. Never destroyed: that
// thread may still use it while the process exits.
struct Registry {
    std::mutex mutex;
    std::vector<fs::path> roots;   // staging folders not yet committed or discarded
    std::vector<fs::path> folders; // folders made for outputs, in creation order
};

Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

void forget(std::vector<fs::path>& paths, const fs::path& path) {
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

// Writers on other threads may still add files while an interruption removes their folder; once
// the folder is gone they can add none.
void removeTree(const fs::path& root) noexcept {
    try {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::error_code error;
            fs::remove_all(root, error);
            if (!fs::exists(fs::symlink_status(root, error)))
                return;
        }
    } catch (...) {
    }
}

fs::path normalAbsolute(const fs::path& path) {
    fs::path normal = fs::absolute(path).lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

std::size_t maxNameLength(const fs::path& folder) {
    const long length = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return length > 0 ? static_cast<std::size_t>(length) : NAME_MAX;
}

// This machine's name as it stands in a staging folder's name: letters, digits, '.' and '-' only.
// Storage shared between machines holds staging folders of runs on each of them, and a process
// number means something only on the machine that gave it.
const std::string& hostToken() {
    static const std::string token = [] {
        std::string text = QorLib::getHostName();
        if (text.empty())
            text = "unknown";
        for (char& c : text)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
                c = '_';
        return text.substr(0, 64);
    }();
    return token;
}

// ".<name>.partial-<host>-<pid>-<n>", the name shortened (never inside a UTF-8 character) to fit the
// file system: the output keeps its whole name inside the folder. No '%' in it: writers read the whole
// path of a frame pattern as the pattern.
std::string stagingName(std::string name, unsigned counter, std::size_t nameMax) {
    std::replace(name.begin(), name.end(), '%', '_');
    const std::string suffix = std::string(kStagingMark) + hostToken() + "-" + std::to_string(::getpid()) +
                               "-" + std::to_string(counter);
    if (1 + name.size() + suffix.size() > nameMax) {
        std::size_t keep = nameMax > suffix.size() + 1 ? nameMax - suffix.size() - 1 : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    return "." + name + suffix;
}

// The process id in the name of a staging folder of a run on this machine,
// ".<name>.partial-<host>-<pid>-<n>" (or ".<name>.partial-<pid>-<n>", as earlier versions named them
// without the host), or 0 when `name` is not exactly of that form or names another machine.
long stagingProcessOf(const std::string& name) {
    const std::size_t mark = name.rfind(kStagingMark);
    if (name.empty() || name.front() != '.' || mark == std::string::npos || mark < 1)
        return 0;
    std::string_view rest = std::string_view(name).substr(mark + kStagingMark.size());
    const auto isNumber = [](std::string_view text) {
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t counterDash = rest.rfind('-');
    if (counterDash == std::string_view::npos || !isNumber(rest.substr(counterDash + 1)))
        return 0;
    rest = rest.substr(0, counterDash);
    const std::size_t hostDash = rest.rfind('-');
    const std::string_view process = hostDash == std::string_view::npos ? rest : rest.substr(hostDash + 1);
    if (hostDash != std::string_view::npos && rest.substr(0, hostDash) != hostToken())
        return 0;
    if (!isNumber(process) || process.front() == '0')
        return 0;
    long pid = 0;
    std::from_chars(process.data(), process.data() + process.size(), pid);
    return pid <= INT_MAX ? pid : 0;
}

// Staging folders of runs that ended without cleaning up (killed, or the machine went down): only
// folders named exactly as this program names them on this machine, whose process no longer exists. Returns
// what was removed, with the process ids.
std::vector<std::pair<fs::path, long>> removeAbandonedStaging(const fs::path& folder) {
    std::vector<std::pair<fs::path, long>> abandoned;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const long pid = stagingProcessOf(it->path().filename().string());
        std::error_code statusError;
        if (pid <= 0 || pid == ::getpid() || !fs::is_directory(it->symlink_status(statusError)))
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            abandoned.emplace_back(it->path(), pid);
    }
    for (const auto& [path, pid] : abandoned)
        removeTree(path);
    return abandoned;
}

// Renames without ever replacing what is at `to`.
void renameNoReplace(const fs::path& from, const fs::path& to) {
    const int error = QorLib::renameNoReplace(from.string(), to.string());
    if (error == 0)
        return;
    if (error == EEXIST || error == ENOTEMPTY)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                     "The output " << to.string() << " already exists; not replaced.");
    QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Could not move the output into place at "
                                               << to.string() << ": " << QorLib::systemErrorText(error));
}

// The first entry under `from` that would land on something already under `to`, else empty.
fs::path firstCollision(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        std::error_code error;
        const fs::file_status status = fs::symlink_status(target, error);
        if (!fs::exists(status))
            continue;
        if (entry.is_directory() && !entry.is_symlink() && fs::is_directory(status)) {
            if (fs::path inner = firstCollision(entry.path(), target); !inner.empty())
                return inner;
            continue;
        }
        return target;
    }
    return {};
}

// Moves every entry of `from` into `to`, descending into folders that exist on both sides.
void merge(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        std::error_code error;
        if (entry.is_directory() && !entry.is_symlink() &&
            fs::is_directory(fs::symlink_status(target, error)))
            merge(entry.path(), target);
        else
            renameNoReplace(entry.path(), target);
    }
}

} // namespace

bool isStagingName(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.' && name.find(kStagingMark) != std::string::npos;
}

OutputStaging::~OutputStaging() {
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    for (Entry& entry : entries)
        if (entry.open)
            discardLocked(entry);
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder) {
        std::error_code ignored;
        fs::remove(*folder, ignored); // only when empty
        forget(shared.folders, *folder);
    }
}

fs::path OutputStaging::unitOf(const std::string& finalPath, bool /*isFolder*/) {
    return normalAbsolute(finalPath);
}

void OutputStaging::createFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, error));
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (fs::create_directory(*at, error)) {
            createdFolders.push_back(*at);
            registry().folders.push_back(*at);
        } else if (error) {
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "Could not create the folder " << at->string() << ": " << error.message());
        }
    }
}

std::string OutputStaging::stage(const std::string& finalPath, bool isFolder) {
    static unsigned counter = 0; // under the registry's lock
    const fs::path unit = unitOf(finalPath, isFolder);
    const fs::path parent = unit.parent_path();
    const std::string name = unit.filename().string();
    std::unique_lock lock(registry().mutex);
    createFolders(parent);
    // Once per folder and run: a batch stages many outputs into one folder.
    const auto abandoned = sweptFolders.insert(parent).second ? removeAbandonedStaging(parent)
                                                              : std::vector<std::pair<fs::path, long>>();

    const std::size_t nameMax = maxNameLength(parent);
    if (name.size() > nameMax)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                     "Could not write the output "
                         << quotedPath(finalPath) << ": " << QorLib::systemErrorText(ENAMETOOLONG)
                         << " (the name has " << name.size() << " bytes, the file system takes at most "
                         << nameMax << ")");
    fs::path stageRoot;
    for (;;) {
        stageRoot = parent / stagingName(name, counter++, nameMax);
        if (::mkdir(stageRoot.c_str(), 0777) == 0)
            break;
        if (errno != EEXIST)
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Could not write the output "
                                                       << quotedPath(finalPath) << " in the folder "
                                                       << quotedPath(parent.string()) << ": "
                                                       << QorLib::systemErrorText(errno));
    }
    registry().roots.push_back(stageRoot);
    entries.push_back({"", finalPath, stageRoot, true});

    const fs::path staged = stageRoot / unit.filename();
    if (isFolder && ::mkdir(staged.c_str(), 0777) != 0) {
        const int error = errno;
        discardLocked(entries.back());
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Could not write the output "
                                                   << quotedPath(finalPath) << ": "
                                                   << QorLib::systemErrorText(error));
    }
    std::string text = staged.string();
    if (isFolder && !finalPath.empty() && finalPath.back() == '/')
        text += '/';
    entries.back().staged = text;
    // Not logged under the lock: a log line may wait for its reader, and an interruption for the lock.
    lock.unlock();
    for (const auto& [path, pid] : abandoned)
        logInfo("Removed " + quotedPath(path.string()) +
                ", the unfinished output of an earlier run (process " + std::to_string(pid) +
                ") that ended without finishing it.");
    return text;
}

OutputStaging::Entry* OutputStaging::find(const std::string& stagedPath) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.staged == stagedPath; });
    return found == entries.end() ? nullptr : &*found;
}

std::string OutputStaging::finalPath(const std::string& stagedPath) const {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.staged == stagedPath; });
    return found == entries.end() ? stagedPath : found->final;
}

std::string OutputStaging::userText(std::string text) const {
    for (const Entry& entry : entries) {
        const std::string staged = entry.stageRoot.string();
        const std::string parent = entry.stageRoot.parent_path().string();
        for (std::size_t at = text.find(staged); at != std::string::npos;
             at = text.find(staged, at + parent.size()))
            text.replace(at, staged.size(), parent);
    }
    return text;
}

void OutputStaging::commit(const std::string& stagedPath) {
    // Under the lock, so an interruption finds an output either wholly in place or wholly staged.
    const std::lock_guard lock(registry().mutex);
    Entry* entry = find(stagedPath);
    if (entry == nullptr || !entry->open)
        return;
    try {
        // Checked before anything moves, so a refused output is not put in place in part.
        if (const fs::path taken = firstCollision(entry->stageRoot, entry->stageRoot.parent_path());
            !taken.empty())
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "The output " << taken.string() << " already exists; not replaced.");
        merge(entry->stageRoot, entry->stageRoot.parent_path());
    } catch (...) {
        discardLocked(*entry);
        throw;
    }
    discardLocked(*entry);
}

void OutputStaging::discard(const std::string& stagedPath) noexcept {
    const std::lock_guard lock(registry().mutex);
    if (Entry* entry = find(stagedPath); entry != nullptr && entry->open)
        discardLocked(*entry);
}

void OutputStaging::discardLocked(Entry& entry) noexcept {
    removeTree(entry.stageRoot);
    forget(registry().roots, entry.stageRoot);
    entry.open = false;
}

void OutputStaging::removeAllForExit() noexcept {
    Registry& shared = registry();
    shared.mutex.lock(); // never released: nothing is staged or committed after this
    for (const fs::path& root : shared.roots)
        removeTree(root);
    for (auto folder = shared.folders.rbegin(); folder != shared.folders.rend(); ++folder) {
        std::error_code ignored;
        fs::remove(*folder, ignored); // only when empty
    }
}

} // namespace QorCmd
