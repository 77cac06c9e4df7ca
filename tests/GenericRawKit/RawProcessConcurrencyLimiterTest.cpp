// The FIFO permit semaphore behind the tool runner.
#include "GenericRawKit/RawProcessConcurrencyLimiter.h"

#include "GenericRawKit/WaitTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace kb;
using namespace std::chrono_literals;

namespace {
void waitForWaiters(const RawProcessConcurrencyLimiter& limiter, int count) {
    for (int i = 0; i < 5000 && limiter.waitingCount() < count; ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(limiter.waitingCount(), count);
}
} // namespace

TEST(RawProcessConcurrencyLimiter, CountsBelowOneGiveOnePermitAndReleaseNeverExceedsTheMaximum) {
    for (int count : {0, -3}) {
        RawProcessConcurrencyLimiter limiter(count);
        EXPECT_EQ(limiter.maxConcurrentProcesses(), 1);
        EXPECT_EQ(limiter.availablePermits(), 1);
    }
    RawProcessConcurrencyLimiter limiter(3);
    limiter.release();
    EXPECT_EQ(limiter.availablePermits(), 3);
    limiter.acquire();
    limiter.acquire();
    EXPECT_EQ(limiter.availablePermits(), 1);
    limiter.release();
    limiter.release();
    limiter.release();
    EXPECT_EQ(limiter.availablePermits(), 3);
}

TEST(RawProcessConcurrencyLimiter, WaitersGetThePermitInTheOrderTheyAsked) {
    RawProcessConcurrencyLimiter limiter(1);
    limiter.acquire();
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int caller = 2; caller <= 3; ++caller) {
        threads.emplace_back([&, caller] {
            limiter.acquire();
            {
                std::lock_guard lock(orderMutex);
                order.push_back(caller);
            }
            limiter.release();
        });
        // Make sure caller 2 queues before caller 3.
        waitForWaiters(limiter, caller - 1);
    }
    // The permit passes straight to the waiter: the count stays at zero meanwhile.
    EXPECT_EQ(limiter.availablePermits(), 0);
    limiter.release();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{2, 3}));
    EXPECT_EQ(limiter.availablePermits(), 1);
}

// Time spent blocked for a permit is the other holders' work: it is recorded on the waiting thread,
// and only there, so that a step timing itself can leave it out.
TEST(RawProcessConcurrencyLimiter, TheTimeACallerWaitsIsRecordedOnItsOwnThread) {
    RawProcessConcurrencyLimiter limiter(1);
    const auto mine = WaitTime::onThisThread();
    limiter.acquire(); // free: nothing waited
    EXPECT_EQ(WaitTime::onThisThread(), mine);
    std::chrono::nanoseconds waited{};
    std::thread caller([&] {
        const auto before = WaitTime::onThisThread();
        limiter.acquire();
        waited = WaitTime::onThisThread() - before;
        limiter.release();
    });
    waitForWaiters(limiter, 1);
    std::this_thread::sleep_for(100ms);
    limiter.release();
    caller.join();
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 10s);
    EXPECT_EQ(WaitTime::onThisThread(), mine);
}
