// The stay-open ExifTool session: framing, reply marker search, time-out and restart.
#include "Services/Tools/ExifToolSession.h"

#include "GenericRawKit/RawProcessError.h"
#include "GenericRawKit/RawProcessRunner.h"
#include "GenericRawKit/TextDecoding.h"
#include "GenericRawKit/WaitTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace kb {
namespace {

using RawProcessRunner::kMaxOutputBytes;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kStartArguments = {"-stay_open", "True", "-@", "-"};
constexpr std::string_view kStopCommand = "-stay_open\nFalse\n";
// How long a closing session waits for ExifTool to quit on the stop command, and then on SIGTERM.
constexpr std::chrono::milliseconds kStopWait{1000};

std::string truncatedSeconds(double seconds) {
    long long n = 0;
    if (std::isfinite(seconds))
        n = static_cast<long long>(std::clamp(std::trunc(seconds), -9.0e18, 9.0e18));
    return std::to_string(n);
}

RawProcessError sessionError(std::string message) {
    return RawProcessError("exiftool", std::nullopt, std::move(message));
}

} // namespace

ExifToolSession& ExifToolSession::shared() {
    static ExifToolSession session;
    return session;
}

ExifToolSession::ExifToolSession() = default;

ExifToolSession::~ExifToolSession() {
    std::lock_guard lock(stateMutex_);
    if (!running_)
        return;
    // The background reaper does not outlive the application, so a process that ignores the stop
    // command and SIGTERM (or helpers it started) must be ended and collected here.
    ChildProcess& process = running_->process;
    if (process.stdinFd() >= 0) {
        writeAllToPipe(process.stdinFd(), kStopCommand);
        process.closeStdin();
    }
    process.waitForExit(kStopWait);
    process.stopAndCollect(kStopWait);
    running_.reset();
}

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// ExifTool tidies an argument-file line that looks like a tag assignment ("-TAG = value"): blanks
// before the operator and one blank after it are dropped. True when that would change `argument`.
bool argfileRewritesAssignment(const std::string& argument) {
    if (argument.size() < 2 || argument.front() != '-')
        return false;
    size_t i = 1;
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':';
    };
    while (i < argument.size() && isNameChar(argument[i]))
        ++i;
    if (i == 1)
        return false;
    if (i < argument.size() && argument[i] == '#')
        ++i;
    const size_t blanksFrom = i;
    while (i < argument.size() && isAsciiSpace(argument[i]))
        ++i;
    const bool blanksBefore = i != blanksFrom;
    if (i < argument.size() && (argument[i] == '-' || argument[i] == '+' || argument[i] == '<'))
        ++i;
    if (i >= argument.size() || argument[i] != '=')
        return false;
    return blanksBefore || (i + 1 < argument.size() && argument[i + 1] == ' ');
}

} // namespace

bool ExifToolSession::canFrame(const std::string& argument) {
    // ExifTool reads one argument per line, skips blank lines and "#" comments, drops leading white
    // space and tidies tag assignments; a line break inside a file name would even smuggle in extra
    // options.
    if (argument.empty() || argument.find_first_of("\n\r") != std::string::npos)
        return false;
    if (argument.front() == '#' || isAsciiSpace(argument.front()))
        return false;
    return !argfileRewritesAssignment(argument);
}

std::string ExifToolSession::requestText(const std::vector<std::string>& arguments, int64_t requestID) {
    std::string text;
    for (const auto& argument : arguments) {
        text += argument;
        text += '\n';
    }
    text += "-execute" + std::to_string(requestID) + "\n";
    return text;
}

int64_t ExifToolSession::nextRequestID() const {
    std::lock_guard lock(stateMutex_);
    return nextRequestID_;
}

std::optional<pid_t> ExifToolSession::processID() const {
    std::lock_guard lock(stateMutex_);
    if (!running_)
        return std::nullopt;
    return running_->process.pid();
}

std::string ExifToolSession::run(const std::string& executablePath, const std::vector<std::string>& arguments,
                                 double timeoutSeconds) {
    if (!std::all_of(arguments.begin(), arguments.end(), canFrame)) {
        const auto result =
            RawProcessRunner::runResult(executablePath, arguments, std::nullopt, timeoutSeconds);
        return trimWhitespace(result.stdoutText);
    }

    RawProcessPermit myTurn(turn_);
    std::unique_lock lock(stateMutex_);
    RunningProcess& running = ensureProcess(executablePath);
    const int64_t requestID = nextRequestID_++;
    const std::string request = requestText(arguments, requestID);
    // The time ExifTool stands ready without a processor during this request is the machine's load.
    const auto processorWaitBefore = WaitTime::processorWait(running.process.pid());
    if (const int error = writeAllToPipe(running.process.stdinFd(), request); error != 0) {
        // The process stays recorded; the next request replaces it if it has gone.
        throw std::system_error(error, std::generic_category(), "Could not write the ExifTool request");
    }
    try {
        std::string reply = readResponse(running, "{ready" + std::to_string(requestID) + "}", timeoutSeconds);
        if (processorWaitBefore)
            if (const auto after = WaitTime::processorWait(running.process.pid()))
                WaitTime::add(*after - *processorWaitBefore);
        return reply;
    } catch (...) {
        stopRunningProcess();
        throw;
    }
}

void ExifToolSession::stop() {
    RawProcessPermit myTurn(turn_);
    std::lock_guard lock(stateMutex_);
    stopRunningProcess();
}

ExifToolSession::RunningProcess& ExifToolSession::ensureProcess(const std::string& executablePath) {
    if (running_ && running_->executablePath == executablePath && running_->process.isRunning())
        return *running_;
    stopRunningProcess();
    ChildProcessOptions options;
    options.pipeStdin = true;
    ChildProcess child = ChildProcess::spawn(executablePath, kStartArguments, options);
    running_.emplace(RunningProcess{executablePath, std::move(child)});
    return *running_;
}

std::string ExifToolSession::readResponse(RunningProcess& running, const std::string& sentinel,
                                          double timeoutSeconds) {
    const std::string marker = sentinel + "\n";
    const auto start = Clock::now();
    auto deadline = start;
    if (timeoutSeconds > 0)
        deadline += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::min(timeoutSeconds, 10.0 * 365 * 24 * 3600)));

    std::string buffer;
    size_t searchFrom = 0;
    char chunk[65536];
    const int out = running.process.stdoutFd();
    const int err = running.process.stderrFd();
    bool errOpen = err >= 0;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            throw sessionError("Persistent ExifTool timed out after " + truncatedSeconds(timeoutSeconds) +
                               " seconds");
        const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[2] = {{out, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(leftMs, 1000)));
        if (ready < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "Could not wait for ExifTool");
        if (ready <= 0)
            continue;
        // Standard error is read and thrown away so that warnings never fill its pipe.
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(err, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                errOpen = false;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                throw sessionError("Persistent ExifTool process closed stdout");
            buffer.append(chunk, static_cast<size_t>(n));
            if (buffer.size() > kMaxOutputBytes)
                throw sessionError("Persistent ExifTool reply exceeded " +
                                   std::to_string(kMaxOutputBytes >> 20) + " MB");
            // Only the new bytes and the tail that could hold the start of the marker are searched,
            // so large embedded-metadata replies stay linear.
            const size_t at = buffer.find(marker, searchFrom);
            if (at != std::string::npos)
                return trimWhitespace(decodeUtf8Replacing(std::string_view(buffer).substr(0, at)));
            searchFrom = buffer.size() >= marker.size() ? buffer.size() - marker.size() + 1 : 0;
        }
    }
}

void ExifToolSession::stopRunningProcess() {
    if (!running_)
        return;
    ChildProcess& process = running_->process;
    if (process.stdinFd() >= 0) {
        // A process that has already gone must not take us down with SIGPIPE.
        writeAllToPipe(process.stdinFd(), kStopCommand);
        process.closeStdin();
    }
    process.abandon();
    running_.reset();
}

} // namespace kb
