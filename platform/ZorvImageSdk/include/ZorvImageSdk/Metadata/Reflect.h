// Reflection descriptors: what values a transform accepts for each parameter element and property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/SharedPtr.h"

// Callers name these classes by their run-time type names in messages, so the namespace and class
// names are part of the interface.
namespace ZorvImageSdk::Metadata::Reflect {

class IConstraint : public IInterfaceObject {};

class INumericRangeConstraint : public IConstraint {
public:
    virtual SharedPtr<IPropertyValue> minimum() const = 0;
    virtual SharedPtr<IPropertyValue> maximum() const = 0;
};

// Allowed values of an enum-valued text property, as texts.
class IEnumConstraint : public IConstraint {
public:
    virtual std::size_t entryCount() const = 0;
    // Empty out of range.
    virtual SharedPtr<IPropertyValue> entry(std::size_t index) const = 0;
};

// Length bounds of a text, blob or array property.
class ILengthConstraint : public IConstraint {
public:
    virtual uint64_t minimum() const = 0;
    virtual uint64_t maximum() const = 0;
};

// One node of the tree that runs parallel to a transform's parameter elements: an element's
// descriptor has a sub-descriptor per sub-element and per property, by name.
class IMetaDescriptor : public IInterfaceObject {
public:
    virtual const char* tag() const noexcept = 0;
    // False when the parameter has no effect for the transform's current input.
    virtual bool isAvailable() const = 0;
    // Empty when there is none of that name.
    virtual SharedPtr<IMetaDescriptor> subDescriptor(const char* name) const = 0;
    // Empty when the parameter has no default.
    virtual SharedPtr<IPropertyValue> defaultValue() const = 0;
    virtual std::size_t constraintCount() const = 0;
    virtual SharedPtr<IConstraint> constraint(std::size_t index) const = 0;
};

// Descriptor that the library holds for a tag, used when a factory hands out none. Empty when
// there is none (the stand-in holds only what registerMetaDescriptor gave it).
SharedPtr<IMetaDescriptor> metaDescriptor(const char* tag);

// Programmable descriptor, for building trees in code (the stand-in's transforms and tests).
// Not synchronised: build the tree before handing it out.
class MetaDescriptor : public IMetaDescriptor {
public:
    virtual void setAvailable(bool available) = 0;
    virtual void setDefaultValue(SharedPtr<IPropertyValue> value) = 0;
    // Adds a sub-descriptor (replacing one of the same tag) and returns it.
    virtual SharedPtr<MetaDescriptor> addSubDescriptor(const char* tag) = 0;
    virtual void addNumericRange(SharedPtr<IPropertyValue> minimum, SharedPtr<IPropertyValue> maximum) = 0;
    virtual void addEnum(std::vector<SharedPtr<IPropertyValue>> entries) = 0;
    virtual void addLength(uint64_t minimum, uint64_t maximum) = 0;
};

// A new descriptor, available, without default or constraints.
SharedPtr<MetaDescriptor> makeMetaDescriptor(const char* tag);

// Sets the descriptor that metaDescriptor answers for its tag; an empty pointer is ignored.
void registerMetaDescriptor(SharedPtr<IMetaDescriptor> descriptor);
// Forgets every registered descriptor.
void clearMetaDescriptors();

} // namespace ZorvImageSdk::Metadata::Reflect
