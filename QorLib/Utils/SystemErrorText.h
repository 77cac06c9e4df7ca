// The operating system's text for an error number, thread-safe.
#pragma once

#include <cstring>
#include <string>

namespace QorLib {

inline std::string systemErrorText(int error) {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace QorLib
