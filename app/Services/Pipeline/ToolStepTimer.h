// How long one tool step of a clip's enrichment took by itself, for the slow-step notes.
#pragma once

#include "GenericRawKit/WaitTime.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace kb {

// The time since the step began, less what the step spent waiting on others: for a turn at a shared
// tool (the process permits, the one ExifTool session), which grows with the other clips in flight,
// and for a processor, which grows with the machine's load. A note naming this file must charge it
// only with its own step, so that the same card gives the same notes on a busy machine.
class ToolStepTimer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The calling thread's processor wait so far, or nothing when it cannot be read.
    using ProcessorWait = std::function<std::optional<std::chrono::nanoseconds>()>;

    // `clock` must outlive the timer.
    explicit ToolStepTimer(const Clock& clock,
                           ProcessorWait processorWait = WaitTime::processorWaitOfThisThread)
        : clock_(clock), processorWait_(std::move(processorWait)), start_(clock()),
          recordedBefore_(WaitTime::onThisThread()), processorBefore_(processorWait_()) {}

    double seconds() const { return withoutProcessorWait(spanLessRecordedWaits()); }

    // seconds() when it is at least `threshold`. A step already below it without the processor wait
    // is answered without reading that wait (a file read per step), which could only shorten it.
    std::optional<double> secondsIfAtLeast(double threshold) const {
        const auto span = spanLessRecordedWaits();
        if (std::chrono::duration<double>(span).count() < threshold)
            return std::nullopt;
        const double own = withoutProcessorWait(span);
        return own >= threshold ? std::optional(own) : std::nullopt;
    }

private:
    std::chrono::nanoseconds spanLessRecordedWaits() const {
        return clock_() - start_ - (WaitTime::onThisThread() - recordedBefore_);
    }

    double withoutProcessorWait(std::chrono::nanoseconds span) const {
        // Only a wait read at both ends is known; a counter that went back is taken as no wait. Either
        // way the step keeps its span instead of gaining the wait before it or losing all earlier ones.
        if (processorBefore_)
            if (const auto after = processorWait_())
                span -= std::max(std::chrono::nanoseconds{}, *after - *processorBefore_);
        return std::max(0.0, std::chrono::duration<double>(span).count());
    }

    const Clock& clock_;
    ProcessorWait processorWait_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::nanoseconds recordedBefore_;
    std::optional<std::chrono::nanoseconds> processorBefore_;
};

} // namespace kb
