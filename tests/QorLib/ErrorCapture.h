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

// The message of the library error the call raises, which must carry `expectedCode`.
inline std::string errorMessage(const std::function<void()>& call, ErrorCode expectedCode = ErrorCode::INVALID_VALUE) {
    const ErrorValue e = catchError(call);
    if (e.errorCode() != ErrorCode::SUCCESS) {
        EXPECT_EQ(e.errorCode(), expectedCode) << e.msg();
    }
    return e.msg();
}

inline bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace QorLib::Testing
