// Kind of image essence a clip carries, as clip sources report it.
#pragma once

#include <cstdint>

namespace QorLib {

enum class ImageEssenceType : std::uint8_t {
    None = 0,
    Other = 1, // frames that are plain bytes
    ZorvrawUncompressed = 2,
    ZorvrawHde = 3,
    ProRes = 4,
    ZorvcoreCbe = 5,
    ZorvcoreVbe = 6,
};

} // namespace QorLib
