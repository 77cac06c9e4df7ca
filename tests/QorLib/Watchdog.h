// Test helper: waits for work on other threads, ending the test program if it never finishes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace QorLib::Testing {

// A thread that stays blocked (a missed wake-up) would hang the test run; the deadline only turns
// that into a failure and never orders the threads of the test.
template <typename T>
T resultWithin(std::future<T>& future, std::chrono::seconds deadline = std::chrono::seconds(20)) {
    if (future.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "a blocked thread was never released";
        std::_Exit(1);
    }
    return future.get();
}

} // namespace QorLib::Testing
