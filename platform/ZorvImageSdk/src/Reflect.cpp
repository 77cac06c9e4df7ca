// Reflection descriptors: the programmable descriptor and the library's descriptors by tag.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ZorvImageSdk/Metadata/Reflect.h"

namespace ZorvImageSdk::Metadata::Reflect {

namespace {

class NumericRange final : public Object<INumericRangeConstraint> {
public:
    NumericRange(SharedPtr<IPropertyValue> minimum, SharedPtr<IPropertyValue> maximum)
        : minimum_(std::move(minimum)), maximum_(std::move(maximum)) {}
    SharedPtr<IPropertyValue> minimum() const override { return minimum_; }
    SharedPtr<IPropertyValue> maximum() const override { return maximum_; }

private:
    SharedPtr<IPropertyValue> minimum_;
    SharedPtr<IPropertyValue> maximum_;
};

class EnumList final : public Object<IEnumConstraint> {
public:
    explicit EnumList(std::vector<SharedPtr<IPropertyValue>> entries) : entries_(std::move(entries)) {}
    std::size_t entryCount() const override { return entries_.size(); }
    SharedPtr<IPropertyValue> entry(std::size_t index) const override {
        return index < entries_.size() ? entries_[index] : SharedPtr<IPropertyValue>();
    }

private:
    std::vector<SharedPtr<IPropertyValue>> entries_;
};

class Length final : public Object<ILengthConstraint> {
public:
    Length(uint64_t minimum, uint64_t maximum) : minimum_(minimum), maximum_(maximum) {}
    uint64_t minimum() const override { return minimum_; }
    uint64_t maximum() const override { return maximum_; }

private:
    uint64_t minimum_;
    uint64_t maximum_;
};

class Descriptor final : public Object<MetaDescriptor> {
public:
    explicit Descriptor(std::string tag) : tag_(std::move(tag)) {}

    const char* tag() const noexcept override { return tag_.c_str(); }
    bool isAvailable() const override { return available_; }
    SharedPtr<IMetaDescriptor> subDescriptor(const char* name) const override {
        for (const auto& sub : subs_) {
            if (name && tag_of(sub) == name)
                return sub;
        }
        return {};
    }
    SharedPtr<IPropertyValue> defaultValue() const override { return default_; }
    std::size_t constraintCount() const override { return constraints_.size(); }
    SharedPtr<IConstraint> constraint(std::size_t index) const override {
        return index < constraints_.size() ? constraints_[index] : SharedPtr<IConstraint>();
    }

    void setAvailable(bool available) override { available_ = available; }
    void setDefaultValue(SharedPtr<IPropertyValue> value) override { default_ = std::move(value); }
    SharedPtr<MetaDescriptor> addSubDescriptor(const char* tag) override {
        SharedPtr<MetaDescriptor> sub = makeMetaDescriptor(tag);
        for (auto& existing : subs_) {
            if (tag_of(existing) == tag) {
                existing = sub;
                return sub;
            }
        }
        subs_.push_back(sub);
        return sub;
    }
    void addNumericRange(SharedPtr<IPropertyValue> minimum, SharedPtr<IPropertyValue> maximum) override {
        constraints_.push_back(makeShared<NumericRange>(std::move(minimum), std::move(maximum)));
    }
    void addEnum(std::vector<SharedPtr<IPropertyValue>> entries) override {
        constraints_.push_back(makeShared<EnumList>(std::move(entries)));
    }
    void addLength(uint64_t minimum, uint64_t maximum) override {
        constraints_.push_back(makeShared<Length>(minimum, maximum));
    }

private:
    static std::string tag_of(const SharedPtr<MetaDescriptor>& d) { return d->tag(); }

    std::string tag_;
    bool available_ = true;
    SharedPtr<IPropertyValue> default_;
    std::vector<SharedPtr<MetaDescriptor>> subs_;
    std::vector<SharedPtr<IConstraint>> constraints_;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, SharedPtr<IMetaDescriptor>> byTag;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

SharedPtr<MetaDescriptor> makeMetaDescriptor(const char* tag) {
    return makeShared<Descriptor>(tag ? tag : "");
}

SharedPtr<IMetaDescriptor> metaDescriptor(const char* tag) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.byTag.find(tag ? tag : "");
    return it == r.byTag.end() ? SharedPtr<IMetaDescriptor>() : it->second;
}

void registerMetaDescriptor(SharedPtr<IMetaDescriptor> descriptor) {
    if (!descriptor)
        return;
    std::string tag = descriptor->tag();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.byTag[std::move(tag)] = std::move(descriptor);
}

void clearMetaDescriptors() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.byTag.clear();
}

} // namespace ZorvImageSdk::Metadata::Reflect
