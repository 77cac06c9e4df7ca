// Whether the running test has its process to itself. What a program loads on first use can only be
// seen in a process no other test ran in: ctest gives each case one of its own, but run as one process
// (by hand, under a debugger, shuffled) a later test finds what earlier ones loaded. Such a test checks
// freshProcess() and skips itself, saying why, when it finds the state taken by another.
#pragma once

#include <gtest/gtest.h>

namespace kbtest {

namespace detail {

// Counts the tests the process has started, over every --gtest_repeat round.
class StartedTests : public testing::EmptyTestEventListener {
public:
    static int& count() {
        static int started = 0;
        return started;
    }
    void OnTestStart(const testing::TestInfo&) override { ++count(); }
};

// GoogleTest owns the listener from here; it is in place before main runs the tests.
inline const bool kStartedTestsCounted = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new StartedTests);
    return true;
}();

} // namespace detail

// True while the running test is the first the process started: nothing another test did is in it.
inline bool freshProcess() {
    return detail::StartedTests::count() == 1;
}

} // namespace kbtest
