// Closable semaphore: the bound it keeps across threads, close releasing every waiter, release above the
// start.
#include "Utils/Semaphore.h"
#include "ErrorCapture.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <vector>

using namespace QorLib;
using QorLib::Testing::catchError;
using QorLib::Testing::resultWithin;

namespace {

// Runs a closable semaphore under several threads and checks its bound, its wake-ups and its
// closing. Workers start through std::async and their futures go to resultWithin. acquireError
// turns the ErrorValue that acquire throws after a close into its code, so a worker can return the
// outcome as a plain value.
ErrorCode acquireError(Semaphore& semaphore) {
    try {
        semaphore.acquire();
    } catch (const ErrorValue& e) {
        return e.errorCode();
    }
    return ErrorCode::SUCCESS;
}

} // namespace

TEST(SemaphoreTest, NeverLetsMoreThanItsCountThrough) {
    Semaphore semaphore(3);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::future<void>> workers;
    for (int w = 0; w < 8; ++w) {
        workers.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < 2000; ++i) {
                semaphore.acquire();
                const int now = ++inside;
                int seen = most.load();
                // Raises most to now. A failed exchange reloads seen, so the loop ends once
                // another thread has stored an equal or higher value.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Has to come before release: otherwise a woken thread could count itself in while
                // this one is still counted, and most could reach 4 with 3 slots.
                --inside;
                semaphore.release();
            }
        }));
    }
    for (auto& w : workers) {
        resultWithin(w);
    }
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 1);
}

TEST(SemaphoreTest, ReleaseWakesWaitersAndMayRaiseTheCountAboveItsStart) {
    Semaphore semaphore(0);
    std::vector<std::future<ErrorCode>> waiting;
    for (int w = 0; w < 4; ++w) {
        waiting.push_back(std::async(std::launch::async, [&] { return acquireError(semaphore); }));
    }
    // Releases may run before the workers reach acquire; such a slot stays available, so the
    // result doesn't depend on timing.
    for (int r = 0; r < 6; ++r) {
        semaphore.release();
    }
    for (auto& w : waiting) {
        EXPECT_EQ(resultWithin(w), ErrorCode::SUCCESS);
    }
    // Two slots are left over from the six releases.
    auto twoMore = std::async(std::launch::async, [&] {
        semaphore.acquire();
        semaphore.acquire();
    });
    resultWithin(twoMore);
}

TEST(SemaphoreTest, CloseReleasesEveryWaiterAndRefusesFreeSlots) {
    // Repeated because close can land before or after a worker enters acquire, and both must end
    // in END_OF_LIFE.
    for (int round = 0; round < 20; ++round) {
        Semaphore semaphore(0);
        std::vector<std::future<ErrorCode>> waiting;
        for (int w = 0; w < 6; ++w) {
            waiting.push_back(std::async(std::launch::async, [&] { return acquireError(semaphore); }));
        }
        semaphore.close();
        for (auto& w : waiting) {
            EXPECT_EQ(resultWithin(w), ErrorCode::END_OF_LIFE);
        }
    }

    // Closing outranks free slots: two are available, yet acquire throws.
    Semaphore withSlots(2);
    withSlots.close();
    const auto error = catchError([&] { withSlots.acquire(); });
    EXPECT_EQ(error.errorCode(), ErrorCode::END_OF_LIFE);
    EXPECT_STREQ(error.msg(), "semaphore: closed");
}
