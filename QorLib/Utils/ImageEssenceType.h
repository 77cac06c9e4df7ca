// Kind of image essence a clip carries, as clip sources report it.
#pragma once

#include <cstdint>

namespace QorLib {

enum class ImageEssenceType : std::uint8_t {
    None = 0,
    Unknown = 1, // frames that are plain bytes
    ZorvRaw = 2, // uncompressed ZORVRAW
    ZorvRawHde = 3,
    ProRes = 4,
    ZorvCoreCbe = 5, // constant bytes per frame
    ZorvCoreVbe = 6, // variable bytes per frame
};

} // namespace QorLib
