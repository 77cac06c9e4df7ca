// The colour-space listing of lookpack.
#include "ColorSpaceListing.h"

#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/ToStringSdk.h"

#include <array>
#include <utility>

namespace Lookpack {

// Streams a fixed table in its written order, each colour space through toString and then its
// note. The tabs that open a note do the aligning, one or two depending on how long the printed
// name is, so a changed name may need other tabs.
void listColorSpaces(std::ostream& out) {
    namespace S = QorLib::Sdk::SupportedColorSpaces;
    static const std::array<std::pair<QorLib::Processing::ColorSpace, const char*>, 9> entries{{
        {S::gmx4_d65_kurv4(), "\t\tonly for Log-to-Log CMT"},
        {S::rec709_d65_bt1886(), "\tXLK & SDR DRT"},
        {S::rec2020_d65_bt1886(), "\tXLK & SDR DRT"},
        {S::rec2020_d65_pq(), "\t\tXLK & HDR DRT"},
        {S::rec2020_d65_hlg(), "\tXLK & HDR DRT"},
        {S::p3_dci_dci(), "\t\tXLK"},
        {S::p3_d65_dci(), "\t\tXLK"},
        {S::p3_d60_dci(), "\t\tXLK"},
        {S::p3_d65_pq(), "\t\tXLK"},
    }};
    for (const auto& [colorSpace, note] : entries)
        out << QorLib::toString(colorSpace) << note << "\n";
}

} // namespace Lookpack
