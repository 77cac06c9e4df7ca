// Staged outputs: a hidden folder beside each output holds it until it is complete.
#include "QorCmd/OutputStaging.h"

#include "Result.h"
#include "Utils/SystemErrorText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace QorCmd {

namespace fs = std::filesystem;
using QorLib::ErrorCode;

namespace {

fs::path normalAbsolute(const fs::path& path) {
    fs::path normal = fs::absolute(path).lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

// Renames without ever replacing what is at `to`.
void renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails when the name is taken.
        std::error_code ignored;
        if (fs::is_directory(from, ignored)) {
            error = fs::exists(to, ignored) ? EEXIST : ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        } else if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            error = 0;
        } else {
            error = errno;
        }
        if (error == 0)
            return;
    }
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
    for (const Entry& entry : entries)
        if (entry.open)
            discard(entry.staged);
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder) {
        std::error_code ignored;
        fs::remove(*folder, ignored); // only when empty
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
        if (fs::create_directory(*at, error))
            createdFolders.push_back(*at);
        else if (error)
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "Could not create the folder " << at->string() << ": " << error.message());
    }
}

std::string OutputStaging::stage(const std::string& finalPath, bool isFolder) {
    static std::atomic<unsigned> counter{0};
    const fs::path unit = unitOf(finalPath, isFolder);
    const fs::path parent = unit.parent_path();
    createFolders(parent);

    // No '%' in the folder's name: writers read the whole path of a frame pattern as the pattern.
    std::string name = unit.filename().string();
    std::replace(name.begin(), name.end(), '%', '_');
    const fs::path stageRoot =
        parent / ("." + name + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code error;
    fs::remove_all(stageRoot, error);
    fs::create_directory(stageRoot, error);
    if (error)
        QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                     "Could not create the folder " << stageRoot.string() << ": " << error.message());

    const fs::path staged = stageRoot / unit.filename();
    if (isFolder) {
        fs::create_directory(staged, error);
        if (error)
            QORLIB_THROW(ErrorCode::FILE_IO_ERROR,
                         "Could not create the folder " << staged.string() << ": " << error.message());
    }
    std::string text = staged.string();
    if (isFolder && !finalPath.empty() && finalPath.back() == '/')
        text += '/';
    entries.push_back({text, finalPath, stageRoot, true});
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

void OutputStaging::commit(const std::string& stagedPath) {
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
        discard(stagedPath);
        throw;
    }
    discard(stagedPath);
}

void OutputStaging::discard(const std::string& stagedPath) noexcept {
    Entry* entry = find(stagedPath);
    if (entry == nullptr || !entry->open)
        return;
    std::error_code ignored;
    fs::remove_all(entry->stageRoot, ignored);
    entry->open = false;
}

} // namespace QorCmd
