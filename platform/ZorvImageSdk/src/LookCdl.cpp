// The check of a look's CDL values against the range a look's CDL may hold.
#include "ZorvImageSdk/Look/Cdl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace ZorvImageSdk::Look {

namespace {

template <typename T> std::string number(T value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The message when one of the values is not a finite number within the range, else empty. The bounds are
// compared in the values' own type, so a double beyond what a float holds is refused, not rounded first.
template <typename T>
std::string outOfRange(const char* what, const T* values, std::size_t count, CdlRange range) {
    const T min = range.min;
    const T max = range.max;
    if (std::all_of(values, values + count, [&](T v) { return std::isfinite(v) && v >= min && v <= max; }))
        return {};
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
        list += (i ? ", " : "") + number(values[i]);
    return std::string("CDL ") + what + " (" + list + ") is outside " + number(range.min) + " to " +
           number(range.max) + ", the range a look's CDL may hold.";
}

template <typename T>
Result check(const T (&slope)[3], const T (&offset)[3], const T (&power)[3], T saturation) {
    for (const std::string& fault :
         {outOfRange("slope", slope, 3, kCdlSlopeRange), outOfRange("offset", offset, 3, kCdlOffsetRange),
          outOfRange("power", power, 3, kCdlPowerRange),
          outOfRange("saturation", &saturation, 1, kCdlSaturationRange)})
        if (!fault.empty())
            return Result(Result::InvalidArgument, fault);
    return Result::ok();
}

} // namespace

Result checkCdl(const float (&slope)[3], const float (&offset)[3], const float (&power)[3],
                float saturation) {
    return check(slope, offset, power, saturation);
}

Result checkCdl(const double (&slope)[3], const double (&offset)[3], const double (&power)[3],
                double saturation) {
    return check(slope, offset, power, saturation);
}

} // namespace ZorvImageSdk::Look
