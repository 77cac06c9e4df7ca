// The pool is QorLib's oneTBB arena. Kept out of Qt sources: oneTBB's headers do not compile
// after Qt's "emit" macro.
#include "Support/WorkerPool.h"

#include "Utils/ThreadPool.h"

namespace kb {

void runOnWorkerPool(std::function<void()> job) {
    QorLib::processThreadPool().enqueue(std::move(job));
}

} // namespace kb
