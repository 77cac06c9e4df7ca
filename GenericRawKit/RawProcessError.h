// Results and failures of one tool run: the captured output, the tool's own failure, and the
// platform-level failures (could not start, cancelled) that callers tell apart from it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kb {

// Output of a run that ended with status 0. (`stdout`/`stderr` are C macros, hence the suffixes.)
struct RawProcessResult {
    std::string stdoutText;
    std::string stderrText;
    int64_t exitCode = 0;

    bool operator==(const RawProcessResult&) const = default;
};

// A tool run that failed: non-zero status, time-out, or a broken ExifTool session.
class RawProcessError : public std::exception {
public:
    RawProcessError(std::string tool, std::optional<int64_t> exitCode, std::string stderrText);

    std::string tool;                // file name of the executable, e.g. "ffprobe"
    std::optional<int64_t> exitCode; // absent for time-outs and session failures
    std::string stderrText;          // the tool's standard error or our failure message

    // "<tool>[ exited with code <n>][: <trimmed stderr>]"
    std::string errorDescription() const;
    // True for a run that outlived its time-out (the runner's or the ExifTool session's).
    bool timedOut() const;
    const char* what() const noexcept override;

    bool operator==(const RawProcessError& other) const {
        return tool == other.tool && exitCode == other.exitCode && stderrText == other.stderrText;
    }

private:
    std::string description_;
};

// The executable could not be started (missing, not executable, ...). Carries the errno.
class ProcessStartError : public std::system_error {
public:
    ProcessStartError(std::string executable, int errorNumber);
    const std::string& executable() const { return executable_; }

private:
    std::string executable_;
};

// The calling operation was cancelled while its child ran.
class OperationCancelledError : public std::runtime_error {
public:
    OperationCancelledError() : std::runtime_error("The operation was cancelled") {}
};

} // namespace kb
