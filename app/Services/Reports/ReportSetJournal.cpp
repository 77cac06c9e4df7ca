// The report set's journal: its file, the changes it records, making them and undoing them.
#include "Services/Reports/ReportSetJournal.h"

#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kb {

namespace fs = std::filesystem;

namespace {

using Change = ReportSetJournal::Change;

// The file is a list of texts, each ended by a NUL (names are bytes without NUL): this mark, then a
// kind and a name per change. A change cut off at the end was never made: it is not read.
constexpr std::string_view kMark = "kestrelbay report set journal 1";
constexpr std::size_t kMaxJournalBytes = 64 << 20;

constexpr std::pair<Change::Kind, std::string_view> kKindNames[] = {
    {Change::Kind::moved, "moved"}, {Change::Kind::file, "file"}, {Change::Kind::folder, "folder"}};

// Never destroyed: the start's recovery may still take steps while the program ends.
ReportSetJournal::StepHook& stepHook() {
    static auto* hook = new ReportSetJournal::StepHook;
    return *hook;
}

fs::path journalFile(const fs::path& staging) {
    return staging / "journal";
}

[[noreturn]] void unreadable(const fs::path& staging, const std::string& reason) {
    throw ReportFileError(ReportFileError::Code::fileReadCorruptFile,
                          "Could not read " + NativeFiles::displayName(journalFile(staging)) + ": " + reason);
}

// Whether something has the name; a failure to look is thrown, naming it.
bool present(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    if (errno != ENOENT)
        throwCannotWrite(path, errno);
    return false;
}

void renameOrThrow(const fs::path& from, const fs::path& to, const fs::path& named) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throwCannotWrite(named, errno);
}

// One final path component of our own making: never a way out of the folders the journal names.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool isValidName(Change::Kind kind, std::string_view name) {
    if (kind != Change::Kind::moved)
        return isPlainName(name);
    const auto slash = name.find('/');
    return slash != std::string_view::npos && isPlainName(name.substr(0, slash)) &&
           isPlainName(name.substr(slash + 1));
}

std::vector<Change> parse(const std::string& bytes, const fs::path& staging) {
    std::vector<std::string_view> texts;
    for (std::size_t at = 0;;) {
        const auto end = bytes.find('\0', at);
        if (end == std::string::npos)
            break;
        texts.push_back(std::string_view(bytes).substr(at, end - at));
        at = end + 1;
    }
    if (texts.empty() || texts.front() != kMark)
        unreadable(staging, "it is not a report set journal");
    std::vector<Change> changes;
    for (std::size_t i = 1; i + 1 < texts.size(); i += 2) {
        const auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                       [&](const auto& entry) { return entry.second == texts[i]; });
        if (kind == std::end(kKindNames) || !isValidName(kind->first, texts[i + 1]))
            unreadable(staging, "it is damaged");
        changes.push_back({kind->first, fs::path(std::string(texts[i + 1]))});
    }
    return changes;
}

std::string readAll(int fd, const fs::path& staging) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unreadable(staging, std::generic_category().message(errno));
        if (n == 0)
            return bytes;
        bytes.append(buffer, std::size_t(n));
        if (bytes.size() > kMaxJournalBytes)
            unreadable(staging, "it is damaged");
    }
}

// An exclusive lock on the journal's file: 0, or the errno of the failure.
int lock(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

} // namespace

void ReportSetJournal::setStepHook(StepHook hook) {
    stepHook() = std::move(hook);
}

void ReportSetJournal::stepDone(std::string_view step, const fs::path& staging) {
    if (const auto& hook = stepHook(); hook && hook(step, staging))
        throw Stopped{};
}

ReportSetJournal::ReportSetJournal(fs::path folder, fs::path staging, int fd)
    : folder_(std::move(folder)), staging_(std::move(staging)), fd_(fd) {}

ReportSetJournal::ReportSetJournal(ReportSetJournal&& other) noexcept
    : folder_(std::move(other.folder_)), staging_(std::move(other.staging_)),
      fd_(std::exchange(other.fd_, -1)), changes_(std::move(other.changes_)) {}

ReportSetJournal& ReportSetJournal::operator=(ReportSetJournal&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        folder_ = std::move(other.folder_);
        staging_ = std::move(other.staging_);
        fd_ = std::exchange(other.fd_, -1);
        changes_ = std::move(other.changes_);
    }
    return *this;
}

ReportSetJournal::~ReportSetJournal() {
    if (fd_ >= 0)
        ::close(fd_); // lets go of the lock
}

ReportSetJournal ReportSetJournal::start(const fs::path& folder, const fs::path& staging) {
    // Written and locked under another name, so that no one finds the journal before it is locked; a
    // staging folder with neither name is one whose set already stands.
    const fs::path draft = staging / "journal.new";
    const int fd = ::open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        throwCannotWrite(folder, errno);
    // Not the returned object itself: GCC 12 does not destroy a named return value that an exception
    // leaves, and the file would stay open and locked.
    std::optional<ReportSetJournal> journal(ReportSetJournal(folder, staging, fd));
    lock(fd, false); // where the file system cannot lock, the process number in the name tells
    for (const char* inside : {"set", "old"})
        if (::mkdir((staging / inside).c_str(), 0777) != 0)
            throwCannotWrite(folder, errno);
    const std::string mark = std::string(kMark) + '\0';
    if (!NativeFiles::writeAll(fd, mark) || ::fdatasync(fd) != 0)
        throwCannotWrite(folder, errno);
    if (::rename(draft.c_str(), journalFile(staging).c_str()) != 0)
        throwCannotWrite(folder, errno);
    for (const fs::path& synced : {staging, folder})
        if (const int error = NativeFiles::syncFolder(synced))
            throwCannotWrite(folder, error);
    stepDone("journal", staging);
    return std::move(*journal);
}

std::optional<ReportSetJournal> ReportSetJournal::open(const fs::path& folder, const fs::path& staging,
                                                       bool wait, bool ownerGone) {
    const int fd = ::open(journalFile(staging).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        unreadable(staging, std::generic_category().message(errno));
    }
    ReportSetJournal journal(folder, staging, fd);
    const int locked = lock(fd, false);
    if (locked == EWOULDBLOCK) {
        if (!wait || lock(fd, true) != 0)
            return std::nullopt;
    } else if (locked != 0 && !ownerGone) {
        return std::nullopt;
    }
    // Whoever held it may have finished with it meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return std::nullopt;
    journal.changes_ = parse(readAll(fd, staging), staging);
    return journal;
}

fs::path ReportSetJournal::setFolder() const {
    return staging_ / "set";
}

void ReportSetJournal::record(const std::vector<Change>& changes) {
    std::string bytes;
    for (const Change& change : changes) {
        for (const auto& [kind, text] : kKindNames)
            if (kind == change.kind)
                bytes.append(text);
        bytes += '\0';
        bytes += change.name.native();
        bytes += '\0';
    }
    if (!NativeFiles::writeAll(fd_, bytes) || ::fdatasync(fd_) != 0)
        throwCannotWrite(folder_, errno);
    changes_.insert(changes_.end(), changes.begin(), changes.end());
    stepDone("recorded", staging_);
}

void ReportSetJournal::apply(const Change& change) {
    const fs::path final = folder_ / change.name;
    const fs::path staged = setFolder() / change.name;
    if (change.kind == Change::Kind::moved) {
        renameOrThrow(final, staged, final);
        stepDone("moved", staging_);
        return;
    }
    struct stat st {};
    if (::lstat(final.c_str(), &st) == 0) {
        // A folder where a report file goes was not made by an export, and a file where a folder of
        // the set goes is not ours either: neither is replaced.
        const bool folder = change.kind == Change::Kind::folder;
        if (S_ISDIR(st.st_mode) != folder)
            throwCannotWrite(final, folder ? ENOTDIR : EISDIR);
        // The earlier file keeps a second name, so that its own name is never missing; on a drive
        // without hard links (and for a folder) it moves aside instead, for the moment of the rename.
        const fs::path old = staging_ / "old" / change.name;
        if ((folder || ::link(final.c_str(), old.c_str()) != 0) && ::rename(final.c_str(), old.c_str()) != 0)
            throwCannotWrite(final, errno);
        stepDone("kept", staging_);
    } else if (errno != ENOENT) {
        throwCannotWrite(final, errno);
    }
    renameOrThrow(staged, final, final);
    stepDone("placed", staging_);
}

void ReportSetJournal::undo() {
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change)
        undo(*change);
}

void ReportSetJournal::undo(const Change& change) {
    const fs::path final = folder_ / change.name;
    const fs::path staged = setFolder() / change.name;
    if (change.kind == Change::Kind::moved) {
        if (present(staged) && !present(final)) {
            renameOrThrow(staged, final, final);
            stepDone("returned", staging_);
        }
        return;
    }
    // Only placing the entry takes it from the set's folder: missing there, what has the final name
    // is the set's own, and goes back.
    if (!present(staged)) {
        if (::rename(final.c_str(), staged.c_str()) == 0)
            stepDone("withdrawn", staging_);
        else if (errno != ENOENT)
            throwCannotWrite(final, errno);
    }
    // The earlier one comes back where its name is free; where it still has it (a second name of the
    // same file) nothing is left to do.
    const fs::path old = staging_ / "old" / change.name;
    if (present(old) && !present(final)) {
        renameOrThrow(old, final, final);
        stepDone("restored", staging_);
    }
}

void ReportSetJournal::close() {
    if (::unlink(journalFile(staging_).c_str()) != 0)
        throwCannotWrite(folder_, errno);
    if (const int error = NativeFiles::syncFolder(staging_))
        throwCannotWrite(folder_, error);
    stepDone("closed", staging_);
}

} // namespace kb
