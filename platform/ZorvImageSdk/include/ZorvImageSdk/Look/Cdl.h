// The values a look's CDL may hold, and their check: every look function refuses a CDL outside them, and
// a caller that makes a look from values of its own (a clip's metadata) checks them before they become one.
#pragma once

#include "ZorvImageSdk/Result.h"

namespace ZorvImageSdk::Look {

// Slope and power are not negative (a negative power of the black a CDL clamps to is infinite) and the
// saturation is what the look transform's constraints declare; the bounds keep the CDL of any LUT input
// (0 to 1) a finite number, with room to spare for real grades.
struct CdlRange {
    float min;
    float max;
};
inline constexpr CdlRange kCdlSlopeRange{0.0f, 16.0f};
inline constexpr CdlRange kCdlOffsetRange{-16.0f, 16.0f};
inline constexpr CdlRange kCdlPowerRange{0.0f, 16.0f};
inline constexpr CdlRange kCdlSaturationRange{0.0f, 4.0f};

// Succeeds when each of the three slope, offset and power values and the saturation is a finite number
// within its range. Otherwise InvalidArgument naming the first kind that is not, its values in the order
// given and the range: "CDL power (1, 1, 3e+23) is outside 0 to 16, the range a look's CDL may hold."
// Values are shown as short as they read back in their own type, so a double from a file keeps its digits.
Result checkCdl(const float (&slope)[3], const float (&offset)[3], const float (&power)[3], float saturation);
Result checkCdl(const double (&slope)[3], const double (&offset)[3], const double (&power)[3],
                double saturation);

} // namespace ZorvImageSdk::Look
