// zorvmxf result codes turned into the library's error records (MXF_ERROR with the library's own text).
#pragma once

#include "Result.h"

#include <cstdint>
#include <source_location>
#include <string_view>

namespace QorLib {

// The error record of a failed zorvmxf call: MXF_ERROR, "<call> failed: <zorvmxf_strerror text> (<code>)",
// with the caller's file and line.
Result mxfError(std::int32_t code, std::string_view call,
                std::source_location where = std::source_location::current());

// Passes 0 and the positive codes (ZORVMXF_RECOVERY_NEEDED) back to the caller; throws the ErrorValue of
// mxfError for a negative code.
std::int32_t checkMxf(std::int32_t code, std::string_view call,
                      std::source_location where = std::source_location::current());

} // namespace QorLib
