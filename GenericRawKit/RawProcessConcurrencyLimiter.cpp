// FIFO counting semaphore for tool processes.
#include "GenericRawKit/RawProcessConcurrencyLimiter.h"

#include "GenericRawKit/WaitTime.h"

#include <algorithm>

namespace kb {

RawProcessConcurrencyLimiter::RawProcessConcurrencyLimiter(int maxConcurrentProcesses)
    : max_(std::max(1, maxConcurrentProcesses)), available_(max_) {}

void RawProcessConcurrencyLimiter::acquire() {
    std::unique_lock lock(mutex_);
    if (available_ > 0) {
        --available_;
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiters_.push_back(waiter);
    const auto start = std::chrono::steady_clock::now();
    waiter->cv.wait(lock, [&] { return waiter->granted; });
    WaitTime::add(std::chrono::steady_clock::now() - start);
}

void RawProcessConcurrencyLimiter::release() {
    std::lock_guard lock(mutex_);
    if (!waiters_.empty()) {
        // The permit passes straight to the first waiter; the count does not change.
        auto waiter = std::move(waiters_.front());
        waiters_.pop_front();
        waiter->granted = true;
        waiter->cv.notify_one();
        return;
    }
    available_ = std::min(available_ + 1, max_);
}

int RawProcessConcurrencyLimiter::availablePermits() const {
    std::lock_guard lock(mutex_);
    return available_;
}

int RawProcessConcurrencyLimiter::waitingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiters_.size());
}

} // namespace kb
