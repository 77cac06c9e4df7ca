// Property and child access shared by the element converters: required and optional reads into the
// library's records, writes of optional fields, and the first child of a name.
#pragma once

#include "Result.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>

#include <optional>
#include <string>
#include <utility>

namespace QorLib::Sdk::ElementAccess {

namespace Meta = ZorvImageSdk::Metadata;

// Throws the SDK's Result with its own texts; the public converters turn it into ErrorValue.
template <class T> T required(const Meta::IMetaElement& element, const char* name) {
    return Meta::property_get<T, ZorvImageSdk::Result>(element, name);
}

// A missing or non-converting value leaves the field as it was.
template <class T>
void optional(const Meta::IMetaElement& element, const char* name, std::optional<T>& field) {
    T value{};
    if (Meta::property_get<T>(element, name, value))
        field = std::move(value);
}

template <class T> void set(Meta::IMetaElement& element, const char* name, const T& value) {
    Meta::property_set<T>(element, name, value);
}

template <class T>
void setIfPresent(Meta::IMetaElement& element, const char* name, const std::optional<T>& field) {
    if (field)
        Meta::property_set<T>(element, name, *field);
}

// The first child of that name, or INVALID_VALUE naming the element and the child.
inline ZorvImageSdk::SharedPtr<Meta::IMetaElement> requiredChild(const Meta::IMetaElement& element,
                                                                 const char* name) {
    auto child = element.subElement(name);
    if (!child)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "Element '" << element.name() << "' doesn't have '" << name << "' sub element.");
    return child;
}

// Appends a fully built child; appending a new element to a tree cannot fail.
inline void append(Meta::IMetaElement& parent, ZorvImageSdk::SharedPtr<Meta::IMetaElement> child) {
    parent.append(std::move(child));
}

} // namespace QorLib::Sdk::ElementAccess
