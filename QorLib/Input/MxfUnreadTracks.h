// Essence tracks of an MXF clip that the reader does not serve, by kind.
#pragma once

#include <cstdint>

namespace QorLib::Input {

// Pictures besides the one read, sound that is no AES3 stream the reader takes, data other than the maker's
// metadata stream, and tracks of other public kinds (zorvmxf_unread_tracks_t): a rewrap of the clip would
// leave them out.
struct MxfUnreadTracks {
    std::uint32_t picture = 0;
    std::uint32_t sound = 0;
    std::uint32_t data = 0;
    std::uint32_t other = 0;
};

} // namespace QorLib::Input
