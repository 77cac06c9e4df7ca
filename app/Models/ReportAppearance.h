// Theme and page orientation of the visual reports.
#pragma once

#include "Support/JsonCoding.h"

namespace kb {

enum class ReportTheme { dark, light };
enum class ReportOrientation { portrait, landscape };

template <> struct EnumTable<ReportTheme> {
    static constexpr std::array<EnumEntry<ReportTheme>, 2> entries{{
        {ReportTheme::dark, "Dark"},
        {ReportTheme::light, "Light"},
    }};
};

template <> struct EnumTable<ReportOrientation> {
    static constexpr std::array<EnumEntry<ReportOrientation>, 2> entries{{
        {ReportOrientation::portrait, "Portrait"},
        {ReportOrientation::landscape, "Landscape"},
    }};
};

} // namespace kb
