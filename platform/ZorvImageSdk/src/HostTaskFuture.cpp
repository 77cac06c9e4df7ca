// A future completed by host code: state changes under a lock, waiters woken on completion.
#include "HostTaskFuture.h"

namespace ZorvImageSdk::detail {

Platform::TaskStatus HostTaskFuture::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

Result HostTaskFuture::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

Platform::TaskStatus HostTaskFuture::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return status_ == Platform::TaskFinished || status_ == Platform::TaskFailed; });
    return status_;
}

void HostTaskFuture::markRunning() {
    std::lock_guard lock(mutex_);
    status_ = Platform::TaskRunning;
}

void HostTaskFuture::complete(Result result) {
    {
        std::lock_guard lock(mutex_);
        status_ = result ? Platform::TaskFinished : Platform::TaskFailed;
        error_ = std::move(result);
    }
    changed_.notify_all();
}

} // namespace ZorvImageSdk::detail
