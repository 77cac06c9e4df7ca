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

// Runs `executable` with `arguments` (no shell) and returns both output texts. Failures:
// ProcessStartError when it cannot start, OperationCancelledError when `stop` is requested while
// it runs, RawProcessError on time-out or a status other than 0. A child that outlives its run is
// terminated, killed after a short grace period and collected; its permits return only then.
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

// A file path as a tool argument: absolute (as a file URL would hold it), so that a relative
// name starting with "-" cannot be read as an option; the path as given when that fails.
std::string absolutePathArgument(const std::filesystem::path& file);

} // namespace RawProcessRunner
} // namespace kb
