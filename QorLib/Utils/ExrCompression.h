// Compression of written EXR images; the numbers are OpenEXR's compression values.
#pragma once

#include <cstdint>

namespace QorLib {

enum class ExrCompression : std::uint8_t {
    Uncompressed = 0,
    Rle = 1,
    Zips = 2,
    Zip = 3,
    Piz = 4,
    Pxr24Lossy = 5,
    B44Lossy = 6,
    B44aLossy = 7,
    DwaaLossy = 8,
    DwabLossy = 9,
};

} // namespace QorLib
