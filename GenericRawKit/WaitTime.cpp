// Per-thread wait records and the scheduler's run-queue delay from /proc.
#include "GenericRawKit/WaitTime.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kb::WaitTime {

namespace {

thread_local std::chrono::nanoseconds recorded{};

// The second field of a schedstat file: nanoseconds spent waiting on a run queue; nothing when the file
// cannot be read.
std::optional<std::chrono::nanoseconds> runDelay(const std::string& schedstat) {
    const int fd = ::open(schedstat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[128];
    ssize_t n;
    while ((n = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    const char* end = text + n;
    const char* field = std::find(static_cast<const char*>(text), end, ' ');
    long long delay = 0;
    if (field == end || std::from_chars(field + 1, end, delay).ec != std::errc() || delay < 0)
        return std::nullopt;
    return std::chrono::nanoseconds(delay);
}

} // namespace

std::chrono::nanoseconds onThisThread() {
    return recorded;
}

void add(std::chrono::nanoseconds waited) {
    if (waited > std::chrono::nanoseconds::zero())
        recorded += waited;
}

std::optional<std::chrono::nanoseconds> processorWait(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    return runDelay("/proc/" + std::to_string(pid) + "/schedstat");
}

std::optional<std::chrono::nanoseconds> processorWaitOfThisThread() {
    return runDelay("/proc/thread-self/schedstat");
}

} // namespace kb::WaitTime
