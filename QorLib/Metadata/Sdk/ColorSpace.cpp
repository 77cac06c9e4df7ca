// The supported target colour spaces.
#include "Metadata/Sdk/ColorSpace.h"

#include "Metadata/Sdk/ToStringSdk.h"
#include "Result.h"

#include <array>

namespace QorLib::Sdk::SupportedColorSpaces {

namespace {
constexpr std::array<ColorSpace, 13> kList = {
    ap0_d60_linear(),    gmx3_d65_linear(),    gmx4_d65_linear(), gmx3_d65_kurv3(),  gmx4_d65_kurv4(),
    rec709_d65_bt1886(), rec2020_d65_bt1886(), rec2020_d65_pq(),  rec2020_d65_hlg(), p3_dci_dci(),
    p3_d65_dci(),        p3_d60_dci(),         p3_d65_pq(),
};
} // namespace

span<const ColorSpace> list() noexcept {
    return span<const ColorSpace>(kList);
}

bool match(const ColorSpace& colorSpace) noexcept {
    for (const ColorSpace& entry : kList)
        if (entry == colorSpace)
            return true;
    return false;
}

bool isHdr(const ColorSpace& colorSpace) {
    if (!match(colorSpace))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Colorspace " << toString(colorSpace) << " is not supported.");
    return colorSpace.transferCurve == T::HLG || colorSpace.transferCurve == T::PQ;
}

} // namespace QorLib::Sdk::SupportedColorSpaces
