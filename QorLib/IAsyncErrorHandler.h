// Receiver of the errors raised on the render chain's own threads, which never reach the caller.
#pragma once

#include "Result.h"

namespace QorLib {

// Called on the render threads; an implementation must be thread-safe.
class IAsyncErrorHandler {
public:
    virtual ~IAsyncErrorHandler() = default;
    virtual void reportAsyncError(const Result& result) = 0;
};

} // namespace QorLib
