// Time a thread's tool work spends waiting on others: for a turn at a shared tool (the process
// permits, the ExifTool session) and for a processor while the machine is busy.
#pragma once

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace kb::WaitTime {

// The calling thread's recorded waits so far. A step that times itself takes the difference over its
// span off its time, so that a timing note tells what the step cost and not how busy the machine
// or the other clips in flight were.
std::chrono::nanoseconds onThisThread();
// Adds to the calling thread's record.
void add(std::chrono::nanoseconds waited);

// How long process `pid` (an exited child not yet collected included), or the calling thread, has
// been ready to run without a processor, from the kernel's scheduler statistics; nothing where they
// cannot be read, so that a difference is only ever taken between two readings.
std::optional<std::chrono::nanoseconds> processorWait(pid_t pid);
std::optional<std::chrono::nanoseconds> processorWaitOfThisThread();

} // namespace kb::WaitTime
