// Failure knobs for tests: forced allocation failures and failing command buffers.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "TestKnobs.h"
#include "ZorvImageSdk/Testing.h"

namespace ZorvImageSdk::detail {

namespace {

// Allocations that still succeed; negative means no limit.
std::atomic<int64_t> allocationsLeft{-1};
std::atomic<bool> failingCommandBuffers{false};
std::once_flag environmentRead;

int64_t allocationLimitFromEnvironment() noexcept {
    const char* text = std::getenv("ZORV_IMAGE_SDK_FAIL_ALLOCATION_AFTER");
    if (!text || !*text)
        return -1;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return (*end == '\0' && value >= 0) ? value : -1;
}

void readEnvironmentOnce() noexcept {
    std::call_once(environmentRead, [] { allocationsLeft = allocationLimitFromEnvironment(); });
}

} // namespace

bool allocationAllowed() noexcept {
    readEnvironmentOnce();
    int64_t left = allocationsLeft.load();
    while (left > 0 && !allocationsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

bool commandBuffersFail() noexcept {
    return failingCommandBuffers.load();
}

void resetFailureKnobs() noexcept {
    readEnvironmentOnce();
    allocationsLeft = allocationLimitFromEnvironment();
    failingCommandBuffers = false;
}

} // namespace ZorvImageSdk::detail

namespace ZorvImageSdk::Testing {

void failAllocationsAfter(int64_t count) {
    detail::readEnvironmentOnce(); // the environment must not override this later
    detail::allocationsLeft = count < 0 ? -1 : count;
}

void failCommandBuffers(bool fail) {
    detail::failingCommandBuffers = fail;
}

} // namespace ZorvImageSdk::Testing
