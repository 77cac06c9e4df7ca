// Runs row bands of a picture in parallel on the queue's task executor.
#pragma once

#include <cstdint>
#include <functional>

#include "ZorvImageSdk/Device.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Threading.h"

namespace ZorvImageSdk::Transform {

class RowRunner {
public:
    // fn(first, end) handles rows [first, end) and answers false on failure (for example corrupt
    // input); the bands cover [0, rows) in about twice as many pieces as the executor has threads.
    // A CPU queue lends its executor; any other queue uses one the runner makes once and keeps.
    // Every band is waited for before this returns.
    Result run(const SharedPtr<Platform::ICommandQueueProvider>& queue, uint32_t rows,
               const std::function<bool(uint32_t, uint32_t)>& fn, const char* failure);

private:
    SharedPtr<Threading::ITaskExecutor> own_;
};

} // namespace ZorvImageSdk::Transform
