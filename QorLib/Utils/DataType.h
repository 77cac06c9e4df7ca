// Sample type of written EXR images ("u16", "f16", "f32"); the numbers are OpenEXR's pixel types.
#pragma once

#include <cstdint>

namespace QorLib {

enum class DataType : std::uint8_t {
    U16 = 0,
    F16 = 1,
    F32 = 2,
};

} // namespace QorLib
