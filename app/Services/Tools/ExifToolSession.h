// One long-lived ExifTool process in stay-open mode, serving numbered requests one at a time and
// restarting itself when the process dies, times out or another executable is asked for.
#pragma once

#include "GenericRawKit/ChildProcess.h"
#include "GenericRawKit/RawProcessConcurrencyLimiter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kb {

class ExifToolSession {
public:
    // The process-wide session.
    static ExifToolSession& shared();

    ExifToolSession();
    // Stops the process and waits for it: ExifTool, and helpers left in its process group, are ended
    // and collected before this returns, so none outlives the application.
    ~ExifToolSession();
    ExifToolSession(const ExifToolSession&) = delete;
    ExifToolSession& operator=(const ExifToolSession&) = delete;

    // Sends one request (options and file paths, one argument each) and returns the reply, trimmed.
    // Failures: ProcessStartError, std::system_error for a failed write, RawProcessError (tool
    // "exiftool") for a reply time-out, for output that ended before the reply's marker, or for a
    // reply longer than RawProcessRunner::kMaxOutputBytes.
    // Arguments that the line-based request framing cannot carry unchanged (line breaks, empty
    // text, leading blanks or "#", "-TAG = value" spacing) are never written to the session: such a
    // request runs as a one-shot ExifTool through the process runner instead.
    std::string run(const std::string& executablePath, const std::vector<std::string>& arguments,
                    double timeoutSeconds);
    std::string metadataJSON(const std::string& executablePath, const std::vector<std::string>& arguments,
                             double timeoutSeconds) {
        return run(executablePath, arguments, timeoutSeconds);
    }

    // Sends the stop command, closes the input and asks the process to terminate.
    void stop();

    // True when `argument` can be sent as one line of a request.
    static bool canFrame(const std::string& argument);
    // The request text for `arguments` with number `requestID`.
    static std::string requestText(const std::vector<std::string>& arguments, int64_t requestID);

    // Inspection, mainly for tests.
    int64_t nextRequestID() const;
    std::optional<pid_t> processID() const;

private:
    struct RunningProcess {
        std::string executablePath;
        ChildProcess process;
    };

    RunningProcess& ensureProcess(const std::string& executablePath);
    std::string readResponse(RunningProcess& running, const std::string& sentinel, double timeoutSeconds);
    void stopRunningProcess();

    // One request at a time, in the order callers arrive.
    RawProcessConcurrencyLimiter turn_{1};
    mutable std::mutex stateMutex_;
    std::optional<RunningProcess> running_;
    int64_t nextRequestID_ = 1;
};

} // namespace kb
