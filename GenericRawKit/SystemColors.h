// The accent colours of the kits' posters: fixed sRGB values of the usual system palette,
// so posters look the same on every desktop.
#pragma once

#include "GenericRawKit/RawPreviewPoster.h"

namespace kb::SystemColors {

inline constexpr RgbaColor blue{0.0, 122.0 / 255.0, 1.0, 1.0};
inline constexpr RgbaColor red{1.0, 59.0 / 255.0, 48.0 / 255.0, 1.0};
inline constexpr RgbaColor purple{175.0 / 255.0, 82.0 / 255.0, 222.0 / 255.0, 1.0};
inline constexpr RgbaColor indigo{88.0 / 255.0, 86.0 / 255.0, 214.0 / 255.0, 1.0};
inline constexpr RgbaColor black{0.0, 0.0, 0.0, 1.0};

} // namespace kb::SystemColors
