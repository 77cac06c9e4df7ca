// Base of every SDK interface object: self-destruction for SharedPtr, a type identity and safe casts.
#pragma once

#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk {

class IInterfaceObject {
public:
    // Ends the object's life; called by SharedPtr when the last reference goes.
    virtual void destroy() = 0;
    // Identity of the interface the object presents; interfaces override it with their own id,
    // implementations normally inherit it.
    virtual Types::UUID typeId() const;

    static Types::UUID interfaceId();

protected:
    virtual ~IInterfaceObject() = default;
};

// Implementation helper: an object that lives on the heap and deletes itself on destroy().
template <class Interface> class Object : public Interface {
public:
    using Interface::Interface;
    void destroy() override { delete this; }
};

// Cast between interfaces of one object. Empty when the object does not implement T; the
// result shares the object's reference count.
template <class T, class U> SharedPtr<T> safeCast(const SharedPtr<U>& object) noexcept {
    if (!object)
        return {};
    T* view = dynamic_cast<T*>(object.get());
    return SharedPtr<T>::aliasing(object, view);
}

// True when the object presents the interface T under its type identity.
template <class T, class U> bool isType(const SharedPtr<U>& object) noexcept {
    return object && object->typeId() == T::interfaceId();
}

} // namespace ZorvImageSdk
