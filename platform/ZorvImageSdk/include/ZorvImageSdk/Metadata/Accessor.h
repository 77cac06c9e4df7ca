// Header layer for reading a transform's reflection descriptors alongside a scratch parameter tree:
// element paths, element and property accessors, constraint look-up and value casts. Every failure
// throws Result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Reflect.h"
#include "ZorvImageSdk/Result.h"

namespace ZorvImageSdk::Metadata {

namespace detail {

// A text target points into the value (which the caller keeps alive) instead of copying it.
class TextPointerVisitor final : public IPropertyValueVisitor {
public:
    const char* value = nullptr;
    void visit(bool) override {}
    void visit(int8_t) override {}
    void visit(uint8_t) override {}
    void visit(int16_t) override {}
    void visit(uint16_t) override {}
    void visit(int32_t) override {}
    void visit(uint32_t) override {}
    void visit(int64_t) override {}
    void visit(uint64_t) override {}
    void visit(const Types::Rational&) override {}
    void visit(float) override {}
    void visit(const char* data, std::size_t) override { value = data; }
    void visit(const Types::Blob&) override {}
    void visit(const Types::BlobArray&) override {}
    void visit(const Types::FloatArray&) override {}
    void visit(const Types::UInt16Array&) override {}
    void visit(const Types::UUID&) override {}
};

} // namespace detail

namespace Reflect {

// The value converted by the property cast rules; T = const char* points into a text value.
// Throws "Property cannot be casted to '<type>'." for an empty value or one that does not convert.
template <class T> T cast(const SharedPtr<IPropertyValue>& value) {
    if constexpr (std::is_same_v<T, const char*>) {
        detail::TextPointerVisitor visitor;
        if (value)
            value->accept(visitor);
        if (visitor.value)
            return visitor.value;
    } else {
        Metadata::detail::PropertyCastVisitor<T> visitor;
        if (value)
            value->accept(visitor);
        if (visitor.converted)
            return visitor.value;
    }
    throw Result(Result::InvalidArgument,
                 std::string("Property cannot be casted to '") + typeid(T).name() + "'.");
}

// The descriptor's first constraint of kind C; throws when it has none.
template <class C> SharedPtr<C> constraint(const IMetaDescriptor& descriptor) {
    for (std::size_t i = 0; i < descriptor.constraintCount(); ++i) {
        SharedPtr<C> found = safeCast<C>(descriptor.constraint(i));
        if (found)
            return found;
    }
    throw Result(Result::MissingMetadata, std::string("Meta descriptor for tag '") + descriptor.tag() +
                                              "' does not have '" + typeid(C).name() + "' constraint.");
}

} // namespace Reflect

// A path from a root element down: by-name steps take the first sub-element of that tag,
// by-index steps the sub-element at that index.
class SubElementPath {
public:
    struct Step {
        std::string name;
        std::size_t index = 0;
        bool byIndex = false;
    };

    SubElementPath withName(const char* name) const;
    SubElementPath withIndex(std::size_t index) const;
    const std::vector<Step>& steps() const noexcept { return steps_; }

    // "a/b/[0]".
    std::string to_string() const;
    // The element the path reaches below root; empty when a step is missing.
    SharedPtr<IMetaElement> find(const SharedPtr<IMetaElement>& root) const;
    // The same, creating missing by-name steps; a missing by-index step throws.
    SharedPtr<IMetaElement> lockElementReference(const SharedPtr<IMetaElement>& root) const;

private:
    std::vector<Step> steps_;
};

// An element of the scratch tree together with its descriptor.
class ElementAccessor {
public:
    const SharedPtr<Reflect::IMetaDescriptor>& descriptor() const noexcept { return descriptor_; }
    const SharedPtr<IMetaElement>& root() const noexcept { return root_; }
    const SubElementPath& path() const noexcept { return path_; }
    bool isAvailable() const { return descriptor_->isAvailable(); }
    // Makes the accessor's path exist in the scratch tree and returns its element.
    SharedPtr<IMetaElement> lockElementReference() const { return path_.lockElementReference(root_); }

protected:
    ElementAccessor(SharedPtr<IMetaElement> root, SharedPtr<Reflect::IMetaDescriptor> descriptor,
                    SubElementPath path)
        : root_(std::move(root)), descriptor_(std::move(descriptor)), path_(std::move(path)) {}

    // The parent's sub-descriptor of that name; throws when there is none.
    static SharedPtr<Reflect::IMetaDescriptor> subDescriptor(const ElementAccessor& parent, const char* name);

private:
    SharedPtr<IMetaElement> root_;
    SharedPtr<Reflect::IMetaDescriptor> descriptor_;
    SubElementPath path_;
};

// The root accessor: owns a new, empty scratch element of the parameters' root tag.
class OwningSubElementAccessor : public ElementAccessor {
public:
    OwningSubElementAccessor(const char* tag, SharedPtr<Reflect::IMetaDescriptor> descriptor);
};

// Root accessor over descriptor, or over the library's descriptor for tag when descriptor is empty.
// Throws "Failed to find a constraint for element '<tag>'." when there is neither.
OwningSubElementAccessor makeAccessor(const char* tag, SharedPtr<Reflect::IMetaDescriptor> descriptor);

class SubElementAccessor : public ElementAccessor {
public:
    SubElementAccessor(const ElementAccessor& parent, const char* name);
    // The sub-element at index below the parent's element, which must exist in the scratch tree.
    SubElementAccessor(const ElementAccessor& parent, std::size_t index);
};

class PropertyAccessor {
public:
    PropertyAccessor(const ElementAccessor& parent, const char* name);

    const SharedPtr<Reflect::IMetaDescriptor>& descriptor() const noexcept { return descriptor_; }
    const std::string& name() const noexcept { return name_; }
    bool isAvailable() const { return descriptor_->isAvailable(); }

private:
    SharedPtr<Reflect::IMetaDescriptor> descriptor_;
    std::string name_;
};

} // namespace ZorvImageSdk::Metadata
