// zorvmxf result codes turned into the library's error records (MXF_ERROR with the library's own text).
#pragma once

#include "Result.h"

#include <cstdint>
#include <string_view>

namespace QorLib {

// Where a call was made, filled in at the caller as std::source_location would be. The builtins behind it
// are there in every compiler the project is built with; std::source_location needs clang 15 or later
// with libstdc++, and the fuzz build uses Debian 12's clang 14.
struct CallSite {
    const char* file;
    int line;
    static constexpr CallSite current(const char* file = __builtin_FILE(),
                                      int line = __builtin_LINE()) noexcept {
        return {file, line};
    }
};

// The error record of a failed zorvmxf call: MXF_ERROR, "<call> failed: <zorvmxf_strerror text> (<code>)",
// with the caller's file and line.
Result mxfError(std::int32_t code, std::string_view call, CallSite where = CallSite::current());

// Passes 0 and the positive codes (ZORVMXF_RECOVERY_NEEDED) back to the caller; throws the ErrorValue of
// mxfError for a negative code.
std::int32_t checkMxf(std::int32_t code, std::string_view call, CallSite where = CallSite::current());

} // namespace QorLib
