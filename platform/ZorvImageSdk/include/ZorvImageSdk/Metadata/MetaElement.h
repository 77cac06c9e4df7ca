// Metadata element trees: named elements holding named property values and ordered sub-elements.
#pragma once

#include <cstddef>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"

namespace ZorvImageSdk::Metadata {

// Properties keep their first insertion order (replacing a value keeps its place); sub-elements
// keep their order and may share names. Not synchronised: one thread changes a tree at a time.
class IMetaElement : public IInterfaceObject {
public:
    virtual const char* name() const noexcept = 0;

    // Property by name; empty when unset.
    virtual SharedPtr<IPropertyValue> property(const char* name) const = 0;
    virtual std::size_t propertyCount() const noexcept = 0;
    // Name and value at an index; null and empty out of range.
    virtual const char* propertyName(std::size_t index) const noexcept = 0;
    virtual SharedPtr<IPropertyValue> propertyValue(std::size_t index) const = 0;
    // Sets or replaces; an empty value removes the property.
    virtual void setProperty(const char* name, SharedPtr<IPropertyValue> value) = 0;
    virtual bool removeProperty(const char* name) = 0;

    virtual std::size_t subElementCount() const noexcept = 0;
    virtual std::size_t subElementCount(const char* name) const noexcept = 0;
    // Empty when there is no such sub-element.
    virtual SharedPtr<IMetaElement> subElement(std::size_t index) const = 0;
    virtual SharedPtr<IMetaElement> subElement(const char* name) const = 0;
    virtual SharedPtr<IMetaElement> subElement(const char* name, std::size_t index) const = 0;
    // Makes a new empty element of that name, appends it and returns it.
    virtual SharedPtr<IMetaElement> createSubElement(const char* name) = 0;
    // Appends a shared reference (not a copy). Fails for an empty element and for one that
    // would make the tree contain itself.
    virtual Result append(SharedPtr<IMetaElement> element) = 0;
    virtual Result removeSubElement(std::size_t index) = 0;

    // Deep copy of the tree, renamed when newName is given (values are shared, they are immutable).
    virtual SharedPtr<IMetaElement> copy(const char* newName = nullptr) const = 0;

    Types::UUID typeId() const override;
    static Types::UUID interfaceId();
};

SharedPtr<IMetaElement> makeMetaElement(const char* name);

} // namespace ZorvImageSdk::Metadata
