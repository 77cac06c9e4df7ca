// Futures, host tasks and the task executor that runs them on worker threads.
#pragma once

#include <cstdint>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvImageSdk::Platform {

// Numbers of a future's state. Callers compare them by number, so the gap at 3 stays.
enum TaskStatus : uint32_t {
    TaskQueued = 0,
    TaskRunning = 1,
    TaskFinished = 2, // finished successfully
    TaskFailed = 4,
};

// Completion of work that runs elsewhere (a host task, a fill, a command buffer on a device).
// May be waited for and released on any thread.
class ITaskFuture : public IInterfaceObject {
public:
    virtual TaskStatus status() const = 0;
    // Why the work failed; success while it has not failed.
    virtual Result error() const = 0;
    // Blocks until the work has finished or failed and returns status().
    virtual TaskStatus wait() = 0;
};

} // namespace ZorvImageSdk::Platform

namespace ZorvImageSdk::Threading {

using Platform::ITaskFuture;

// One piece of host work. run() must not throw; a thrown exception counts as a failure.
class IHostAsyncTask : public IInterfaceObject {
public:
    virtual uint64_t id() const = 0;
    virtual Result run() = 0;
};

class ITaskExecutor : public IInterfaceObject {
public:
    // Number of worker threads; at least 1.
    virtual uint32_t threadCount() const = 0;
    // Queues the task; tasks start in submission order, at most threadCount() at a time. The
    // future reports the task's result. flags is reserved: pass 0 (anything else is refused).
    // Fails for an empty task.
    virtual Result submit(SharedPtr<IHostAsyncTask> task, uint64_t flags, SharedPtr<ITaskFuture>& future) = 0;
};

// An executor with that many worker threads; 0 means one per hardware thread. Empty when no
// thread could be started. Releasing the executor runs the tasks still queued, then joins its
// threads (a task may hold and release the last reference to its own executor).
SharedPtr<ITaskExecutor> makeTaskExecutor(uint32_t threadCount);

} // namespace ZorvImageSdk::Threading
