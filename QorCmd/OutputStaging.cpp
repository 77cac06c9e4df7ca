// Staged outputs: a hidden folder beside each output holds it until it is complete.
#include "QorCmd/OutputStaging.h"

#include "QorCmd/ClipRun.h"
#include "Result.h"
#include "Utils/IoUtils.h"
#include "Utils/StagingFolder.h"
#include "Utils/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/stat.h>

namespace QorCmd {

namespace fs = std::filesystem;
using QorLib::ErrorCode;

namespace {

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
    const fs::path unit = unitOf(finalPath, isFolder);
    const fs::path parent = unit.parent_path();
    const std::string name = unit.filename().string();
    std::unique_lock lock(registry().mutex);
    createFolders(parent);
    // Once per folder and run: a batch stages many outputs into one folder.
    const auto abandoned = sweptFolders.insert(parent).second ? QorLib::removeAbandonedStaging(parent)
                                                              : std::vector<QorLib::AbandonedStaging>();

    const std::size_t nameMax = QorLib::maxNameLength(parent);
    if (name.size() > nameMax)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                     "Could not write the output "
                         << quotedPath(finalPath) << ": " << QorLib::systemErrorText(ENAMETOOLONG)
                         << " (the name has " << name.size() << " bytes, the file system takes at most "
                         << nameMax << ")");
    QorLib::StagingFolder folder;
    if (const int error = QorLib::makeStagingFolder(parent, name, folder); error != 0)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR, "Could not write the output "
                                                   << quotedPath(finalPath) << " in the folder "
                                                   << quotedPath(parent.string()) << ": "
                                                   << QorLib::systemErrorText(error));
    registry().roots.push_back(folder.folder);
    entries.push_back({"", finalPath, folder.content, folder.folder, true});

    const fs::path staged = folder.content / unit.filename();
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
    for (const QorLib::AbandonedStaging& gone : abandoned) {
        const std::string note = QorLib::clearedStagingNote(gone, quotedPath(gone.folder.string()));
        if (gone.error)
            logWarning(note);
        else
            logInfo(note);
    }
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
        const std::string parent = entry.stagingFolder.parent_path().string();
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
        const fs::path place = entry->stagingFolder.parent_path();
        if (const fs::path taken = firstCollision(entry->stageRoot, place); !taken.empty())
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "The output " << taken.string() << " already exists; not replaced.");
        merge(entry->stageRoot, place);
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
    removeTree(entry.stagingFolder);
    forget(registry().roots, entry.stagingFolder);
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
