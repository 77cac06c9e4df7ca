// The pool is one oneTBB arena with one thread per hardware thread, owned here. Kept out of Qt
// sources: oneTBB's headers do not compile after Qt's "emit" macro.
#include "Support/WorkerPool.h"

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

namespace kb {

namespace {

tbb::task_arena& pool() {
    static tbb::task_arena arena(tbb::info::default_concurrency());
    return arena;
}

} // namespace

void runOnWorkerPool(std::function<void()> job) {
    pool().enqueue(std::move(job));
}

bool finishWorkerPool() {
    tbb::task_scheduler_handle scheduler{tbb::attach{}};
    pool().terminate();
    return tbb::finalize(scheduler, std::nothrow);
}

} // namespace kb
