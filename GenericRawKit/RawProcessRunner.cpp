// The tool runner: permits, spawn, output draining, time-out and cancellation.
#include "GenericRawKit/RawProcessRunner.h"

#include "GenericRawKit/ChildProcess.h"
#include "GenericRawKit/KitText.h"
#include "GenericRawKit/TextDecoding.h"
#include "GenericRawKit/WaitTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kb {

RawProcessLimitProfile RawProcessLimitProfile::forProcessorCount(int p) {
    if (p <= 4)
        return {2, 2, 1, 1, 2};
    if (p <= 8)
        return {4, 3, 1, 2, 2};
    return {6, 4, 2, 3, 3};
}

namespace RawProcessRunner {
namespace {

using Clock = std::chrono::steady_clock;

// How long helpers left in a finished tool's process group may keep its pipes open, and how long
// we still read after killing them (a holder outside the group never closes them).
constexpr std::chrono::milliseconds kPipeLinger{300};

// The end of a failing tool's standard error, cut at a character boundary and marked as cut.
std::string errorTail(const std::string& err) {
    if (err.size() <= kMaxErrorTextBytes)
        return err;
    size_t from = err.size() - kMaxErrorTextBytes;
    while (from < err.size() && (static_cast<unsigned char>(err[from]) & 0xC0) == 0x80)
        ++from;
    return "\xE2\x80\xA6" + err.substr(from); // an ellipsis
}

int activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// Reads what is available from `fd` into `sink`; closes and forgets the descriptor at end of output.
void drain(int& fd, std::string& sink) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fd);
        fd = -1;
    }
}

// Wakes the poll loop when the caller's stop token fires.
class StopWakeup {
public:
    explicit StopWakeup(std::stop_token token)
        : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), callback_(std::move(token), [this] {
              if (fd_ >= 0) {
                  const uint64_t one = 1;
                  [[maybe_unused]] auto r = ::write(fd_, &one, sizeof one);
              }
          }) {}
    ~StopWakeup() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
    std::stop_callback<std::function<void()>> callback_;
};

int pollTimeoutMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 50));
}

// One wait for output: drains whichever pipe has data or has closed. `exitFd` and `wakeFd`
// (-1 when absent) only end the wait early.
void pollAndDrain(int& outFd, int& errFd, int exitFd, int wakeFd, Clock::time_point deadline,
                  std::string& out, std::string& err) {
    pollfd fds[4];
    nfds_t count = 0;
    const int outIndex = outFd >= 0 ? static_cast<int>(count) : -1;
    if (outFd >= 0)
        fds[count++] = {outFd, POLLIN, 0};
    const int errIndex = errFd >= 0 ? static_cast<int>(count) : -1;
    if (errFd >= 0)
        fds[count++] = {errFd, POLLIN, 0};
    if (exitFd >= 0)
        fds[count++] = {exitFd, POLLIN, 0};
    if (wakeFd >= 0)
        fds[count++] = {wakeFd, POLLIN, 0};
    if (::poll(fds, count, pollTimeoutMs(deadline)) <= 0)
        return;
    if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR)))
        drain(outFd, out);
    if (errIndex >= 0 && (fds[errIndex].revents & (POLLIN | POLLHUP | POLLERR)))
        drain(errFd, err);
}

Clock::time_point deadlineAfter(Clock::time_point start, double seconds) {
    if (!(seconds > 0)) // negative, zero and NaN: already due
        return start;
    const double capped = std::min(seconds, 10.0 * 365 * 24 * 3600);
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

// Gives back the class permit, then the global one, exactly once.
struct PermitPair {
    RawProcessConcurrencyLimiter* cls;
    RawProcessConcurrencyLimiter* global;
    void release() {
        if (cls)
            cls->release();
        if (global)
            global->release();
        cls = global = nullptr;
    }
};

} // namespace

const RawProcessLimitProfile& limitProfile() {
    static const RawProcessLimitProfile profile =
        RawProcessLimitProfile::forProcessorCount(activeProcessorCount());
    return profile;
}

RawProcessConcurrencyLimiter& globalLimiter() {
    static RawProcessConcurrencyLimiter l(limitProfile().global);
    return l;
}

RawProcessConcurrencyLimiter& limiter(RawProcessLimiterClass cls) {
    switch (cls) {
    case RawProcessLimiterClass::metadata: {
        static RawProcessConcurrencyLimiter l(limitProfile().metadata);
        return l;
    }
    case RawProcessLimiterClass::preview: {
        static RawProcessConcurrencyLimiter l(limitProfile().preview);
        return l;
    }
    case RawProcessLimiterClass::rawSDK: {
        static RawProcessConcurrencyLimiter l(limitProfile().rawSDK);
        return l;
    }
    case RawProcessLimiterClass::general:
        break;
    }
    static RawProcessConcurrencyLimiter l(limitProfile().general);
    return l;
}

RawProcessLimiterClass limiterClass(const std::filesystem::path& executable,
                                    const std::vector<std::string>& arguments) {
    const std::string name = kittext::asciiLower(executable.filename().string());
    if (kittext::containsAny(name, {"ffprobe", "mediainfo", "exiftool"}))
        return RawProcessLimiterClass::metadata;
    if (kittext::containsAny(name, {"ffmpeg", "qor-cmd"}))
        return RawProcessLimiterClass::preview;
    if (kittext::containsAny(name, {"braw", "r3d", "zorv", "canon", "nikon", "sony", "panasonic"}))
        return RawProcessLimiterClass::rawSDK;
    for (const auto& argument : arguments)
        if (kittext::asciiLower(argument).find("raw") != std::string::npos)
            return RawProcessLimiterClass::rawSDK;
    return RawProcessLimiterClass::general;
}

std::string timeoutMessage(double timeoutSeconds) {
    long long n = 0;
    if (std::isfinite(timeoutSeconds))
        n = static_cast<long long>(std::clamp(std::trunc(timeoutSeconds), -9.0e18, 9.0e18));
    return "Tool timed out after " + std::to_string(n) + " seconds";
}

std::string outputLimitMessage(bool standardError) {
    return "Tool output exceeded " + std::to_string(kMaxOutputBytes >> 20) + " MB on " +
           (standardError ? "standard error" : "standard output");
}

void requireFileOrFolder(const std::filesystem::path& file, const std::string& tool) {
    struct stat st {};
    // stat() does not open the file, so a FIFO cannot block us here.
    if (::stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return;
    throw RawProcessError(tool, std::nullopt, "Not a regular file or folder: " + file.string());
}

void shutdown() {
    ChildProcess::shutdownAll();
}

std::string absolutePathArgument(const std::filesystem::path& file) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    return ec ? file.string() : absolute.string();
}

RawProcessResult runResult(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const std::optional<std::filesystem::path>& currentDirectory,
                           double timeoutSeconds, std::stop_token stop) {
    const std::string tool = executable.filename().string();
    auto& classLimiter = limiter(limiterClass(executable, arguments));
    auto& global = globalLimiter();
    // Waiting for permits is not cancellable and does not count towards the time-out.
    global.acquire();
    classLimiter.acquire();
    PermitPair permits{&classLimiter, &global};

    ChildProcess child;
    try {
        ChildProcessOptions options;
        options.currentDirectory = currentDirectory;
        child = ChildProcess::spawn(executable, arguments, options);
    } catch (...) {
        permits.release();
        throw;
    }

    // From here on the permits go back only once the child is gone, so the limits hold for live
    // children and not just for waiting callers.
    auto giveUp = [&] {
        PermitPair held = std::exchange(permits, PermitPair{nullptr, nullptr});
        child.abandon([held]() mutable { held.release(); });
    };

    const auto start = Clock::now();
    const auto deadline = deadlineAfter(start, timeoutSeconds);
    StopWakeup wakeup(stop);
    std::string out;
    std::string err;
    // The runner owns the read ends from here; draining closes each at the end of its output.
    int outFd = child.takeStdout();
    int errFd = child.takeStderr();
    auto closeOurs = [&] {
        if (outFd >= 0)
            ::close(outFd);
        if (errFd >= 0)
            ::close(errFd);
        outFd = errFd = -1;
    };

    // Kept output is bounded: a tool flooding a pipe must not take the application's memory.
    auto checkLimits = [&] {
        if (out.size() <= kMaxOutputBytes && err.size() <= kMaxOutputBytes)
            return;
        const bool onStandardError = out.size() <= kMaxOutputBytes;
        closeOurs();
        giveUp();
        throw RawProcessError(tool, std::nullopt, outputLimitMessage(onStandardError));
    };

    int64_t exitCode = 0;
    try {
        for (;;) {
            if (auto code = child.tryReap()) {
                exitCode = *code;
                // Read while the exited child is not collected yet: the time it stood ready without
                // a processor is the machine's load, not the tool's work.
                if (const auto waited = WaitTime::processorWait(child.pid()))
                    WaitTime::add(*waited);
                break;
            }
            if (stop.stop_requested()) {
                closeOurs();
                giveUp();
                throw OperationCancelledError();
            }
            if (Clock::now() >= deadline) {
                closeOurs();
                giveUp();
                throw RawProcessError(tool, std::nullopt, timeoutMessage(timeoutSeconds));
            }
            pollAndDrain(outFd, errFd, child.exitFd(), wakeup.fd(), deadline, out, err);
            checkLimits();
        }

        // The child has exited; read what is left. Helpers it started may still hold the pipes
        // open: they get a short moment, then the group (still ours while the leader is an
        // uncollected zombie) is killed, and after one more moment we stop reading, since a holder
        // that left the group never closes them. The deadline and cancellation still bound this.
        auto lingerEnd = std::min(deadline, Clock::now() + kPipeLinger);
        bool helpersKilled = false;
        while (outFd >= 0 || errFd >= 0) {
            if (stop.stop_requested() || Clock::now() >= deadline) {
                ::kill(-child.pid(), SIGKILL);
                break;
            }
            if (Clock::now() >= lingerEnd) {
                if (helpersKilled)
                    break;
                ::kill(-child.pid(), SIGKILL);
                helpersKilled = true;
                lingerEnd = std::min(deadline, Clock::now() + kPipeLinger);
            }
            pollAndDrain(outFd, errFd, -1, wakeup.fd(), lingerEnd, out, err);
            checkLimits();
        }
    } catch (const RawProcessError&) {
        throw;
    } catch (const OperationCancelledError&) {
        throw;
    } catch (...) {
        closeOurs();
        giveUp();
        throw;
    }
    closeOurs();
    child.collect();
    permits.release();

    if (exitCode != 0)
        throw RawProcessError(tool, exitCode, decodeUtf8Replacing(errorTail(err)));
    return RawProcessResult{decodeUtf8Replacing(out), decodeUtf8Replacing(err), 0};
}

std::string run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                const std::optional<std::filesystem::path>& currentDirectory, double timeoutSeconds,
                std::stop_token stop) {
    return runResult(executable, arguments, currentDirectory, timeoutSeconds, std::move(stop)).stdoutText;
}

} // namespace RawProcessRunner
} // namespace kb
