// Type identities of the core interfaces.
#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/Sdk.h"

namespace ZorvImageSdk {

Types::UUID IInterfaceObject::interfaceId() {
    return Types::UUID::fromString("6f1c0d52-8a43-4e0b-9d57-1b2e7c9a0f31");
}
Types::UUID IInterfaceObject::typeId() const {
    return interfaceId();
}

Types::UUID ILogListener::interfaceId() {
    return Types::UUID::fromString("0b9e4a7d-3c21-4f68-a5d2-7e81c4f09b16");
}
Types::UUID ILogListener::typeId() const {
    return interfaceId();
}

namespace Metadata {
Types::UUID IPropertyValue::interfaceId() {
    return Types::UUID::fromString("c3a85e14-6f02-47b9-8e1d-52d9b07a6c48");
}
Types::UUID IPropertyValue::typeId() const {
    return interfaceId();
}

Types::UUID IMetaElement::interfaceId() {
    return Types::UUID::fromString("91e2d7b0-4c6a-4a35-b8f3-0d7c2e5a9f64");
}
Types::UUID IMetaElement::typeId() const {
    return interfaceId();
}
} // namespace Metadata

} // namespace ZorvImageSdk
