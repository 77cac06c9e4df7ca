// Runs one command-line tool to completion under a time-out, cancellation and the process-wide
// concurrency limits (one global limiter and one per class of tool).
#pragma once

#include "GenericRawKit/RawProcessConcurrencyLimiter.h"
#include "GenericRawKit/RawProcessError.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kb {

// Permit counts of the five limiters, chosen once from the processor count.
struct RawProcessLimitProfile {
    int global = 2;
    int metadata = 2;
    int preview = 1;
    int rawSDK = 1;
    int general = 2;

    static RawProcessLimitProfile forProcessorCount(int processorCount);
    bool operator==(const RawProcessLimitProfile&) const = default;
};

enum class RawProcessLimiterClass { metadata, preview, rawSDK, general };

namespace RawProcessRunner {

// The most output a run keeps of each stream; a tool that writes more fails the run.
inline constexpr size_t kMaxOutputBytes = size_t{64} << 20;
// The most standard error a failure's message keeps (its end, where tools put the reason).
inline constexpr size_t kMaxErrorTextBytes = size_t{64} << 10;

// Runs `executable` with `arguments` (no shell) and returns both output texts. Failures:
// ProcessStartError when it cannot start, OperationCancelledError when `stop` is requested while
// it runs, RawProcessError on time-out, on more than kMaxOutputBytes on either stream (no exit code,
// outputLimitMessage()) or on a status other than 0 (standard error cut to its last
// kMaxErrorTextBytes). A child that outlives its run is terminated, killed after a short grace
// period and collected; its permits return only then. Once the child has exited, helpers it left
// in its process group get a short moment to finish their output and are then killed, so a helper
// holding the pipes cannot keep a finished run waiting.
RawProcessResult runResult(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const std::optional<std::filesystem::path>& currentDirectory,
                           double timeoutSeconds, std::stop_token stop = {});

// The same run; only the standard output text.
std::string run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                const std::optional<std::filesystem::path>& currentDirectory, double timeoutSeconds,
                std::stop_token stop = {});

// Which class limiter a run of `executable` with `arguments` takes.
RawProcessLimiterClass limiterClass(const std::filesystem::path& executable,
                                    const std::vector<std::string>& arguments);

// The profile in force (from the active processor count, computed on first use).
const RawProcessLimitProfile& limitProfile();

RawProcessConcurrencyLimiter& globalLimiter();
RawProcessConcurrencyLimiter& limiter(RawProcessLimiterClass cls);

// "Tool timed out after N seconds", N truncated toward zero.
std::string timeoutMessage(double timeoutSeconds);

// "Tool output exceeded 64 MB on standard output" (or "standard error").
std::string outputLimitMessage(bool standardError);

// Fails with RawProcessError (`tool`, no exit code) when `file` exists but is neither a regular file
// nor a folder (after links): a FIFO, socket or device would keep a tool reading until its time-out.
// A missing file passes, so the tool reports it as it always has.
void requireFileOrFolder(const std::filesystem::path& file, const std::string& tool);

// Ends every child still running, with its helpers, and collects those no caller waits for any
// more. Also runs by itself when the process exits.
void shutdown();

// A file path as a tool argument: absolute (as a file URL would hold it), so that a relative
// name starting with "-" cannot be read as an option; the path as given when that fails.
std::string absolutePathArgument(const std::filesystem::path& file);

} // namespace RawProcessRunner
} // namespace kb
