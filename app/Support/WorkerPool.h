// Runs a job on the process-wide worker pool, without waiting for it.
#pragma once

#include <functional>

namespace kb {

void runOnWorkerPool(std::function<void()> job);

// Waits for the jobs given so far, then for the pool's threads to end; true when they have.
// A program calls it once it is done, while Qt is still whole: the pool's threads hold Qt's
// per-thread data (the font caches of posters and reports drawn there), which must go before
// Qt's own statics, or each thread's end is reported as a QThreadStorage warning. False (and no
// wait) while another part of the program still holds an arena of its own.
bool finishWorkerPool();

} // namespace kb
