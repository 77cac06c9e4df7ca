// The boundary between the image SDK's errors and the library's: SDK results become ErrorValue.
#pragma once

#include "Result.h"

#include <ZorvImageSdk/Result.h>

#include <type_traits>
#include <utility>

namespace QorLib::Sdk {

// The SDK throws ZorvImageSdk::Result, which is no std::exception: any handler written for the
// library's errors would miss it and the program would end in std::terminate. Every call into
// the SDK that may throw goes through callSdk (or catches Result itself) so only ErrorValue leaves.
[[noreturn]] void throwSdkError(const ZorvImageSdk::Result& result, ErrorCode code, const char* file,
                                int line);

// Runs f; an SDK Result thrown by it leaves as ErrorValue with the given code and the SDK's message.
template <typename F>
decltype(auto) callSdk(F&& f, ErrorCode code = ErrorCode::INVALID_VALUE, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) {
    try {
        return std::forward<F>(f)();
    } catch (const ZorvImageSdk::Result& result) {
        throwSdkError(result, code, file, line);
    }
}

// A failed SDK result returned (not thrown) becomes ErrorValue with the given code; success passes.
void checkSdkResult(const ZorvImageSdk::Result& result, ErrorCode code, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE());

} // namespace QorLib::Sdk
