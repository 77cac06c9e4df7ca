// Internal: the failure knobs of Testing.h as the SDK's own parts consult them.
#pragma once

namespace ZorvImageSdk::detail {

// False when the allocation knob says this allocation fails; counts the allocation otherwise.
bool allocationAllowed() noexcept;
// True while command buffers are made to fail.
bool commandBuffersFail() noexcept;
// Sets both knobs from the environment (ZORV_IMAGE_SDK_FAIL_ALLOCATION_AFTER) or off.
void resetFailureKnobs() noexcept;

} // namespace ZorvImageSdk::detail
