// Error records of failed zorvmxf calls.
#include "Mxf/MxfError.h"

#include "zorvmxf/zorvmxf.h"

#include <string>

namespace QorLib {

// Builds the error record for a failed library call and, for negative codes, throws it; the call
// site passes through both functions, so the record names the caller's line.
Result mxfError(std::int32_t code, std::string_view call, CallSite where) {
    std::string message(call);
    message += " failed: ";
    message += zorvmxf_strerror(code);
    message += " (" + std::to_string(code) + ")";
    return Result(ErrorCode::MXF_ERROR, message, where.file, where.line);
}

std::int32_t checkMxf(std::int32_t code, std::string_view call, CallSite where) {
    if (code < 0)
        throw ErrorValue(mxfError(code, call, where));
    return code;
}

} // namespace QorLib
