// Row bands as host tasks: submit all, wait for all, keep the first failure.
#include "RowRunner.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ZorvImageSdk::Transform {

namespace {

// Splits a range of rows into tasks, queues them on an executor and returns once the queued ones
// have finished. A Band wraps one piece of the range and turns a false answer from the callback
// into a Result that names its rows. RowRunner::run picks the executor, submits the bands in row
// order and collects their futures. It then waits on them in the same order, so the error returned
// is that of the earliest failing band, unless a submission failed first.
class Band final : public Object<Threading::IHostAsyncTask> {
public:
    Band(const std::function<bool(uint32_t, uint32_t)>& fn, uint32_t first, uint32_t end, const char* failure)
        : fn_(fn), first_(first), end_(end), failure_(failure) {}
    uint64_t id() const override { return 0; }
    Result run() override {
        if (fn_(first_, end_))
            return Result::ok();
        // The range is half open, so the message gives end_ - 1 as the last row.
        return Result(Result::InvalidFormat, std::string(failure_) + " in rows " + std::to_string(first_) +
                                                 " to " + std::to_string(end_ - 1));
    }

private:
    // Held by reference, which works because run waits for the queued bands before the caller's
    // function can go away.
    const std::function<bool(uint32_t, uint32_t)>& fn_;
    uint32_t first_, end_;
    const char* failure_;
};

} // namespace

Result RowRunner::run(const SharedPtr<Platform::ICommandQueueProvider>& queue, uint32_t rows,
                      const std::function<bool(uint32_t, uint32_t)>& fn, const char* failure) {
    SharedPtr<Threading::ITaskExecutor> executor;
    if (const auto cpu = safeCast<Platform::ICpuCommandQueueProvider>(queue))
        executor = cpu->taskExecutor();
    if (!executor) {
        // Made on first need and then reused, so later calls without a lent executor do not start
        // another.
        if (!own_)
            own_ = Threading::makeTaskExecutor(0);
        executor = own_;
    }
    if (!executor)
        return Result(Result::GeneralError, "No task executor for the transform");
    // There are never more bands than rows. With 0 rows the upper limit is still 1, so the
    // callback runs once with the empty range [0, 0).
    const uint32_t bands = std::clamp<uint32_t>(2 * executor->threadCount(), 1, std::max<uint32_t>(rows, 1));
    std::vector<SharedPtr<Platform::ITaskFuture>> futures;
    // Reserving first means push_back does not reallocate between queuing a band and waiting for
    // it.
    futures.reserve(bands);
    Result result;
    for (uint32_t b = 0; b < bands; ++b) {
        // Neighbouring bands share a boundary, so no row is lost or repeated: 10 rows in 4 bands
        // split at 0, 2, 5, 7 and 10. The product is taken in 64 bits so that it cannot overflow.
        const uint32_t first = uint32_t(uint64_t(rows) * b / bands),
                       end = uint32_t(uint64_t(rows) * (b + 1) / bands);
        SharedPtr<Platform::ITaskFuture> future;
        const auto task = makeShared<Band>(fn, first, end, failure);
        const Result submitted = task ? executor->submit(task, 0, future)
                                      : Result(Result::GeneralError, "Out of memory queuing a row band");
        if (!submitted) {
            // The bands already queued are still waited for below, and their errors do not replace
            // this one.
            result = submitted;
            break;
        }
        futures.push_back(std::move(future));
    }
    // Every queued band still reads the caller's buffers, so all are waited for.
    for (auto& future : futures)
        if (future && future->wait() != Platform::TaskFinished && result)
            result = future->error();
    return result;
}

} // namespace ZorvImageSdk::Transform
