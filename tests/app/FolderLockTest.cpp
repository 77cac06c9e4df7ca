// The folder lock: a second holder waits and then fails naming the first; the lock of a gone process,
// of another machine that stopped touching it or of no one is taken over, one still touched is not;
// nothing is left in the folder once it is let go.
#include "Support/FolderLock.h"
#include "Support/ReportFileError.h"
#include "Support/Uuid.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kb;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Short times for the test, the default ones back at its end.
class ShortTiming {
public:
    ShortTiming() { FolderLock::setTiming({300ms, 200ms, 20ms}); }
    ~ShortTiming() { FolderLock::setTiming({}); }
};

pid_t goneProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string lockText(const std::string& machine, pid_t pid, const std::string& started = "-") {
    return "kestrelbay export lock 1\n" + machine + "\n" + std::to_string(pid) + "\n" + started + "\n" +
           Uuid::random().toString() + "\n";
}

std::string failureOf(const fs::path& folder, bool* waited = nullptr) {
    try {
        const FolderLock lock(folder, [&] {
            if (waited)
                *waited = true;
        });
    } catch (const ReportFileError& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(FolderLockTest, ASecondHolderWaitsThenSaysWhoHoldsTheFolder) {
    kbtest::TempDir dir;
    const ShortTiming timing;
    {
        const FolderLock first(dir.path());
        EXPECT_TRUE(fs::exists(dir / FolderLock::kFileName));
        bool waited = false;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf(dir.path(), &waited), "Another export is writing into " + dir.path().string() +
                                                      " (Kestrelbay on this computer, process " +
                                                      std::to_string(::getpid()) +
                                                      "): try again once it has finished.");
        EXPECT_TRUE(waited);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        EXPECT_FALSE(FolderLock::tryTake(dir.path()));
        // It is touched while held.
        const auto before = fs::last_write_time(dir / FolderLock::kFileName);
        std::this_thread::sleep_for(100ms);
        EXPECT_NE(fs::last_write_time(dir / FolderLock::kFileName), before);
        first.check();
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // Let go while another waits: that one takes it.
    auto first = std::make_optional<FolderLock>(dir.path());
    std::thread letGo([&] {
        std::this_thread::sleep_for(100ms);
        first.reset();
    });
    EXPECT_EQ(failureOf(dir.path()), "");
    letGo.join();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Locks found in the folder: whose is taken over, and when.
TEST(FolderLockTest, AGoneHoldersLockIsTakenOver) {
    kbtest::TempDir dir;
    const ShortTiming timing;
    const fs::path file = dir / FolderLock::kFileName;
    struct Case {
        const char* name;
        std::string text;
        bool touched; // by a holder still at work
        bool taken;
        std::optional<OwnerProcess::Owner> owner;
    };
    const pid_t gone = goneProcess();
    // One that ended and that this process has not collected yet.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    siginfo_t exited{};
    ::waitid(P_PID, id_t(ended), &exited, WEXITED | WNOWAIT);
    const Case cases[] = {
        {"this machine, a gone process", lockText(OwnerProcess::machine(), gone), false, true,
         OwnerProcess::Owner{OwnerProcess::machine(), gone}},
        {"this machine, a process that ended, not yet collected", lockText(OwnerProcess::machine(), ended),
         false, true, OwnerProcess::Owner{OwnerProcess::machine(), ended}},
        {"this machine, a live process not touching it", lockText(OwnerProcess::machine(), ::getppid()),
         false, false, std::nullopt},
        {"this machine, a live process that started when it says",
         lockText(OwnerProcess::machine(), ::getppid(),
                  std::to_string(*OwnerProcess::startTime(::getppid()))),
         false, false, std::nullopt},
        {"this machine, its process number given to another since",
         lockText(OwnerProcess::machine(), ::getppid(),
                  std::to_string(*OwnerProcess::startTime(::getppid()) + 1)),
         false, true, OwnerProcess::Owner{OwnerProcess::machine(), ::getppid()}},
        {"another machine, touched", lockText("edit-bay-2", 4242), true, false, std::nullopt},
        {"another machine, left alone", lockText("edit-bay-2", 4242), false, true,
         OwnerProcess::Owner{"edit-bay-2", 4242}},
        {"no one named", "", false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kbtest::writeFile(file, c.text);
        std::atomic<bool> done = false;
        std::thread holder([&] {
            while (c.touched && !done) {
                ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
                std::this_thread::sleep_for(20ms);
            }
        });
        {
            std::optional<FolderLock> lock;
            std::string failure;
            try {
                lock.emplace(dir.path());
            } catch (const ReportFileError& error) {
                failure = error.what();
            }
            EXPECT_EQ(lock.has_value(), c.taken) << failure;
            if (lock) {
                EXPECT_EQ(lock->takenOver(), c.owner);
            } else if (!c.text.empty()) {
                EXPECT_NE(failure.find("process "), std::string::npos) << failure;
            }
        }
        done = true;
        holder.join();
        // Nothing of the lock is left once it was let go; a lock not taken stays.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  c.taken ? 0 : 1);
        fs::remove(file);
    }
}

// A lock that someone took over meanwhile is no longer the holder's: it says so before anything is
// put in place under it, and on letting go it leaves the other's lock alone.
TEST(FolderLockTest, ALockTakenOverIsNoLongerHeld) {
    kbtest::TempDir dir;
    const ShortTiming timing;
    const fs::path file = dir / FolderLock::kFileName;
    {
        const FolderLock lock(dir.path());
        const std::string other = lockText("edit-bay-2", 4242);
        kbtest::writeFile(dir / "other", other);
        fs::rename(dir / "other", file);
        EXPECT_THROW(lock.check(), ReportFileError);
    }
    EXPECT_TRUE(fs::exists(file));
}
