// SDK start-up state and the log dispatch to the host's listener.
#include <cstdlib>
#include <mutex>

#include "ZorvImageSdk/Sdk.h"

namespace ZorvImageSdk {

namespace {
struct State {
    std::mutex mutex;
    bool initialized = false;
    SharedPtr<ILogListener> listener;
};

State& state() {
    static State instance;
    return instance;
}
} // namespace

Result initialize(const Types::UUID* ids, std::size_t count, SharedPtr<ILogListener> listener,
                  const char* text) {
    if (count != 0 && !ids)
        return Result(Result::InvalidArgument, "Identifier list is null but its count is not zero.");
    if (const char* forced = std::getenv("ZORV_IMAGE_SDK_FAIL_INITIALIZE"))
        return Result(Result::GeneralError, forced);
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.initialized)
        return Result(Result::GeneralError, "ZorvImageSdk is already initialized.");
    s.initialized = true;
    s.listener = std::move(listener);
    return Result::ok();
}

void uninitialize() noexcept {
    SharedPtr<ILogListener> released;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.initialized = false;
        released.swap(s.listener);
    }
    // The listener is released outside the lock: its destroy() may log or take host locks.
}

bool isInitialized() noexcept {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.initialized;
}

void log(LogLevel level, const char* message, const char* file, int line) noexcept {
    SharedPtr<ILogListener> listener;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        listener = s.listener;
    }
    if (!listener)
        return;
    try {
        listener->log(level, message ? message : "", file ? file : "", line);
    } catch (...) {
        // A host listener that throws must not take the SDK's thread down.
    }
}

} // namespace ZorvImageSdk
