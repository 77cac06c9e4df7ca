// Runs a job on the process-wide worker pool, without waiting for it.
#pragma once

#include <functional>

namespace kb {

void runOnWorkerPool(std::function<void()> job);

} // namespace kb
