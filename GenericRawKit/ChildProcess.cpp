// Child processes started by vfork and exec and the process-wide reaper for children we stop waiting for.
#include "GenericRawKit/ChildProcess.h"

#include "GenericRawKit/RawProcessError.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

extern char** environ;

namespace kb {
namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Every child started here and not yet collected, whoever waits for it, so that shutdownAll()
// can reach the ones still alive. A pid leaves the set before it is collected: a pid in the set is
// always our child or our zombie, never a reused number.
class LiveChildren {
public:
    static LiveChildren& instance() {
        static LiveChildren* live = new LiveChildren(); // never destroyed; used from atexit
        return *live;
    }

    // A start in flight: its child may already run (and be seen by others) before add() records it.
    void beginStart() {
        std::lock_guard lock(mutex_);
        ++starting_;
    }

    void abandonStart() {
        std::lock_guard lock(mutex_);
        --starting_;
        settled_.notify_all();
    }

    void add(pid_t pid) {
        std::call_once(atExit_, [] { std::atexit(&ChildProcess::shutdownAll); });
        std::lock_guard lock(mutex_);
        pids_.insert(pid);
        --starting_;
        settled_.notify_all();
    }

    void remove(pid_t pid) {
        std::lock_guard lock(mutex_);
        pids_.erase(pid);
    }

    void killAll() {
        std::unique_lock lock(mutex_);
        // Children whose start is under way are waited for, so that none is missed.
        settled_.wait_for(lock, std::chrono::seconds(2), [this] { return starting_ == 0; });
        for (const pid_t pid : pids_) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    }

private:
    std::once_flag atExit_;
    std::mutex mutex_;
    std::condition_variable settled_;
    int starting_ = 0;
    std::unordered_set<pid_t> pids_;
};

// Collects an exited child: out of the live set first, then waitpid.
void collectPid(pid_t pid) {
    LiveChildren::instance().remove(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool hasExited(pid_t pid) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return (r == 0 && info.si_pid == pid) || (r < 0 && errno == ECHILD);
}

// Children we no longer wait for in the caller: terminated, killed after their grace period, and
// always collected so that none is left as a zombie.
class Reaper {
public:
    static Reaper& instance() {
        // Never destroyed: the thread may still be collecting children while statics are torn down.
        static Reaper* reaper = new Reaper();
        return *reaper;
    }

    void adopt(pid_t pid, std::chrono::steady_clock::time_point killAt, std::function<void()> onGone) {
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{pid, killAt, false, std::move(onGone)});
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
        cv_.notify_one();
    }

    // Kills every child held here with its group and collects it, waiting at most `limit` in all
    // (a child stuck in the kernel stays with the reaper).
    void shutdown(std::chrono::milliseconds limit) {
        std::vector<std::function<void()>> done;
        {
            std::lock_guard lock(mutex_);
            for (auto& entry : entries_) {
                ::kill(-entry.pid, SIGKILL);
                ::kill(entry.pid, SIGKILL);
                entry.killed = true;
            }
            const auto end = std::chrono::steady_clock::now() + limit;
            while (!entries_.empty()) {
                for (auto it = entries_.begin(); it != entries_.end();) {
                    if (!hasExited(it->pid)) {
                        ++it;
                        continue;
                    }
                    collectPid(it->pid);
                    done.push_back(std::move(it->onGone));
                    it = entries_.erase(it);
                }
                if (entries_.empty() || std::chrono::steady_clock::now() >= end)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        for (auto& f : done)
            if (f)
                f();
    }

private:
    struct Entry {
        pid_t pid;
        std::chrono::steady_clock::time_point killAt;
        bool killed;
        std::function<void()> onGone;
    };

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return !entries_.empty(); });
            const auto now = std::chrono::steady_clock::now();
            std::vector<std::function<void()>> done;
            for (auto it = entries_.begin(); it != entries_.end();) {
                // Look without collecting: while the leader is a zombie its group id cannot be reused,
                // so the group kill below cannot hit an unrelated process.
                siginfo_t info{};
                const int r = ::waitid(P_PID, static_cast<id_t>(it->pid), &info, WEXITED | WNOHANG | WNOWAIT);
                const bool exited = r == 0 && info.si_pid == it->pid;
                if (exited || (r < 0 && errno == ECHILD)) {
                    // The group may still hold helpers of the tool; they get the same end. Only while
                    // the leader is still our zombie: once someone else collected it, its id may
                    // already name an unrelated process group.
                    if (exited) {
                        ::kill(-it->pid, SIGKILL);
                        collectPid(it->pid);
                    } else {
                        LiveChildren::instance().remove(it->pid);
                    }
                    done.push_back(std::move(it->onGone));
                    it = entries_.erase(it);
                    continue;
                }
                if (!it->killed && now >= it->killAt) {
                    ::kill(-it->pid, SIGKILL);
                    ::kill(it->pid, SIGKILL);
                    it->killed = true;
                }
                ++it;
            }
            lock.unlock();
            for (auto& f : done)
                if (f)
                    f();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::list<Entry> entries_;
    std::thread thread_;
};

// What a child needs between fork and exec, prepared before the fork: the child only makes
// system calls.
struct ChildStart {
    const char* path = nullptr;
    char** argv = nullptr;
    int stdinFd = -1; // -1: /dev/null
    int stdoutFd = -1;
    int stderrFd = -1;
    const char* directory = nullptr;
};

// The child side of a start. Runs in a vfork child sharing our memory: no allocation, no locks,
// nothing but system calls; a failure is left in `error` for the parent.
[[noreturn]] void failChild(volatile int* error) {
    *error = errno ? errno : ECHILD;
    ::_exit(127);
}

// dup2 onto itself leaves the close-on-exec flag set: clear it then, as posix_spawn does.
bool placeFd(int from, int to) {
    if (from == to)
        return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) >= 0;
}

[[noreturn]] void execChild(const ChildStart& start, pid_t parent, volatile int* error) {
    const auto fail = [error] { failChild(error); };
    // The child dies with us, also when we are killed or crash. The signal is tied to the thread
    // that started the child, which is why every start runs on the one thread that never ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail();
    if (::getppid() != parent) { // we died before the request took hold
        errno = ESRCH;
        fail();
    }
    // Tools must not inherit ignored SIGPIPE or our handlers' dispositions, nor our blocked mask.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &fallback, nullptr); // fails harmlessly for SIGKILL, SIGSTOP and gaps
    if (::setpgid(0, 0) != 0)
        fail();
    if (start.stdinFd >= 0) {
        if (!placeFd(start.stdinFd, STDIN_FILENO))
            fail();
    } else {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || !placeFd(null, STDIN_FILENO))
            fail();
    }
    if (!placeFd(start.stdoutFd, STDOUT_FILENO) || !placeFd(start.stderrFd, STDERR_FILENO))
        fail();
    if (start.directory && ::chdir(start.directory) != 0)
        fail();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(start.path, start.argv, environ);
    failChild(error);
}

// The one thread every child is started from. It lives as long as the process, so a child's
// parent-death signal fires only when the whole process ends, never when a worker thread that
// asked for the start finishes. It blocks every signal, so no handler runs in a vfork child.
class SpawnThread {
public:
    static SpawnThread& instance() {
        static SpawnThread* thread = new SpawnThread(); // never destroyed; ends with the process
        return *thread;
    }

    // {pid, 0} or {-1, errno}.
    std::pair<pid_t, int> start(const ChildStart& start) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return request_ == nullptr; });
        Request request{&start};
        request_ = &request;
        work_.notify_all();
        idle_.wait(lock, [&] { return request.done; });
        return {request.pid, request.error};
    }

private:
    struct Request {
        const ChildStart* start;
        pid_t pid = -1;
        int error = 0;
        bool done = false;
    };

    SpawnThread() {
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
        const pid_t self = ::getpid();
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return request_ != nullptr; });
            Request& request = *request_;
            volatile int childError = 0;
            const pid_t pid = ::vfork();
            if (pid == 0)
                execChild(*request.start, self, &childError);
            if (pid < 0) {
                request.error = errno;
            } else if (childError != 0) {
                // The child never reached the tool: collect it here, nobody else knows of it.
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                request.error = childError;
            } else {
                request.pid = pid;
            }
            request.done = true;
            request_ = nullptr;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    Request* request_ = nullptr;
};

} // namespace

ChildProcess ChildProcess::spawn(const std::filesystem::path& executable,
                                 const std::vector<std::string>& arguments,
                                 const ChildProcessOptions& options) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    auto closePipes = [&] {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
            closeFd(*fd);
    };
    if ((options.pipeStdin && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        closePipes();
        throw ProcessStartError(executable.string(), e);
    }

    const std::string path = executable.string();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ChildStart start;
    start.path = path.c_str();
    start.argv = argv.data();
    start.stdinFd = options.pipeStdin ? in[0] : -1;
    start.stdoutFd = out[1];
    start.stderrFd = err[1];
    start.directory = options.currentDirectory ? options.currentDirectory->c_str() : nullptr;

    LiveChildren::instance().beginStart();
    std::pair<pid_t, int> started{-1, 0};
    try {
        started = SpawnThread::instance().start(start);
    } catch (...) {
        LiveChildren::instance().abandonStart();
        closePipes();
        throw;
    }
    const auto [pid, rc] = started;
    if (rc != 0) {
        LiveChildren::instance().abandonStart();
        closePipes();
        throw ProcessStartError(path, rc);
    }

    LiveChildren::instance().add(pid);
    ChildProcess child;
    child.pid_ = pid;
    child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    child.stdin_ = in[1];
    child.stdout_ = out[0];
    child.stderr_ = err[0];
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
    *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0)
            abandon();
        closeAll();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        stdin_ = std::exchange(other.stdin_, -1);
        stdout_ = std::exchange(other.stdout_, -1);
        stderr_ = std::exchange(other.stderr_, -1);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
        collected_ = std::exchange(other.collected_, false);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0)
        abandon();
    closeAll();
}

void ChildProcess::closeAll() {
    closeFd(stdin_);
    closeFd(stdout_);
    closeFd(stderr_);
    closeFd(pidfd_);
}

void ChildProcess::closeStdin() {
    closeFd(stdin_);
}

std::optional<int64_t> ChildProcess::tryReap() {
    if (exitCode_ || pid_ <= 0)
        return exitCode_;
    // Only look: the child stays a zombie until collect(), which keeps its pid and group id ours.
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r == 0 && info.si_pid == pid_) {
        // The exit status, or the signal number for a child ended by a signal.
        exitCode_ = info.si_status;
    } else if (r < 0) {
        exitCode_ = -1; // someone else collected it; it is gone either way
        collected_ = true;
        LiveChildren::instance().remove(pid_);
    }
    return exitCode_;
}

void ChildProcess::collect() {
    if (pid_ > 0 && exitCode_ && !collected_) {
        // The tool has ended; what is left in its group are helpers it left behind, which nothing
        // could reach once the leader's id is free again.
        ::kill(-pid_, SIGKILL);
        collectPid(pid_);
        collected_ = true;
    }
}

void ChildProcess::signalGroup(int signal) const {
    if (pid_ > 0 && !collected_) {
        ::kill(-pid_, signal);
        ::kill(pid_, signal);
    }
}

void ChildProcess::abandon(std::function<void()> onGone, std::chrono::milliseconds grace) {
    closeAll();
    if (pid_ <= 0 || tryReap()) {
        collect();
        pid_ = -1;
        if (onGone)
            onGone();
        return;
    }
    signalGroup(SIGTERM);
    Reaper::instance().adopt(pid_, std::chrono::steady_clock::now() + grace, std::move(onGone));
    pid_ = -1;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (pid_ <= 0 || tryReap())
            return true;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int slice = static_cast<int>(std::min<long long>(left.count(), 20));
        if (pidfd_ >= 0) {
            pollfd fd{pidfd_, POLLIN, 0};
            ::poll(&fd, 1, slice);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
    }
}

void ChildProcess::stopAndCollect(std::chrono::milliseconds grace) {
    closeFd(stdin_);
    closeFd(stdout_);
    closeFd(stderr_);
    if (pid_ > 0 && !tryReap()) {
        signalGroup(SIGTERM);
        if (!waitForExit(grace)) {
            signalGroup(SIGKILL);
            if (!waitForExit(std::chrono::milliseconds(1000))) {
                abandon({}, std::chrono::milliseconds(0));
                return;
            }
        }
    }
    collect();
    pid_ = -1;
    closeAll();
}

void ChildProcess::shutdownAll() {
    LiveChildren::instance().killAll();
    Reaper::instance().shutdown(std::chrono::milliseconds(1000));
}

int writeAllToPipe(int fd, std::string_view data) {
    // Block SIGPIPE on this thread only, and swallow the one our write may raise.
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t oldSet;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    int result = 0;
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (result == EPIPE && !sigismember(&oldSet, SIGPIPE)) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return result;
}

} // namespace kb
