// The folder lock: its file, the wait for another holder, taking over a gone holder's lock, the beat.
#include "Support/FolderLock.h"

#include "Support/NativeFiles.h"
#include "Support/ReportFileError.h"
#include "Support/Uuid.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = "kestrelbay export lock 1";
constexpr std::size_t kMaxLockBytes = 4096;

std::mutex& timingMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

FolderLock::Timing& timing() {
    static auto* value = new FolderLock::Timing;
    return *value;
}

FolderLock::Timing currentTiming() {
    std::lock_guard lock(timingMutex());
    return timing();
}

// What a lock file holds: its mark, the holder's machine, process, the process's start and an
// identifier of this one lock, a line each.
std::string tokenOfThisProcess() {
    const auto started = OwnerProcess::startTime(::getpid());
    std::string token;
    for (const std::string& line :
         {std::string(kMark), OwnerProcess::machine(), std::to_string(::getpid()),
          started ? std::to_string(*started) : std::string("-"), Uuid::random().toString()})
        token += line + '\n';
    return token;
}

// A lock file as found: its bytes and when they last changed, and the holder they name.
struct Found {
    std::string bytes;
    struct timespec modified {};
    std::optional<OwnerProcess::Owner> owner;
    std::optional<unsigned long long> started;

    bool sameFileState(const Found& other) const {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// The lock file in the folder; none when there is none (anymore). A file that names no holder (being
// written this moment, or damaged) is found without an owner.
std::optional<Found> readLock(int folder, const char* name) {
    NativeFiles::Fd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd && errno == ENOENT)
        return std::nullopt;
    Found found;
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return found;
    found.modified = st.st_mtim;
    char buffer[kMaxLockBytes];
    ssize_t n = 0;
    while ((n = ::read(fd.get(), buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n > 0)
        found.bytes.assign(buffer, std::size_t(n));
    std::istringstream lines(found.bytes);
    std::string mark, machine, pid, started;
    if (std::getline(lines, mark) && mark == kMark && std::getline(lines, machine) &&
        std::getline(lines, pid) && std::getline(lines, started)) {
        found.owner = OwnerProcess::parseTag(machine + "-" + pid);
        if (found.owner && found.owner->machine != machine)
            found.owner.reset();
        if (started != "-" && !started.empty() &&
            started.find_first_not_of("0123456789") == std::string::npos)
            found.started = std::stoull(started);
    }
    return found;
}

[[noreturn]] void throwBusy(const fs::path& folder, const std::optional<Found>& found) {
    std::string who;
    if (found && found->owner)
        who = " (Kestrelbay on " +
              (found->owner->machine == OwnerProcess::machine()
                   ? std::string("this computer")
                   : NativeFiles::displayName(found->owner->machine)) +
              ", process " + std::to_string(found->owner->pid) + ")";
    throw ReportFileError(ReportFileError::Code::fileWriteUnknown,
                          "Another export is writing into " + NativeFiles::displayName(folder) + who +
                              ": try again once it has finished.");
}

bool ofThisMachine(const Found& found) {
    return found.owner && found.owner->machine == OwnerProcess::machine();
}

// Moves a gone holder's lock out of the way. Another process may be doing the same, or may just have
// made a new lock of its own: the lock is renamed to a name of this process first and removed only
// when it is the one judged gone; a live one goes back. True when the name is free now.
bool takeOver(int folder, const Found& judged) {
    std::string aside = FolderLock::kFileName;
    aside.append(".gone-").append(Uuid::random().toString());
    if (::renameat(folder, FolderLock::kFileName, folder, aside.c_str()) != 0)
        return errno == ENOENT;
    const auto moved = readLock(folder, aside.c_str());
    if (moved && moved->bytes == judged.bytes) {
        ::unlinkat(folder, aside.c_str(), 0);
        return true;
    }
    // Someone else's new lock: back under its name, never over a third one (without hard links, as on
    // exFAT, a rename has to do).
    if (::linkat(folder, aside.c_str(), folder, FolderLock::kFileName, 0) == 0 || errno == EEXIST)
        ::unlinkat(folder, aside.c_str(), 0);
    else
        ::renameat(folder, aside.c_str(), folder, FolderLock::kFileName);
    return false;
}

} // namespace

void FolderLock::setTiming(const Timing& value) {
    std::lock_guard lock(timingMutex());
    timing() = value;
}

FolderLock::FolderLock(fs::path folder, const std::function<void()>& waiting)
    : FolderLock(std::move(folder), true, waiting) {}

std::optional<FolderLock> FolderLock::tryTake(const fs::path& folder) {
    try {
        return FolderLock(folder, false, {});
    } catch (const ReportFileError&) {
        return std::nullopt;
    }
}

FolderLock::FolderLock(fs::path folder, bool wait, const std::function<void()>& waiting)
    : folder_(std::move(folder)), token_(tokenOfThisProcess()) {
    folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        throwCannotWrite(folder_, errno);
    const Timing times = currentTiming();
    const auto start = std::chrono::steady_clock::now();
    std::optional<Found> seen;
    auto seenChanged = start;
    bool told = false;
    try {
        for (auto pause = std::chrono::milliseconds(10);;
             pause = std::min(pause * 2, std::chrono::milliseconds(200))) {
            fd_ = ::openat(folderFd_, kFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ >= 0)
                break;
            if (errno != EEXIST)
                throwCannotWrite(folder_, errno);
            const auto found = readLock(folderFd_, kFileName);
            if (!found)
                continue; // let go just now
            const auto now = std::chrono::steady_clock::now();
            if (!seen || !seen->sameFileState(*found)) {
                seen = found;
                seenChanged = now;
            }
            // This machine's holder is gone once its process is; another machine's (or one that names no
            // holder) once its lock has not been touched for a while.
            const bool gone = ofThisMachine(*found) ? OwnerProcess::gone(found->owner->pid, found->started)
                                                    : now - seenChanged >= times.quiet;
            if (gone && takeOver(folderFd_, *found)) {
                takenOver_ = found->owner;
                continue;
            }
            if (!wait || now - start >= times.wait)
                throwBusy(folder_, found);
            if (!told && waiting) {
                told = true;
                waiting();
            }
            std::this_thread::sleep_for(pause);
        }
        if (!NativeFiles::writeAll(fd_, token_) || ::fdatasync(fd_) != 0) {
            const int error = errno;
            ::close(std::exchange(fd_, -1));
            ::unlinkat(folderFd_, kFileName, 0);
            throwCannotWrite(folder_, error);
        }
    } catch (...) {
        ::close(std::exchange(folderFd_, -1));
        throw;
    }
    startBeating();
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), folderFd_(std::exchange(other.folderFd_, -1)),
      fd_(std::exchange(other.fd_, -1)), token_(std::move(other.token_)),
      takenOver_(std::move(other.takenOver_)), beat_(std::move(other.beat_)) {}

FolderLock::~FolderLock() {
    stopBeating();
    if (fd_ >= 0) {
        // Closed before it is removed: a FUSE file system keeps a file removed while open under a hidden
        // name of its own, which would then stay in the folder.
        ::close(std::exchange(fd_, -1));
        if (const auto found = readLock(folderFd_, kFileName); found && found->bytes == token_)
            ::unlinkat(folderFd_, kFileName, 0);
    }
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

void FolderLock::check() const {
    const auto found = readLock(folderFd_, kFileName);
    if (!found || found->bytes != token_)
        throwBusy(folder_, found);
}

void FolderLock::startBeating() {
    const int fd = fd_;
    const auto period = currentTiming().beat;
    auto mutex = std::make_shared<std::mutex>();
    auto woken = std::make_shared<std::condition_variable_any>();
    beat_ = std::jthread([fd, period, mutex, woken](std::stop_token stop) {
        std::unique_lock lock(*mutex);
        while (!woken->wait_for(lock, stop, period, [&] { return stop.stop_requested(); }))
            ::futimens(fd, nullptr);
    });
}

void FolderLock::stopBeating() {
    if (beat_.joinable()) {
        beat_.request_stop();
        beat_.join();
    }
}

} // namespace kb
