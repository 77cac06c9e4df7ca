// The seven slots of a transform chain, in processing order.
#pragma once

#include <cstdint>

namespace QorLib::Sdk {

enum class TransformId : std::uint8_t {
    HDE = 0,
    ZorvRawDecoder = 1,
    ZorvCoreDecoder = 2,
    ProResDecoder = 3,
    PixelTransformIn = 4,
    LookTransform = 5,
    PixelTransformOut = 6,
};

inline constexpr std::uint8_t transformSlotCount = 7;

// The slot's name for messages. An id above 6 throws INVALID_VALUE "Invalid transformId <id>".
const char* transformName(TransformId id);

} // namespace QorLib::Sdk
