// Typed property values of metadata elements: the seventeen stored kinds, their visitor and makers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZorvImageSdk/InterfaceObject.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Metadata {

enum class PropertyKind : uint8_t {
    Bool,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Rational,
    Float,
    String,
    Blob,
    BlobArray,
    FloatArray,
    UInt16Array,
    UUID,
};

// Name of a kind as used in the XML form ("bool", "u32", "text", ...).
const char* kindName(PropertyKind kind) noexcept;

// One visit operation per stored kind. A text is handed over as characters and length.
class IPropertyValueVisitor {
public:
    virtual void visit(bool value) = 0;
    virtual void visit(int8_t value) = 0;
    virtual void visit(uint8_t value) = 0;
    virtual void visit(int16_t value) = 0;
    virtual void visit(uint16_t value) = 0;
    virtual void visit(int32_t value) = 0;
    virtual void visit(uint32_t value) = 0;
    virtual void visit(int64_t value) = 0;
    virtual void visit(uint64_t value) = 0;
    virtual void visit(const Types::Rational& value) = 0;
    virtual void visit(float value) = 0;
    virtual void visit(const char* data, std::size_t size) = 0;
    virtual void visit(const Types::Blob& value) = 0;
    virtual void visit(const Types::BlobArray& value) = 0;
    virtual void visit(const Types::FloatArray& value) = 0;
    virtual void visit(const Types::UInt16Array& value) = 0;
    virtual void visit(const Types::UUID& value) = 0;

protected:
    ~IPropertyValueVisitor() = default;
};

// An immutable value; setting a property replaces the value object.
class IPropertyValue : public IInterfaceObject {
public:
    virtual PropertyKind kind() const noexcept = 0;
    virtual void accept(IPropertyValueVisitor& visitor) const = 0;

    Types::UUID typeId() const override;
    static Types::UUID interfaceId();
};

SharedPtr<IPropertyValue> makePropertyValue(bool value);
SharedPtr<IPropertyValue> makePropertyValue(int8_t value);
SharedPtr<IPropertyValue> makePropertyValue(uint8_t value);
SharedPtr<IPropertyValue> makePropertyValue(int16_t value);
SharedPtr<IPropertyValue> makePropertyValue(uint16_t value);
SharedPtr<IPropertyValue> makePropertyValue(int32_t value);
SharedPtr<IPropertyValue> makePropertyValue(uint32_t value);
SharedPtr<IPropertyValue> makePropertyValue(int64_t value);
SharedPtr<IPropertyValue> makePropertyValue(uint64_t value);
SharedPtr<IPropertyValue> makePropertyValue(const Types::Rational& value);
SharedPtr<IPropertyValue> makePropertyValue(float value);
// Text of the given length; may hold NUL bytes.
SharedPtr<IPropertyValue> makePropertyValue(const char* data, std::size_t size);
// NUL-terminated text. Declared so a literal does not decay to the bool overload.
SharedPtr<IPropertyValue> makePropertyValue(const char* text);
SharedPtr<IPropertyValue> makePropertyValue(std::string_view text);
SharedPtr<IPropertyValue> makePropertyValue(Types::Blob value);
SharedPtr<IPropertyValue> makePropertyValue(Types::BlobArray value);
SharedPtr<IPropertyValue> makePropertyValue(Types::FloatArray value);
SharedPtr<IPropertyValue> makePropertyValue(Types::UInt16Array value);
SharedPtr<IPropertyValue> makePropertyValue(const Types::UUID& value);

} // namespace ZorvImageSdk::Metadata
