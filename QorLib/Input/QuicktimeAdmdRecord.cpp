// The per-frame camera-state record of camera QuickTime clips in its four layouts.
#include "Input/QuicktimeAdmdRecord.h"

#include "Result.h"

#include <algorithm>

namespace QorLib::Input {

// Copies the start of a metadata record into one of four layout types of equal size, so that the
// type alone tells which layout the bytes follow. parseAdmdAtom chooses the type, and deserialize
// checks the length and copies; bytes beyond the layout's size are ignored.
template <typename T> T deserialize(ByteSpan record, std::string_view layoutName) {
    T layout;
    if (record.size() < layout.raw.size())
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Metadata buffer too small for " << layoutName);
    std::copy_n(record.begin(), layout.raw.size(), layout.raw.begin());
    return layout;
}

// The template's body is visible in this file only, so other files can link just the layouts
// instantiated here.
template t_admd_atom deserialize<t_admd_atom>(ByteSpan, std::string_view);
template t_admd_atom_new_lnk deserialize<t_admd_atom_new_lnk>(ByteSpan, std::string_view);
template t_admd_atom_v3 deserialize<t_admd_atom_v3>(ByteSpan, std::string_view);
template t_admd_atom_talora deserialize<t_admd_atom_talora>(ByteSpan, std::string_view);

AdmdRecord parseAdmdAtom(ByteSpan record, bool taloraFamily, std::int32_t version) {
    // The family wins over the version: with taloraFamily set, even version 7 is accepted.
    if (taloraFamily)
        return deserialize<t_admd_atom_talora>(record, "t_admd_atom_talora");
    switch (version) {
    case 1:
        return deserialize<t_admd_atom>(record, "t_admd_atom");
    case 2:
        return deserialize<t_admd_atom_new_lnk>(record, "t_admd_atom_new_lnk");
    case 3:
        return deserialize<t_admd_atom_v3>(record, "t_admd_atom_v3");
    default:
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime reader: invalid metadata version " << version);
    }
}

} // namespace QorLib::Input
