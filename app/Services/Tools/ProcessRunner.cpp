// Path-based wrapper over the tool runner.
#include "Services/Tools/ProcessRunner.h"

namespace kb::ProcessRunner {

// Forwards path-based calls to RawProcessRunner without a working folder; run goes through
// runResult, so both share one route.
RawProcessResult runResult(const std::string& executablePath, const std::vector<std::string>& arguments,
                           double timeoutSeconds, std::stop_token stop) {
    return RawProcessRunner::runResult(executablePath, arguments, std::nullopt, timeoutSeconds,
                                       std::move(stop));
}

std::string run(const std::string& executablePath, const std::vector<std::string>& arguments,
                double timeoutSeconds, std::stop_token stop) {
    // Whatever else the result holds is dropped here, so callers that need more than the text use
    // runResult.
    return runResult(executablePath, arguments, timeoutSeconds, std::move(stop)).stdoutText;
}

} // namespace kb::ProcessRunner
