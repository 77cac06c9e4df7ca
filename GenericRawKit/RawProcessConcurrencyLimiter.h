// A counting semaphore whose waiters are served strictly first come, first served.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace kb {

class RawProcessConcurrencyLimiter {
public:
    // A count below 1 gives one permit.
    explicit RawProcessConcurrencyLimiter(int maxConcurrentProcesses);
    RawProcessConcurrencyLimiter(const RawProcessConcurrencyLimiter&) = delete;
    RawProcessConcurrencyLimiter& operator=(const RawProcessConcurrencyLimiter&) = delete;

    // Blocks until the caller holds one permit; not cancellable.
    void acquire();
    // Hands the permit to the longest waiter, or returns it to the pool.
    void release();

    int maxConcurrentProcesses() const { return max_; }
    int availablePermits() const;
    int waitingCount() const;

private:
    struct Waiter {
        bool granted = false;
        std::condition_variable cv;
    };

    const int max_;
    mutable std::mutex mutex_;
    int available_;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

// Holds one permit for the lifetime of the object.
class RawProcessPermit {
public:
    explicit RawProcessPermit(RawProcessConcurrencyLimiter& limiter) : limiter_(&limiter) {
        limiter_->acquire();
    }
    ~RawProcessPermit() {
        if (limiter_)
            limiter_->release();
    }
    RawProcessPermit(RawProcessPermit&& other) noexcept : limiter_(other.limiter_) {
        other.limiter_ = nullptr;
    }
    RawProcessPermit(const RawProcessPermit&) = delete;
    RawProcessPermit& operator=(const RawProcessPermit&) = delete;
    RawProcessPermit& operator=(RawProcessPermit&&) = delete;

private:
    RawProcessConcurrencyLimiter* limiter_;
};

} // namespace kb
