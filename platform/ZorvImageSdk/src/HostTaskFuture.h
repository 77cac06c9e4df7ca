// Internal: a future that host code completes by hand (task executor, host fills).
#pragma once

#include <condition_variable>
#include <mutex>

#include "ZorvImageSdk/Threading.h"

namespace ZorvImageSdk::detail {

class HostTaskFuture final : public Object<Platform::ITaskFuture> {
public:
    Platform::TaskStatus status() const override;
    Result error() const override;
    Platform::TaskStatus wait() override;

    void markRunning();
    // Finished with success, or failed with the result.
    void complete(Result result);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Platform::TaskStatus status_ = Platform::TaskQueued;
    Result error_;
};

} // namespace ZorvImageSdk::detail
