// Reflection descriptors and the accessor layer: walks, scratch paths, casts and the error texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZorvImageSdk/Metadata/Accessor.h"
#include "ZorvImageSdk/Transform/FakeTransformFactory.h"
#include "ZorvImageSdk/Transform/UserPixelMask.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;

namespace {

std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Result& r) {
        return r.msg();
    }
    return "(nothing thrown)";
}

SharedPtr<Reflect::MetaDescriptor> tree() {
    auto root = Reflect::makeMetaDescriptor("params");
    auto crop = root->addSubDescriptor("crop");
    crop->addSubDescriptor("width")->addNumericRange(makePropertyValue(uint32_t{1}),
                                                     makePropertyValue(uint32_t{8}));
    auto mask = root->addSubDescriptor("mask");
    mask->addSubDescriptor("pixelCoordinate")->addSubDescriptor("x");
    root->addSubDescriptor("mode")->addEnum({makePropertyValue("a"), makePropertyValue("b")});
    return root;
}

} // namespace

TEST(ReflectTest, AccessorsWalkTheDescriptorTree) {
    const OwningSubElementAccessor root = makeAccessor("params", tree());
    EXPECT_STREQ(root.root()->name(), "params");
    const SubElementAccessor crop(root, "crop");
    const PropertyAccessor width(crop, "width");
    const auto range = Reflect::constraint<Reflect::INumericRangeConstraint>(*width.descriptor());
    EXPECT_EQ(Reflect::cast<uint32_t>(range->maximum()), 8u);
    EXPECT_EQ(crop.path().to_string(), "crop");
    // Nothing was added to the scratch tree by the walk itself.
    EXPECT_EQ(root.root()->subElementCount(), 0u);

    const SubElementAccessor mask(root, "mask");
    Transform::ZorvRawDecoder::UserPixelMask::append(*mask.lockElementReference(), 0, 0);
    const SubElementAccessor first(mask, std::size_t{0});
    EXPECT_EQ(first.path().to_string(), "mask/[0]");
    EXPECT_STREQ(first.descriptor()->tag(), "pixelCoordinate");
    const PropertyAccessor x(first, "x");
    EXPECT_STREQ(x.descriptor()->tag(), "x");

    const auto entries =
        Reflect::constraint<Reflect::IEnumConstraint>(*PropertyAccessor(root, "mode").descriptor());
    ASSERT_EQ(entries->entryCount(), 2u);
    EXPECT_STREQ(Reflect::cast<const char*>(entries->entry(1)), "b");
}

TEST(ReflectTest, RootFallsBackToTheRegisteredDescriptor) {
    Reflect::registerMetaDescriptor(tree());
    EXPECT_STREQ(makeAccessor("params", {}).descriptor()->tag(), "params");
    Reflect::clearMetaDescriptors();
    EXPECT_EQ(thrownText([] { makeAccessor("params", {}); }),
              "Failed to find a constraint for element 'params'.");
}

TEST(ReflectTest, ErrorTexts) {
    const OwningSubElementAccessor root = makeAccessor("params", tree());
    const SubElementAccessor mask(root, "mask");
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {"missing sub-descriptor", [&] { SubElementAccessor(root, "nope"); },
         "Could not find constraint for sub element 'nope'."},
        {"missing property descriptor", [&] { PropertyAccessor(root, "nope"); },
         "Could not find constraint for sub element 'nope'."},
        {"indexed element absent", [&] { SubElementAccessor(mask, std::size_t{3}); },
         "Element by the referenced path 'mask/[3]' does not exist."},
        {"scratch path with an index step",
         [&] { root.path().withName("mask").withIndex(2).withName("x").lockElementReference(root.root()); },
         "Cannot create sub element as the sub element tag is missing in the path 'mask/[2]/x'."},
        {"no numeric range",
         [&] {
             Reflect::constraint<Reflect::INumericRangeConstraint>(
                 *PropertyAccessor(root, "mode").descriptor());
         },
         "Meta descriptor for tag 'mode' does not have "
         "'N12ZorvImageSdk8Metadata7Reflect23INumericRangeConstraintE' "
         "constraint."},
        {"no enum", [&] { Reflect::constraint<Reflect::IEnumConstraint>(*root.descriptor()); },
         "Meta descriptor for tag 'params' does not have "
         "'N12ZorvImageSdk8Metadata7Reflect15IEnumConstraintE' "
         "constraint."},
        {"no length", [&] { Reflect::constraint<Reflect::ILengthConstraint>(*root.descriptor()); },
         "Meta descriptor for tag 'params' does not have "
         "'N12ZorvImageSdk8Metadata7Reflect17ILengthConstraintE' "
         "constraint."},
        {"cast to u32", [] { Reflect::cast<uint32_t>(makePropertyValue(int32_t{-1})); },
         "Property cannot be casted to 'j'."},
        {"cast to float", [] { Reflect::cast<float>(makePropertyValue(true)); },
         "Property cannot be casted to 'f'."},
        {"cast of nothing", [] { Reflect::cast<uint8_t>({}); }, "Property cannot be casted to 'h'."},
        {"text from a number", [] { Reflect::cast<const char*>(makePropertyValue(uint8_t{1})); },
         "Property cannot be casted to 'PKc'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownText(c.call), c.text) << c.what;
}

TEST(ReflectTest, ScratchPathsAreCreatedByName) {
    const OwningSubElementAccessor root = makeAccessor("params", tree());
    const SubElementPath path = root.path().withName("mask").withName("inner");
    const SharedPtr<IMetaElement> made = path.lockElementReference(root.root());
    EXPECT_STREQ(made->name(), "inner");
    EXPECT_EQ(path.lockElementReference(root.root()), made); // found, not made twice
    EXPECT_EQ(root.root()->subElementCount(), 1u);
}

TEST(ReflectTest, FakeFactoryHandsOutWhatItWasGiven) {
    auto factory = makeShared<Transform::FakeTransformFactory>();
    EXPECT_FALSE(factory->parametersConstraints());
    auto metadata = makeMetaElement("input");
    factory->setMetadata(metadata);
    factory->setParametersConstraints(tree());
    EXPECT_STREQ(factory->metadata()->name(), "input");
    EXPECT_STREQ(factory->parametersConstraints()->tag(), "params");
}
