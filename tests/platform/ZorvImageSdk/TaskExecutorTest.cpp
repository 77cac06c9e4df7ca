// Task executor and host futures: thread counts, future states, failures and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ZorvImageSdk/Threading.h"

using namespace ZorvImageSdk;
using Platform::ITaskFuture;
using Threading::IHostAsyncTask;
using Threading::ITaskExecutor;

namespace {

// A task that runs a function; tells when the executor let go of it.
class FunctionTask final : public IHostAsyncTask {
public:
    FunctionTask(std::function<Result()> body, std::atomic<bool>* destroyed)
        : body_(std::move(body)), destroyed_(destroyed) {}
    void destroy() override {
        if (destroyed_)
            *destroyed_ = true;
        delete this;
    }
    uint64_t id() const override { return 0; }
    Result run() override { return body_(); }

private:
    std::function<Result()> body_;
    std::atomic<bool>* destroyed_;
};

SharedPtr<IHostAsyncTask> task(std::function<Result()> body, std::atomic<bool>* destroyed = nullptr) {
    return SharedPtr<IHostAsyncTask>::adopt(new FunctionTask(std::move(body), destroyed));
}

SharedPtr<ITaskFuture> submit(ITaskExecutor& executor, SharedPtr<IHostAsyncTask> work) {
    SharedPtr<ITaskFuture> future;
    Result submitted = executor.submit(std::move(work), 0, future);
    EXPECT_TRUE(submitted) << submitted.msg();
    return future;
}

// Polls until the future reaches the status; the executor's threads move it on their own.
bool reaches(const ITaskFuture& future, Platform::TaskStatus status) {
    for (int i = 0; i < 2000; ++i) {
        if (future.status() == status)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(TaskExecutorTest, ThreadCountIsAsAskedAndZeroMeansHardwareThreads) {
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    for (auto [asked, expected] : {std::pair{0u, hardware}, {1u, 1u}, {3u, 3u}}) {
        auto executor = Threading::makeTaskExecutor(asked);
        ASSERT_TRUE(executor);
        EXPECT_EQ(executor->threadCount(), expected) << "asked " << asked;
    }
}

TEST(TaskExecutorTest, FutureGoesFromQueuedToRunningToFinished) {
    auto executor = Threading::makeTaskExecutor(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto first = submit(*executor, task([released] {
        released.wait();
        return Result::ok();
    }));
    auto second = submit(*executor, task([] { return Result::ok(); }));

    EXPECT_TRUE(reaches(*first, Platform::TaskRunning));
    EXPECT_EQ(second->status(), Platform::TaskQueued); // the only thread is busy
    release.set_value();
    EXPECT_EQ(first->wait(), Platform::TaskFinished);
    EXPECT_EQ(second->wait(), Platform::TaskFinished);
    EXPECT_EQ(first->status(), 2u);
    EXPECT_TRUE(first->error());
}

TEST(TaskExecutorTest, FailuresAndExceptionsFailTheFutureAndTheWorkerGoesOn) {
    auto executor = Threading::makeTaskExecutor(1);
    auto failed = submit(*executor, task([] { return Result(Result::UnsupportedPlatform, "job 3 failed"); }));
    auto threw = submit(*executor, task([]() -> Result { throw std::runtime_error("bad frame"); }));
    auto threwResult =
        submit(*executor, task([]() -> Result { throw Result(Result::OutOfBounds, "index"); }));
    auto fine = submit(*executor, task([] { return Result::ok(); }));

    EXPECT_EQ(failed->wait(), Platform::TaskFailed);
    EXPECT_EQ(failed->status(), 4u);
    EXPECT_EQ(failed->error().code(), Result::UnsupportedPlatform);
    EXPECT_STREQ(failed->error().msg(), "job 3 failed");
    EXPECT_EQ(threw->wait(), Platform::TaskFailed);
    EXPECT_NE(std::string(threw->error().msg()).find("bad frame"), std::string::npos);
    EXPECT_EQ(threwResult->wait(), Platform::TaskFailed);
    EXPECT_EQ(threwResult->error().code(), Result::OutOfBounds);
    EXPECT_EQ(fine->wait(), Platform::TaskFinished);
}

TEST(TaskExecutorTest, RunsAtMostThreadCountTasksAtOnceAndEveryTaskOnce) {
    for (uint32_t threads : {1u, 2u, 4u}) {
        auto executor = Threading::makeTaskExecutor(threads);
        std::atomic<int> running{0}, most{0}, ran{0};
        std::vector<SharedPtr<ITaskFuture>> futures;
        for (int i = 0; i < 24; ++i) {
            futures.push_back(submit(*executor, task([&] {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --running;
                ++ran;
                return Result::ok();
            })));
        }
        for (auto& future : futures)
            EXPECT_EQ(future->wait(), Platform::TaskFinished);
        EXPECT_EQ(ran.load(), 24);
        EXPECT_LE(most.load(), static_cast<int>(threads));
        if (threads > 1) {
            EXPECT_GT(most.load(), 1) << "tasks never overlapped with " << threads << " threads";
        }
    }
}

TEST(TaskExecutorTest, RefusesEmptyTasksAndUnknownFlagsWithoutTouchingTheFuture) {
    auto executor = Threading::makeTaskExecutor(1);
    SharedPtr<ITaskFuture> future;
    EXPECT_EQ(executor->submit({}, 0, future).code(), Result::InvalidArgument);
    EXPECT_EQ(executor->submit(task([] { return Result::ok(); }), 1, future).code(), Result::InvalidArgument);
    EXPECT_FALSE(future);
}

TEST(TaskExecutorTest, LetsGoOfTheTaskBeforeItsFutureFinishes) {
    auto executor = Threading::makeTaskExecutor(2);
    std::atomic<bool> destroyed{false};
    auto future = submit(*executor, task([] { return Result::ok(); }, &destroyed));
    ASSERT_EQ(future->wait(), Platform::TaskFinished);
    EXPECT_TRUE(destroyed);
}

TEST(TaskExecutorTest, ReleasingTheExecutorRunsWhatIsQueued) {
    auto executor = Threading::makeTaskExecutor(1);
    std::atomic<int> ran{0};
    std::vector<SharedPtr<ITaskFuture>> futures;
    for (int i = 0; i < 6; ++i) {
        futures.push_back(submit(*executor, task([&ran] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
            return Result::ok();
        })));
    }
    executor.reset();
    EXPECT_EQ(ran.load(), 6);
    for (auto& future : futures)
        EXPECT_EQ(future->status(), Platform::TaskFinished);
}

TEST(TaskExecutorTest, ATaskMayReleaseTheLastReferenceToItsExecutor) {
    auto executor = Threading::makeTaskExecutor(2);
    auto* raw = executor.get();
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    auto holder = std::make_shared<SharedPtr<ITaskExecutor>>(std::move(executor));
    SharedPtr<ITaskFuture> last, queued;
    ASSERT_TRUE(raw->submit(task([holder, started] {
                                started.wait();
                                holder->reset();
                                return Result::ok();
                            }),
                            0, last));
    ASSERT_TRUE(raw->submit(task([] { return Result::ok(); }), 0, queued));
    holder.reset(); // now only the first task holds the executor
    go.set_value();
    EXPECT_EQ(last->wait(), Platform::TaskFinished);
    EXPECT_EQ(queued->wait(), Platform::TaskFinished);
}
