// The process-wide worker pool.
#include "Utils/ThreadPool.h"

#include <tbb/info.h>

namespace QorLib {

tbb::task_arena& processThreadPool() {
    static tbb::task_arena arena(tbb::info::default_concurrency());
    return arena;
}

} // namespace QorLib
