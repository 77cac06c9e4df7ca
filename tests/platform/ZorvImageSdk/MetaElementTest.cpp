// Element trees: property order and replacement, ordered sub-elements with shared names, copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;

namespace {
std::vector<std::string> propertyNames(const IMetaElement& e) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < e.propertyCount(); ++i)
        names.emplace_back(e.propertyName(i));
    return names;
}
} // namespace

TEST(MetaElementTest, PropertiesKeepTheirFirstPlaceWhenReplaced) {
    auto e = makeMetaElement("descriptor");
    EXPECT_STREQ(e->name(), "descriptor");
    property_set(e, "b", 1u);
    property_set(e, "a", std::string("x"));
    property_set(e, "c", 2.5f);
    property_set(e, "b", 7u);
    EXPECT_EQ(propertyNames(*e), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(property_get<uint32_t>(e, "b"), 7u);
    EXPECT_EQ(property_get<std::string>(e, "a"), "x");
    EXPECT_FALSE(e->property("missing"));
    EXPECT_EQ(e->propertyName(3), nullptr);
    EXPECT_FALSE(e->propertyValue(3));

    EXPECT_TRUE(e->removeProperty("a"));
    EXPECT_FALSE(e->removeProperty("a"));
    e->setProperty("c", {}); // an empty value removes
    EXPECT_EQ(propertyNames(*e), (std::vector<std::string>{"b"}));
}

TEST(MetaElementTest, SubElementsKeepOrderAndAllowDuplicateNames) {
    auto list = makeMetaElement("operatorList");
    auto first = list->createSubElement("cdl");
    property_set(first, "n", 1u);
    list->createSubElement("lut3d");
    auto second = makeMetaElement("cdl");
    property_set(second, "n", 2u);
    ASSERT_TRUE(list->append(second));

    EXPECT_EQ(list->subElementCount(), 3u);
    EXPECT_EQ(list->subElementCount("cdl"), 2u);
    EXPECT_EQ(list->subElementCount("matrix"), 0u);
    EXPECT_STREQ(list->subElement(1)->name(), "lut3d");
    EXPECT_EQ(property_get<uint32_t>(list->subElement("cdl"), "n"), 1u);
    EXPECT_EQ(property_get<uint32_t>(list->subElement("cdl", 1), "n"), 2u);
    EXPECT_FALSE(list->subElement("cdl", 2));
    EXPECT_FALSE(list->subElement(3));
    EXPECT_FALSE(list->subElement(static_cast<const char*>(nullptr)));

    // Appending shares the element: a change through either reference shows in both.
    property_set(second, "n", 3u);
    EXPECT_EQ(property_get<uint32_t>(list->subElement(2), "n"), 3u);

    ASSERT_TRUE(list->removeSubElement(1));
    EXPECT_EQ(list->subElementCount("lut3d"), 0u);
    EXPECT_EQ(list->removeSubElement(5).code(), Result::OutOfBounds);
}

TEST(MetaElementTest, AppendRefusesEmptyElementsAndCycles) {
    auto root = makeMetaElement("root");
    auto child = root->createSubElement("child");
    auto grandChild = child->createSubElement("grandChild");
    EXPECT_FALSE(root->append({}));
    EXPECT_FALSE(root->append(root));
    EXPECT_FALSE(grandChild->append(root));
    EXPECT_FALSE(grandChild->append(child));
    EXPECT_EQ(grandChild->subElementCount(), 0u);
    EXPECT_TRUE(root->append(grandChild)); // a shared sub-tree elsewhere is no cycle
}

TEST(MetaElementTest, CopyIsDeepAndMayRename) {
    auto root = makeMetaElement("root");
    property_set(root, "p", 1u);
    auto child = root->createSubElement("child");
    property_set(child, "q", 2u);

    auto renamed = root->copy("other");
    EXPECT_STREQ(renamed->name(), "other");
    EXPECT_STREQ(root->copy()->name(), "root");
    property_set(child, "q", 5u);
    property_set(root, "p", 9u);
    EXPECT_EQ(property_get<uint32_t>(renamed, "p"), 1u);
    EXPECT_EQ(property_get<uint32_t>(renamed->subElement("child"), "q"), 2u);
}
