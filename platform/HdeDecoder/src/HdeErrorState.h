// The calling thread's last error detail, shared by the CPU and the GPU entry points.
#pragma once

#include "CodexHde/HdeDecoder.h"

#include <cstdint>

namespace CodexHde::ErrorState {

inline thread_local std::uint64_t lastDetail = 0;

inline int fail(int error, std::uint64_t detail = 0) {
    lastDetail = detail;
    return error;
}

inline int ok() {
    lastDetail = 0;
    return CODEX_HDE_OK;
}

} // namespace CodexHde::ErrorState
