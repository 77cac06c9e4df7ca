// The process-wide worker pool: one oneTBB arena with one thread per hardware thread.
#pragma once

#include <tbb/task_arena.h>

namespace QorLib {

// Created on first use, lives until the process ends.
tbb::task_arena& processThreadPool();

} // namespace QorLib
