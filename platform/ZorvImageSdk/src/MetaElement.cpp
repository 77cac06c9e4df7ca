// The metadata element: ordered properties and ordered, shared sub-elements.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ZorvImageSdk/Metadata/MetaElement.h"

namespace ZorvImageSdk::Metadata {

namespace {

class MetaElement final : public Object<IMetaElement> {
public:
    explicit MetaElement(std::string name) : name_(std::move(name)) {}

    const char* name() const noexcept override { return name_.c_str(); }

    SharedPtr<IPropertyValue> property(const char* name) const override {
        const auto it = findProperty(name);
        return it == properties_.end() ? SharedPtr<IPropertyValue>() : it->second;
    }
    std::size_t propertyCount() const noexcept override { return properties_.size(); }
    const char* propertyName(std::size_t index) const noexcept override {
        return index < properties_.size() ? properties_[index].first.c_str() : nullptr;
    }
    SharedPtr<IPropertyValue> propertyValue(std::size_t index) const override {
        return index < properties_.size() ? properties_[index].second : SharedPtr<IPropertyValue>();
    }
    void setProperty(const char* name, SharedPtr<IPropertyValue> value) override {
        if (!name)
            return;
        if (!value) {
            removeProperty(name);
            return;
        }
        const auto it = findProperty(name);
        if (it != properties_.end())
            properties_[static_cast<std::size_t>(it - properties_.begin())].second = std::move(value);
        else
            properties_.emplace_back(name, std::move(value));
    }
    bool removeProperty(const char* name) override {
        const auto it = findProperty(name);
        if (it == properties_.end())
            return false;
        properties_.erase(it);
        return true;
    }

    std::size_t subElementCount() const noexcept override { return children_.size(); }
    std::size_t subElementCount(const char* name) const noexcept override {
        if (!name)
            return 0;
        const std::string_view wanted(name);
        return static_cast<std::size_t>(std::count_if(
            children_.begin(), children_.end(), [wanted](const auto& c) { return c->name() == wanted; }));
    }
    SharedPtr<IMetaElement> subElement(std::size_t index) const override {
        return index < children_.size() ? children_[index] : SharedPtr<IMetaElement>();
    }
    SharedPtr<IMetaElement> subElement(const char* name) const override { return subElement(name, 0); }
    SharedPtr<IMetaElement> subElement(const char* name, std::size_t index) const override {
        if (!name)
            return {};
        for (const auto& child : children_) {
            if (std::string_view(child->name()) == name) {
                if (index == 0)
                    return child;
                --index;
            }
        }
        return {};
    }
    SharedPtr<IMetaElement> createSubElement(const char* name) override {
        SharedPtr<IMetaElement> child = makeMetaElement(name);
        if (child)
            children_.push_back(child);
        return child;
    }
    Result append(SharedPtr<IMetaElement> element) override {
        if (!element)
            return Result(Result::InvalidArgument, "Cannot append an empty element.");
        // A tree that contains itself could never be written or released.
        if (contains(*element, this))
            return Result(Result::InvalidArgument,
                          std::string("Appending element '") + element->name() + "' would make a cycle.");
        children_.push_back(std::move(element));
        return Result::ok();
    }
    Result removeSubElement(std::size_t index) override {
        if (index >= children_.size())
            return Result(Result::OutOfBounds,
                          "Sub-element index " + std::to_string(index) + " is out of range.");
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
        return Result::ok();
    }

    SharedPtr<IMetaElement> copy(const char* newName) const override {
        auto result = makeShared<MetaElement>(newName ? std::string(newName) : name_);
        if (!result)
            return {};
        result->properties_ = properties_;
        for (const auto& child : children_)
            result->children_.push_back(child->copy(nullptr));
        return result;
    }

private:
    using Property = std::pair<std::string, SharedPtr<IPropertyValue>>;

    std::vector<Property>::const_iterator findProperty(const char* name) const {
        if (!name)
            return properties_.end();
        const std::string_view wanted(name);
        return std::find_if(properties_.begin(), properties_.end(),
                            [wanted](const Property& p) { return p.first == wanted; });
    }

    static bool contains(const IMetaElement& tree, const IMetaElement* target) {
        if (&tree == target)
            return true;
        for (std::size_t i = 0; i < tree.subElementCount(); ++i) {
            const SharedPtr<IMetaElement> child = tree.subElement(i);
            if (child && contains(*child, target))
                return true;
        }
        return false;
    }

    std::string name_;
    std::vector<Property> properties_;
    std::vector<SharedPtr<IMetaElement>> children_;
};

} // namespace

SharedPtr<IMetaElement> makeMetaElement(const char* name) {
    return makeShared<MetaElement>(name ? std::string(name) : std::string());
}

} // namespace ZorvImageSdk::Metadata
