// Path-based entry to the kit layer's tool runner, for application code that holds path texts.
#pragma once

#include "GenericRawKit/RawProcessRunner.h"

#include <string>
#include <vector>

namespace kb::ProcessRunner {

// RawProcessRunner::runResult with no working folder; same results and failures.
RawProcessResult runResult(const std::string& executablePath, const std::vector<std::string>& arguments,
                           double timeoutSeconds, std::stop_token stop = {});
std::string run(const std::string& executablePath, const std::vector<std::string>& arguments,
                double timeoutSeconds, std::stop_token stop = {});

} // namespace kb::ProcessRunner
