// Whether a RAW metadata provider's vendor library or tools can be used on this machine.
#pragma once

#include "Support/JsonCoding.h"

#include <array>

namespace kb {

enum class SDKAvailabilityStatus {
    installed,
    notInstalled,
    unsupportedPlatform,
    failedToLoad,
    disabledByUser
};

// Raw value = case name; read back by exact, case-sensitive match.
template <> struct EnumTable<SDKAvailabilityStatus> {
    using E = SDKAvailabilityStatus;
    static constexpr std::array<EnumEntry<E>, 5> entries{{
        {E::installed, "installed"},
        {E::notInstalled, "notInstalled"},
        {E::unsupportedPlatform, "unsupportedPlatform"},
        {E::failedToLoad, "failedToLoad"},
        {E::disabledByUser, "disabledByUser"},
    }};
};

} // namespace kb
