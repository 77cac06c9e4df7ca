// Reflection accessors: path walks over the scratch tree and descriptor look-ups.
#include "ZorvImageSdk/Metadata/Accessor.h"

namespace ZorvImageSdk::Metadata {

namespace {

[[noreturn]] void noSubDescriptor(const std::string& name) {
    throw Result(Result::MissingMetadata, "Could not find constraint for sub element '" + name + "'.");
}

SharedPtr<IMetaElement> stepDown(const SharedPtr<IMetaElement>& element, const SubElementPath::Step& step) {
    return step.byIndex ? element->subElement(step.index) : element->subElement(step.name.c_str());
}

} // namespace

SubElementPath SubElementPath::withName(const char* name) const {
    SubElementPath path = *this;
    path.steps_.push_back({name ? name : "", 0, false});
    return path;
}

SubElementPath SubElementPath::withIndex(std::size_t index) const {
    SubElementPath path = *this;
    path.steps_.push_back({{}, index, true});
    return path;
}

std::string SubElementPath::to_string() const {
    std::string text;
    for (const Step& step : steps_) {
        if (!text.empty())
            text += '/';
        text += step.byIndex ? "[" + std::to_string(step.index) + "]" : step.name;
    }
    return text;
}

SharedPtr<IMetaElement> SubElementPath::find(const SharedPtr<IMetaElement>& root) const {
    SharedPtr<IMetaElement> element = root;
    for (const Step& step : steps_) {
        if (!element)
            return {};
        element = stepDown(element, step);
    }
    return element;
}

SharedPtr<IMetaElement> SubElementPath::lockElementReference(const SharedPtr<IMetaElement>& root) const {
    SharedPtr<IMetaElement> element = root;
    for (const Step& step : steps_) {
        SharedPtr<IMetaElement> next = stepDown(element, step);
        if (!next) {
            if (step.byIndex)
                throw Result(Result::InvalidArgument,
                             "Cannot create sub element as the sub element tag is missing in the path '" +
                                 to_string() + "'.");
            next = element->createSubElement(step.name.c_str());
        }
        element = next;
    }
    return element;
}

SharedPtr<Reflect::IMetaDescriptor> ElementAccessor::subDescriptor(const ElementAccessor& parent,
                                                                   const char* name) {
    SharedPtr<Reflect::IMetaDescriptor> sub = parent.descriptor()->subDescriptor(name);
    if (!sub)
        noSubDescriptor(name ? name : "");
    return sub;
}

OwningSubElementAccessor::OwningSubElementAccessor(const char* tag,
                                                   SharedPtr<Reflect::IMetaDescriptor> descriptor)
    : ElementAccessor(makeMetaElement(tag), std::move(descriptor), SubElementPath()) {}

OwningSubElementAccessor makeAccessor(const char* tag, SharedPtr<Reflect::IMetaDescriptor> descriptor) {
    if (!descriptor)
        descriptor = Reflect::metaDescriptor(tag);
    if (!descriptor)
        throw Result(Result::MissingMetadata,
                     std::string("Failed to find a constraint for element '") + tag + "'.");
    return OwningSubElementAccessor(tag, std::move(descriptor));
}

SubElementAccessor::SubElementAccessor(const ElementAccessor& parent, const char* name)
    : ElementAccessor(parent.root(), subDescriptor(parent, name), parent.path().withName(name)) {}

namespace {

// The sub-element at index below the parent's element in the scratch tree, or a Result.
SharedPtr<IMetaElement> indexedElement(const ElementAccessor& parent, std::size_t index) {
    const SubElementPath path = parent.path().withIndex(index);
    SharedPtr<IMetaElement> element = path.find(parent.root());
    if (!element)
        throw Result(Result::OutOfBounds,
                     "Element by the referenced path '" + path.to_string() + "' does not exist.");
    return element;
}

} // namespace

SubElementAccessor::SubElementAccessor(const ElementAccessor& parent, std::size_t index)
    : ElementAccessor(parent.root(), subDescriptor(parent, indexedElement(parent, index)->name()),
                      parent.path().withIndex(index)) {}

PropertyAccessor::PropertyAccessor(const ElementAccessor& parent, const char* name)
    : descriptor_(parent.descriptor()->subDescriptor(name)), name_(name ? name : "") {
    if (!descriptor_)
        noSubDescriptor(name_);
}

} // namespace ZorvImageSdk::Metadata
