// The thirteen target colour spaces the library renders into.
#pragma once

#include "Metadata/ProcessingSets.h"
#include "Span.h"

namespace QorLib::Sdk::SupportedColorSpaces {

using Processing::ColorSpace;
using P = Processing::Primaries;
using W = Processing::WhitePoint;
using T = Processing::TransferCurve;

constexpr ColorSpace ap0_d60_linear() noexcept {
    return {P::AP0, W::D60, T::Linear};
}
constexpr ColorSpace gmx3_d65_linear() noexcept {
    return {P::GMX3, W::D65, T::Linear};
}
constexpr ColorSpace gmx4_d65_linear() noexcept {
    return {P::GMX4, W::D65, T::Linear};
}
constexpr ColorSpace gmx3_d65_kurv3() noexcept {
    return {P::GMX3, W::D65, T::Kurv3};
}
constexpr ColorSpace gmx4_d65_kurv4() noexcept {
    return {P::GMX4, W::D65, T::Kurv4};
}
constexpr ColorSpace rec709_d65_bt1886() noexcept {
    return {P::Rec709, W::D65, T::BT1886};
}
constexpr ColorSpace rec2020_d65_bt1886() noexcept {
    return {P::Rec2020, W::D65, T::BT1886};
}
constexpr ColorSpace rec2020_d65_pq() noexcept {
    return {P::Rec2020, W::D65, T::PQ};
}
constexpr ColorSpace rec2020_d65_hlg() noexcept {
    return {P::Rec2020, W::D65, T::HLG};
}
constexpr ColorSpace p3_dci_dci() noexcept {
    return {P::P3, W::DCI, T::DCI};
}
constexpr ColorSpace p3_d65_dci() noexcept {
    return {P::P3, W::D65, T::DCI};
}
constexpr ColorSpace p3_d60_dci() noexcept {
    return {P::P3, W::D60, T::DCI};
}
constexpr ColorSpace p3_d65_pq() noexcept {
    return {P::P3, W::D65, T::PQ};
}

// All thirteen in the order above; every call returns the same storage.
span<const ColorSpace> list() noexcept;
// True when the colour space is one of the thirteen.
bool match(const ColorSpace& colorSpace) noexcept;
// True for the HLG and PQ ones; an unsupported colour space fails with INVALID_ARGUMENT
// "Colorspace <text> is not supported." (or INVALID_VALUE when it has no text at all).
bool isHdr(const ColorSpace& colorSpace);

} // namespace QorLib::Sdk::SupportedColorSpaces
