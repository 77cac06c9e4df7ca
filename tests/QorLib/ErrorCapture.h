// Test helpers for library errors and message texts.
#pragma once

#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace QorLib::Testing {

// The library error the call raises; a call that raises none is a test failure.
inline ErrorValue catchError(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& e) {
        return e;
    }
    ADD_FAILURE() << "no ErrorValue thrown";
    return ErrorValue(ErrorCode::SUCCESS, "", "", 0);
}

inline bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace QorLib::Testing
