// One writer at a time in a folder, across processes and machines: a lock file made exclusively in
// the folder, naming the machine and process that hold it, which works on local, network and FUSE
// file systems alike (unlike flock(), which some of them keep per machine or not at all).
#pragma once

#include "Support/OwnerProcess.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kb {

// While the object lives, the folder's lock file ".kestrelbay-export.lock" is its own. The holder
// touches the file every few seconds, so that a holder on another machine that stopped (a crash, a
// power cut, a drive pulled) can be told from one still at work: its file stays unchanged. A holder
// on this machine whose process has ended is gone at once.
class FolderLock {
public:
    struct Timing {
        std::chrono::milliseconds wait{15000};  // how long to wait for another holder to let go
        std::chrono::milliseconds quiet{12000}; // an untouched lock of another machine is left after this
        std::chrono::milliseconds beat{2000};   // how often the holder touches its lock
    };
    // For tests: other times than the default.
    static void setTiming(const Timing& timing);

    // Takes the lock of `folder`, which exists, waiting up to the timing's wait for another holder to
    // let go; a gone holder's lock is taken over. `waiting` is told once when the wait begins. Throws
    // ReportFileError fileWriteUnknown: "Another export is writing into <folder> ..." while another
    // holds it, or the folder's failure.
    explicit FolderLock(std::filesystem::path folder, const std::function<void()>& waiting = {});
    // The lock, or none at once when another live holder has it.
    static std::optional<FolderLock> tryTake(const std::filesystem::path& folder);
    // Closes the lock file, then removes it while it is still this lock's.
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // The holder whose gone lock this one took over, when it did: its work in the folder is over.
    const std::optional<OwnerProcess::Owner>& takenOver() const { return takenOver_; }

    // Throws like the constructor when the lock file is no longer this lock's (another took it over
    // meanwhile): before anything is put in place under it.
    void check() const;

    static constexpr const char* kFileName = ".kestrelbay-export.lock";

private:
    FolderLock(std::filesystem::path folder, bool wait, const std::function<void()>& waiting);
    void startBeating();
    void stopBeating();

    std::filesystem::path folder_;
    int folderFd_ = -1;
    int fd_ = -1;
    std::string token_; // the lock file's bytes
    std::optional<OwnerProcess::Owner> takenOver_;
    std::jthread beat_;
};

} // namespace kb
