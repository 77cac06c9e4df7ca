// A child process started without a shell: close-on-exec pipes, /dev/null or a pipe as standard
// input, its own process group, a background reaper that ends and collects abandoned children, and
// a shutdown that leaves no child behind when the application quits.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kb {

struct ChildProcessOptions {
    // A pipe for standard input instead of /dev/null.
    bool pipeStdin = false;
    // Working folder of the child; absent: ours.
    std::optional<std::filesystem::path> currentDirectory;
};

class ChildProcess {
public:
    // How long a child asked to terminate gets before it is killed.
    static constexpr std::chrono::milliseconds kTerminationGrace{2000};

    ChildProcess() = default;
    // Starts `executable` with `arguments` (argv[0] is the executable path). Throws ProcessStartError.
    static ChildProcess spawn(const std::filesystem::path& executable,
                              const std::vector<std::string>& arguments,
                              const ChildProcessOptions& options = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is terminated and handed to the reaper.
    ~ChildProcess();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int stdinFd() const { return stdin_; }
    int stdoutFd() const { return stdout_; }
    int stderrFd() const { return stderr_; }
    // A descriptor that becomes readable when the child exits; -1 when the kernel offers none.
    int exitFd() const { return pidfd_; }

    // Hands over a read end; the caller closes it.
    int takeStdout() { return std::exchange(stdout_, -1); }
    int takeStderr() { return std::exchange(stderr_, -1); }

    void closeStdin();

    // The child's status once it has exited (the signal number when a signal ended it); nothing
    // while it runs. The child is not collected yet, so its process group cannot be reused.
    std::optional<int64_t> tryReap();
    // Collects an exited child (waits for it). Helpers still in its process group are killed first,
    // while the leader's zombie still keeps the group id ours.
    void collect();
    bool isRunning() { return !tryReap().has_value(); }
    std::optional<int64_t> exitCode() const { return exitCode_; }

    // Sends `signal` to the child's process group (so a tool's own helpers go too).
    void signalGroup(int signal) const;

    // Closes our pipe ends, asks the child to terminate and hands it to the background reaper, which
    // kills it after the grace period if needed, collects it and then calls `onGone`. With the child
    // already exited, it is collected and `onGone` runs at once.
    void abandon(std::function<void()> onGone = {}, std::chrono::milliseconds grace = kTerminationGrace);

    // Waits up to `limit` for the child to exit on its own; true once it has.
    bool waitForExit(std::chrono::milliseconds limit);

    // Ends the child and what is left of its process group before returning: terminate, kill after
    // `grace`, collect. Closes our pipe ends. A child that even SIGKILL does not end within a
    // moment (stuck in the kernel) goes to the background reaper instead.
    void stopAndCollect(std::chrono::milliseconds grace = kTerminationGrace);

    // Kills the process group of every child still alive, ours or handed to the reaper, and collects
    // those the reaper holds. Runs by itself when the process exits (the reaper's thread would die
    // with it and a tool that ignores SIGTERM would outlive the application); also callable directly.
    static void shutdownAll();

private:
    void closeAll();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::optional<int64_t> exitCode_;
    bool collected_ = false;
};

// Writes all of `data` to a pipe; a reader that has gone away gives EPIPE instead of SIGPIPE.
// Returns 0 or the errno of the failure.
int writeAllToPipe(int fd, std::string_view data);

} // namespace kb
