// How long one tool step of a clip's enrichment took by itself, for the slow-step notes.
#pragma once

#include "GenericRawKit/WaitTime.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace kb {

// The time since the step began, less what the step spent waiting on others: for a turn at a shared
// tool (the process permits, the one ExifTool session), which grows with the other clips in flight,
// and for a processor, which grows with the machine's load. A note naming this file must charge it
// only with its own step, so that the same card gives the same notes on a busy machine.
class ToolStepTimer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` must outlive the timer.
    explicit ToolStepTimer(const Clock& clock) : clock_(clock), start_(clock()), waitedBefore_(waited()) {}

    double seconds() const {
        const auto own = clock_() - start_ - (waited() - waitedBefore_);
        return std::max(0.0, std::chrono::duration<double>(own).count());
    }

private:
    static std::chrono::nanoseconds waited() {
        return WaitTime::onThisThread() + WaitTime::processorWaitOfThisThread();
    }

    const Clock& clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::nanoseconds waitedBefore_;
};

} // namespace kb
