// The pool is one oneTBB arena with one thread per hardware thread, owned here. Kept out of Qt
// sources: oneTBB's headers do not compile after Qt's "emit" macro.
#include "Support/WorkerPool.h"

#include <tbb/info.h>
#include <tbb/task_arena.h>

namespace kb {

void runOnWorkerPool(std::function<void()> job) {
    static tbb::task_arena arena(tbb::info::default_concurrency());
    arena.enqueue(std::move(job));
}

} // namespace kb
