// Property value objects of the seventeen stored kinds.
#include <cstring>
#include <string>

#include "ZorvImageSdk/Metadata/PropertyValue.h"

namespace ZorvImageSdk::Metadata {

namespace {

template <PropertyKind Kind, class T> class Value final : public Object<IPropertyValue> {
public:
    explicit Value(T v) : value_(std::move(v)) {}
    PropertyKind kind() const noexcept override { return Kind; }
    void accept(IPropertyValueVisitor& visitor) const override { visitor.visit(value_); }

private:
    T value_;
};

class TextValue final : public Object<IPropertyValue> {
public:
    explicit TextValue(std::string v) : value_(std::move(v)) {}
    PropertyKind kind() const noexcept override { return PropertyKind::String; }
    void accept(IPropertyValueVisitor& visitor) const override {
        visitor.visit(value_.data(), value_.size());
    }

private:
    std::string value_;
};

template <PropertyKind Kind, class T> SharedPtr<IPropertyValue> make(T v) {
    return makeShared<Value<Kind, T>>(std::move(v));
}

} // namespace

const char* kindName(PropertyKind kind) noexcept {
    switch (kind) {
    case PropertyKind::Bool:
        return "bool";
    case PropertyKind::Int8:
        return "i8";
    case PropertyKind::UInt8:
        return "u8";
    case PropertyKind::Int16:
        return "i16";
    case PropertyKind::UInt16:
        return "u16";
    case PropertyKind::Int32:
        return "i32";
    case PropertyKind::UInt32:
        return "u32";
    case PropertyKind::Int64:
        return "i64";
    case PropertyKind::UInt64:
        return "u64";
    case PropertyKind::Rational:
        return "rational";
    case PropertyKind::Float:
        return "float";
    case PropertyKind::String:
        return "text";
    case PropertyKind::Blob:
        return "blob";
    case PropertyKind::BlobArray:
        return "blobArray";
    case PropertyKind::FloatArray:
        return "floatArray";
    case PropertyKind::UInt16Array:
        return "u16Array";
    case PropertyKind::UUID:
        return "uuid";
    }
    return "unknown";
}

SharedPtr<IPropertyValue> makePropertyValue(bool v) {
    return make<PropertyKind::Bool>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(int8_t v) {
    return make<PropertyKind::Int8>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(uint8_t v) {
    return make<PropertyKind::UInt8>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(int16_t v) {
    return make<PropertyKind::Int16>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(uint16_t v) {
    return make<PropertyKind::UInt16>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(int32_t v) {
    return make<PropertyKind::Int32>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(uint32_t v) {
    return make<PropertyKind::UInt32>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(int64_t v) {
    return make<PropertyKind::Int64>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(uint64_t v) {
    return make<PropertyKind::UInt64>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(const Types::Rational& v) {
    return make<PropertyKind::Rational>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(float v) {
    return make<PropertyKind::Float>(v);
}
SharedPtr<IPropertyValue> makePropertyValue(const char* data, std::size_t size) {
    return makeShared<TextValue>(data ? std::string(data, size) : std::string());
}
SharedPtr<IPropertyValue> makePropertyValue(const char* text) {
    return makeShared<TextValue>(text ? std::string(text) : std::string());
}
SharedPtr<IPropertyValue> makePropertyValue(std::string_view text) {
    return makeShared<TextValue>(std::string(text));
}
SharedPtr<IPropertyValue> makePropertyValue(Types::Blob v) {
    return make<PropertyKind::Blob>(std::move(v));
}
SharedPtr<IPropertyValue> makePropertyValue(Types::BlobArray v) {
    return make<PropertyKind::BlobArray>(std::move(v));
}
SharedPtr<IPropertyValue> makePropertyValue(Types::FloatArray v) {
    return make<PropertyKind::FloatArray>(std::move(v));
}
SharedPtr<IPropertyValue> makePropertyValue(Types::UInt16Array v) {
    return make<PropertyKind::UInt16Array>(std::move(v));
}
SharedPtr<IPropertyValue> makePropertyValue(const Types::UUID& v) {
    return make<PropertyKind::UUID>(v);
}

} // namespace ZorvImageSdk::Metadata
