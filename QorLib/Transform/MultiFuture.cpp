// Several SDK task futures presented as one.
#include "Transform/MultiFuture.h"

namespace QorLib::Sdk {

using ZorvImageSdk::Platform::TaskFinished;
using ZorvImageSdk::Platform::TaskStatus;

// Combines the futures by asking each in list order and skipping empty entries, so an empty list
// counts as finished and successful.
TaskStatus MultiFuture::status() const {
    for (const auto& future : m_futures) {
        if (!future)
            continue;
        const TaskStatus s = future->status();
        if (s != TaskFinished)
            return s;
    }
    return TaskFinished;
}

ZorvImageSdk::Result MultiFuture::error() const {
    for (const auto& future : m_futures) {
        if (!future)
            continue;
        ZorvImageSdk::Result result = future->error();
        if (!result)
            return result;
    }
    return ZorvImageSdk::Result::ok();
}

// Doesn't stop at a state other than finished, so no later task is left without a wait.
TaskStatus MultiFuture::wait() {
    TaskStatus last = TaskFinished;
    for (const auto& future : m_futures) {
        if (!future)
            continue;
        const TaskStatus s = future->wait();
        // Later states replace earlier ones, whereas status reports the first.
        if (s != TaskFinished)
            last = s;
    }
    return last;
}

} // namespace QorLib::Sdk
