// Header templates for typed access to element properties: the cast visitor, property_get, property_set.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyValue.h"
#include "ZorvImageSdk/Result.h"

namespace ZorvImageSdk::Metadata {

namespace detail {

template <class T> inline constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Integer to integer. A signed source enters the target only up to the signed maximum of the
// target's width (so 32767 for 16 bits, also for an unsigned target); an unsigned source up to
// the unsigned maximum of that width, taken bit for bit (so an unsigned 32-bit value fills a
// signed 32-bit target as is, and an unsigned 64-bit value above 2^63-1 becomes negative).
template <class Target, class Source> bool castInteger(Source value, Target& out) noexcept {
    using SignedTarget = std::make_signed_t<Target>;
    using UnsignedTarget = std::make_unsigned_t<Target>;
    if constexpr (std::is_signed_v<Source>) {
        const auto v = static_cast<int64_t>(value);
        const int64_t lowest = std::is_signed_v<Target> ? std::numeric_limits<SignedTarget>::min() : 0;
        if (v < lowest || v > static_cast<int64_t>(std::numeric_limits<SignedTarget>::max()))
            return false;
        out = static_cast<Target>(v);
    } else {
        const auto v = static_cast<uint64_t>(value);
        if (v > static_cast<uint64_t>(std::numeric_limits<UnsignedTarget>::max()))
            return false;
        out = static_cast<Target>(static_cast<UnsignedTarget>(v));
    }
    return true;
}

// Integers of up to 16 bits always fit a float; wider ones only within +-2^24, where a float
// still holds every integer exactly.
template <class Source> bool castToFloat(Source value, float& out) noexcept {
    constexpr int64_t exactLimit = 16777216;
    if constexpr (sizeof(Source) > 2) {
        if constexpr (std::is_signed_v<Source>) {
            if (static_cast<int64_t>(value) < -exactLimit || static_cast<int64_t>(value) > exactLimit)
                return false;
        } else {
            if (static_cast<uint64_t>(value) > static_cast<uint64_t>(exactLimit))
                return false;
        }
    }
    out = static_cast<float>(value);
    return true;
}

// Converts a stored value to T by the SDK's cast rules:
// - integer targets take bool (0, 1) and integers as castInteger allows;
// - bool takes bool and every integer kind (non-zero is true);
// - float takes float and integers as castToFloat allows, never bool;
// - text (std::string), rational, blob, the three arrays and UUID take only their own kind.
template <class T> class PropertyCastVisitor final : public IPropertyValueVisitor {
public:
    bool converted = false;
    T value{};

    void visit(bool v) override {
        if constexpr (std::is_same_v<T, bool>)
            set(v);
        else if constexpr (isInteger<T>)
            set(static_cast<T>(v ? 1 : 0));
    }
    void visit(int8_t v) override { integer(v); }
    void visit(uint8_t v) override { integer(v); }
    void visit(int16_t v) override { integer(v); }
    void visit(uint16_t v) override { integer(v); }
    void visit(int32_t v) override { integer(v); }
    void visit(uint32_t v) override { integer(v); }
    void visit(int64_t v) override { integer(v); }
    void visit(uint64_t v) override { integer(v); }
    void visit(const Types::Rational& v) override { same(v); }
    void visit(float v) override { same(v); }
    void visit(const char* data, std::size_t size) override {
        if constexpr (std::is_same_v<T, std::string>)
            set(std::string(data, size));
    }
    void visit(const Types::Blob& v) override { same(v); }
    void visit(const Types::BlobArray& v) override { same(v); }
    void visit(const Types::FloatArray& v) override { same(v); }
    void visit(const Types::UInt16Array& v) override { same(v); }
    void visit(const Types::UUID& v) override { same(v); }

private:
    template <class V> void set(V&& v) {
        value = std::forward<V>(v);
        converted = true;
    }
    template <class S> void integer(S v) {
        if constexpr (std::is_same_v<T, bool>)
            set(v != 0);
        else if constexpr (isInteger<T>)
            converted = castInteger(v, value);
        else if constexpr (std::is_same_v<T, float>)
            converted = castToFloat(v, value);
    }
    template <class S> void same(const S& v) {
        if constexpr (std::is_same_v<T, S>)
            set(v);
    }
};

} // namespace detail

// Optional read: false when the property is unset or does not convert; out is then unchanged.
template <class T> bool property_get(const IMetaElement& element, const char* name, T& out) {
    const SharedPtr<IPropertyValue> stored = element.property(name);
    if (!stored)
        return false;
    detail::PropertyCastVisitor<T> visitor;
    stored->accept(visitor);
    if (!visitor.converted)
        return false;
    out = std::move(visitor.value);
    return true;
}

template <class T, class E> bool property_get(const SharedPtr<E>& element, const char* name, T& out) {
    return element && property_get<T>(*element, name, out);
}

// Mandatory read: throws E (normally Result) when the property is unset or does not convert.
template <class T, class E = Result> T property_get(const IMetaElement& element, const char* name) {
    const SharedPtr<IPropertyValue> stored = element.property(name);
    if (!stored)
        throw E(Result::MissingMetadata, std::string("Element '") + element.name() + "' doesn't have '" +
                                             name + "' property value set.");
    detail::PropertyCastVisitor<T> visitor;
    stored->accept(visitor);
    if (!visitor.converted)
        throw E(Result::InvalidArgument, std::string("Element's '") + element.name() + "' property '" + name +
                                             "' cannot be casted to '" + typeid(T).name() + "'.");
    return std::move(visitor.value);
}

template <class T, class E = Result, class Elem>
T property_get(const SharedPtr<Elem>& element, const char* name) {
    if (!element)
        throw E(Result::MissingMetadata, std::string("Element doesn't exist for property '") + name + "'.");
    return property_get<T, E>(*element, name);
}

// Write: wraps the value and sets it, replacing an earlier value of that name.
template <class T> void property_set(IMetaElement& element, const char* name, const T& value) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>)
        element.setProperty(name, makePropertyValue(value.data(), value.size()));
    else
        element.setProperty(name, makePropertyValue(value));
}

template <class T, class E> void property_set(const SharedPtr<E>& element, const char* name, const T& value) {
    if (element)
        property_set<T>(*element, name, value);
}

} // namespace ZorvImageSdk::Metadata
