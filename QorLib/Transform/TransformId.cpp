// Names of the transform chain's slots.
#include "Transform/TransformId.h"

#include "Result.h"

namespace QorLib::Sdk {

const char* transformName(TransformId id) {
    static constexpr const char* names[transformSlotCount] = {
        "HDE",           "ZorvRawDecoder",   "ZorvCoreDecoder", "ProResDecoder", "PixelTransformIn",
        "LookTransform", "PixelTransformOut"};
    const auto index = static_cast<unsigned>(id);
    if (index >= transformSlotCount) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid transformId " << index);
    }
    return names[index];
}

} // namespace QorLib::Sdk
