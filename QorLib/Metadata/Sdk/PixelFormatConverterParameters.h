// Parameters of the output pixel-format converter.
#pragma once

#include "Utils/PixelFormat.h"

namespace QorLib::Sdk {

struct PixelFormatConverterParameters {
    PixelFormat targetPixelFormat = PixelFormat::None;
    bool operator==(const PixelFormatConverterParameters&) const = default;
};

} // namespace QorLib::Sdk
