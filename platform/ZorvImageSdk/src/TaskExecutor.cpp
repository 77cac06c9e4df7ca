// Task executor: a fixed set of std::threads taking host tasks from one FIFO queue.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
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

// The queue lives in a state the threads share, so the executor may even be released by a task on
// one of its own threads: that thread is detached and finishes the queue with the others.
struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
};

void work(Queue& queue) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queue.mutex);
            queue.wake.wait(lock, [&queue] { return queue.stopping || !queue.jobs.empty(); });
            // Queued work still runs when the executor goes away: its futures must finish.
            if (queue.jobs.empty())
                return;
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        job.future->markRunning();
        Result result = runGuarded(*job.task);
        job.task.reset(); // the task's resources go before waiters wake
        job.future->complete(std::move(result));
    }
}

class TaskExecutor final : public Object<ITaskExecutor> {
public:
    explicit TaskExecutor(uint32_t threadCount) : queue_(std::make_shared<Queue>()) {
        try {
            workers_.reserve(threadCount);
            for (uint32_t i = 0; i < threadCount; ++i)
                workers_.emplace_back([queue = queue_] { work(*queue); });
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
            std::lock_guard lock(queue_->mutex);
            queue_->jobs.push_back(Job{std::move(task), made});
        }
        queue_->wake.notify_one();
        future = std::move(made);
        return Result::ok();
    }

private:
    void stop() noexcept {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->stopping = true;
        }
        queue_->wake.notify_all();
        for (auto& worker : workers_) {
            if (worker.get_id() == std::this_thread::get_id())
                worker.detach();
            else
                worker.join();
        }
        workers_.clear();
    }

    const std::shared_ptr<Queue> queue_;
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
