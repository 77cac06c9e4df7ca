// Type identity of the transform instance interface.
#include "ZorvImageSdk/Transform/TransformInstance.h"

namespace ZorvImageSdk::Transform {

Types::UUID ITransformInstance::interfaceId() {
    return Types::UUID::fromString("facca5d7-c495-4822-a90a-5be557b6c00d");
}
Types::UUID ITransformInstance::typeId() const {
    return interfaceId();
}

} // namespace ZorvImageSdk::Transform
