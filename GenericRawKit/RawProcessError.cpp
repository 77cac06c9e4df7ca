// Error texts of tool runs.
#include "GenericRawKit/RawProcessError.h"

#include "GenericRawKit/TextDecoding.h"

namespace kb {

RawProcessError::RawProcessError(std::string tool_, std::optional<int64_t> exitCode_, std::string stderrText_)
    : tool(std::move(tool_)), exitCode(exitCode_), stderrText(std::move(stderrText_)) {
    description_ = errorDescription();
}

std::string RawProcessError::errorDescription() const {
    std::string text = tool;
    if (exitCode)
        text += " exited with code " + std::to_string(*exitCode);
    const std::string detail = trimWhitespace(stderrText);
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

bool RawProcessError::timedOut() const {
    return !exitCode && stderrText.find(" timed out after ") != std::string::npos;
}

const char* RawProcessError::what() const noexcept {
    return description_.c_str();
}

ProcessStartError::ProcessStartError(std::string executable, int errorNumber)
    : std::system_error(errorNumber, std::generic_category(), "Could not start " + executable),
      executable_(std::move(executable)) {}

} // namespace kb
