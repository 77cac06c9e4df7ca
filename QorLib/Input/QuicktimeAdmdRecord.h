// The per-frame camera-state record of camera QuickTime clips in its four layouts.
#pragma once

#include "Span.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

namespace QorLib::Input {

// Each layout is the record's first 256 bytes as stored (big-endian); the converters read the
// fields they need at their offsets.
struct t_admd_atom {
    std::array<std::uint8_t, 256> raw{};
};
struct t_admd_atom_new_lnk {
    std::array<std::uint8_t, 256> raw{};
};
struct t_admd_atom_v3 {
    std::array<std::uint8_t, 256> raw{};
};
struct t_admd_atom_talora {
    std::array<std::uint8_t, 256> raw{};
};

using AdmdRecord = std::variant<t_admd_atom, t_admd_atom_new_lnk, t_admd_atom_v3, t_admd_atom_talora>;

// The first 256 bytes as layout T; QUICKTIME_ERROR "Metadata buffer too small for <name>" when
// the record is shorter.
template <typename T> T deserialize(ByteSpan record, std::string_view layoutName);

// The family layout when `taloraFamily`, else the layout of version 1, 2 or 3.
AdmdRecord parseAdmdAtom(ByteSpan record, bool taloraFamily, std::int32_t version);

} // namespace QorLib::Input
