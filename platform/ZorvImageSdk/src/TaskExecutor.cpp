// Task executor: a fixed set of std::threads taking host tasks from one FIFO queue.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostTaskFuture.h"
#include "ZorvImageSdk/Threading.h"

namespace ZorvImageSdk::Threading {

namespace {

struct Job {
    SharedPtr<IHostAsyncTask> task;
    SharedPtr<detail::HostTaskFuture> future;
};

// A task that throws fails its future instead of ending the worker thread.
Result runGuarded(IHostAsyncTask& task) {
    try {
        return task.run();
    } catch (const Result& thrown) {
        return thrown.success() ? Result(Result::GeneralError, "Host task threw a success result.") : thrown;
    } catch (const std::exception& e) {
        return Result(Result::GeneralError, std::string("Host task threw: ") + e.what());
    } catch (...) {
        return Result(Result::GeneralError, "Host task threw an unknown exception.");
    }
}

class TaskExecutor final : public Object<ITaskExecutor> {
public:
    explicit TaskExecutor(uint32_t threadCount) {
        try {
            workers_.reserve(threadCount);
            for (uint32_t i = 0; i < threadCount; ++i)
                workers_.emplace_back([this] { work(); });
        } catch (...) { // no more threads: the ones started must not outlive the object
            stop();
            throw;
        }
    }

    ~TaskExecutor() override { stop(); }

    uint32_t threadCount() const override { return static_cast<uint32_t>(workers_.size()); }

    Result submit(SharedPtr<IHostAsyncTask> task, uint64_t flags, SharedPtr<ITaskFuture>& future) override {
        if (!task)
            return Result(Result::InvalidArgument, "Cannot submit an empty task.");
        if (flags != 0)
            return Result(Result::InvalidArgument, "Task submission flags must be 0.");
        auto made = makeShared<detail::HostTaskFuture>();
        if (!made)
            return Result(Result::GeneralError, "Out of memory making a task future.");
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(Job{std::move(task), made});
        }
        wake_.notify_one();
        future = std::move(made);
        return Result::ok();
    }

private:
    void stop() noexcept {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& worker : workers_)
            worker.join();
        workers_.clear();
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Queued work still runs when the executor goes away: its futures must finish.
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            job.future->markRunning();
            Result result = runGuarded(*job.task);
            job.task.reset(); // the task's resources go before waiters wake
            job.future->complete(std::move(result));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace

SharedPtr<ITaskExecutor> makeTaskExecutor(uint32_t threadCount) {
    if (threadCount == 0)
        threadCount = std::max(1u, std::thread::hardware_concurrency());
    try {
        return makeShared<TaskExecutor>(threadCount);
    } catch (...) {
        return {};
    }
}

} // namespace ZorvImageSdk::Threading
