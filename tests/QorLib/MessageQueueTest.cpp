// Closable message queue: order across threads, close releasing every consumer, clear and failed pushes.
#include "Utils/MessageQueue.h"
#include "ErrorCapture.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace QorLib;
using QorLib::Testing::catchError;
using QorLib::Testing::resultWithin;

namespace {

// Counts live instances, so a test sees which elements were destroyed and when.
struct Tracked {
    // The parameter hides the member of the same name and is empty once moved from, so the count
    // has to go through this->live.
    explicit Tracked(std::shared_ptr<int> live, int value) : live(std::move(live)), value(value) {
        ++*this->live;
    }
    // Takes over the counter and leaves the source without one, so an element counts once however
    // often the queue moves it.
    Tracked(Tracked&& other) noexcept : live(std::move(other.live)), value(other.value) {}
    ~Tracked() {
        // A moved-from object holds no counter and must not lower the count.
        if (live) {
            --*live;
        }
    }
    std::shared_ptr<int> live;
    int value;
};

// Turns the outcome of one pop into a code; SUCCESS means an element came out and was dropped.
ErrorCode popError(MessageQueue<int>& queue) {
    try {
        queue.pop();
    } catch (const ErrorValue& e) {
        return e.errorCode();
    }
    return ErrorCode::SUCCESS;
}

} // namespace

TEST(MessageQueueTest, ManyProducersAndConsumersKeepEveryElementInProducerOrder) {
    constexpr int producers = 4;
    constexpr int consumers = 4;
    constexpr int perProducer = 5000;
    MessageQueue<int> queue;

    std::vector<std::future<std::vector<int>>> popped;
    for (int c = 0; c < consumers; ++c) {
        popped.push_back(std::async(std::launch::async, [&queue] {
            std::vector<int> got;
            // Each consumer takes exactly 4 * 5000 / 4 = 5000 elements, so pops match pushes and
            // the loops end without a close.
            for (int i = 0; i < producers * perProducer / consumers; ++i) {
                got.push_back(queue.pop());
            }
            return got;
        }));
    }
    std::vector<std::thread> pushing;
    for (int p = 0; p < producers; ++p) {
        pushing.emplace_back([&queue, p] {
            for (int i = 0; i < perProducer; ++i) {
                // Values are unique and name their producer: 12345 / 5000 = 2, so it is element
                // 2345 of producer 2.
                queue.push(p * perProducer + i);
            }
        });
    }
    for (auto& t : pushing) {
        t.join();
    }

    std::vector<int> all;
    for (auto& f : popped) {
        const auto got = resultWithin(f);
        // Each consumer sees every producer's elements in the order they were pushed.
        std::vector<int> lastOf(producers, -1);
        for (int v : got) {
            // Strictly greater also catches a repeated element; starting at -1 lets value 0 pass.
            EXPECT_GT(v, lastOf[v / perProducer]);
            lastOf[v / perProducer] = v;
        }
        all.insert(all.end(), got.begin(), got.end());
    }
    // Once sorted, the values must be 0 to 19999, so a lost or doubled element shows as a
    // mismatch.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t(producers * perProducer));
    for (int i = 0; i < producers * perProducer; ++i) {
        ASSERT_EQ(all[i], i);
    }
}

TEST(MessageQueueTest, CloseReleasesEveryWaitingConsumerWithEndOfLife) {
    // Close may come before or after a given consumer starts to wait, and both must end in
    // END_OF_LIFE; repeating gives different timings a chance.
    for (int round = 0; round < 20; ++round) {
        MessageQueue<int> queue;
        std::vector<std::future<ErrorCode>> waiting;
        for (int c = 0; c < 6; ++c) {
            waiting.push_back(std::async(std::launch::async, [&queue] { return popError(queue); }));
        }
        queue.close();
        for (auto& f : waiting) {
            EXPECT_EQ(resultWithin(f), ErrorCode::END_OF_LIFE);
        }
    }
}

TEST(MessageQueueTest, ClosedQueueRefusesPopAndPushButKeepsItsElements) {
    auto live = std::make_shared<int>(0);
    {
        MessageQueue<Tracked> queue;
        queue.push(Tracked(live, 1));
        queue.push(Tracked(live, 2));
        queue.close();
        queue.close(); // harmless

        const auto popped = catchError([&] { queue.pop(); });
        EXPECT_EQ(popped.errorCode(), ErrorCode::END_OF_LIFE);
        EXPECT_STREQ(popped.msg(), "pop: queue closed");
        // Both elements are still alive: close ends access to them but destroys nothing.
        EXPECT_EQ(*live, 2);

        const auto pushed = catchError([&] { queue.push(Tracked(live, 3)); });
        EXPECT_EQ(pushed.errorCode(), ErrorCode::END_OF_LIFE);
        EXPECT_STREQ(pushed.msg(), "push: queue closed");
        EXPECT_EQ(*live, 2); // the refused element went with the failed call
    }
    EXPECT_EQ(*live, 0); // the destructor destroys what was left
}

TEST(MessageQueueTest, ClearDestroysElementsAndLeavesConsumersWaiting) {
    auto live = std::make_shared<int>(0);
    MessageQueue<Tracked> queue;
    queue.push(Tracked(live, 1));
    queue.push(Tracked(live, 2));
    queue.clear();
    EXPECT_EQ(*live, 0);

    auto consumer = std::async(std::launch::async, [&queue] { return queue.pop().value; });
    // This clear may run before or after the consumer begins waiting. Either way the consumer must
    // not be released by it, and gets the 7 pushed next.
    queue.clear();
    queue.push(Tracked(live, 7));
    EXPECT_EQ(resultWithin(consumer), 7);
}
