// Looks to element trees and back: operator order, the written layout and what a reader refuses.
#include <gtest/gtest.h>

#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Result.h"
#include "SdkSamples.h"

#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Xml.h>

#include <functional>
#include <string>

using namespace QorLib;
using namespace QorLib::Sdk;
namespace Meta = ZorvImageSdk::Metadata;
namespace P = ZorvImageSdk::Look::Properties;
namespace E = ZorvImageSdk::Look::Elements;
using Converter = StaticIMetaElementConverter;

namespace {

// Only direct children are listed, so one comparison checks which exist, how many there are and in
// what order; grandchildren need a call of their own.
std::vector<std::string> childNames(const MetaElement& e) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < e.subElementCount(); ++i)
        names.push_back(e.subElement(i)->name());
    return names;
}

} // namespace

TEST(LookElementTest, EveryOperatorSurvivesInOrder) {
    LookDescriptor look = SdkSamples::fullLook();
    // The sample's fifth operator is a transform holding a LUT pair. Adding one that holds a
    // colour space puts both forms of ColorSpaceTransform in the tree, at indexes 4 and 5.
    look.operatorList.emplace_back(ColorSpaceTransform{SdkSamples::rec2020Pq});
    const MetaElementPtr e = Converter::toIMetaElement(look);
    EXPECT_STREQ(e->name(), "lookDescriptor");
    EXPECT_EQ(childNames(*e),
              (std::vector<std::string>{"operatorList", "sourceColorSpace", "targetColorSpace"}));
    const MetaElementPtr operators = e->subElement(E::operatorList());
    EXPECT_EQ(childNames(*operators),
              (std::vector<std::string>{"cdl", "matrix", "lut1d", "lut3d", "colorSpaceTransform",
                                        "colorSpaceTransform"}));
    // The explicit std::size_t picks the lookup by index, as subElement is also called with
    // element names.
    EXPECT_EQ(childNames(*operators->subElement(std::size_t{0})),
              (std::vector<std::string>{"satNode", "sopNode"}));
    EXPECT_EQ(childNames(*operators->subElement(std::size_t{4})->subElement(E::customDrtLuts())),
              (std::vector<std::string>{"sdrLut3d", "hdrLut3d"}));
    EXPECT_EQ(childNames(*operators->subElement(std::size_t{5})), std::vector<std::string>{"zorvColorSpace"});

    // The file name has no element.
    LookDescriptor named = look;
    // The name is set on a copy, so the tree in e, written without it, stays the reference.
    // Comparing both as XML text covers the whole tree rather than chosen fields.
    named.lookFilename = "day.klk";
    EXPECT_EQ(Meta::to_xml(Converter::toIMetaElement(named), true).str(), Meta::to_xml(e, true).str());

    EXPECT_EQ(Converter::toLookDescriptor(*e), look);
    const LookDescriptor empty;
    // A look without operators must still write an empty operatorList element, because the reader
    // refuses a look where that element is missing.
    const MetaElementPtr emptyElement = Converter::toIMetaElement(empty);
    EXPECT_EQ(emptyElement->subElement(E::operatorList())->subElementCount(), 0u);
    EXPECT_EQ(Converter::toLookDescriptor(*emptyElement), empty);
}

TEST(LookElementTest, BareLutWritesOnlyItsRequiredProperties) {
    LookDescriptor look;
    look.operatorList.emplace_back(SdkSamples::smallLut(0));
    const MetaElementPtr lut =
        Converter::toIMetaElement(look)->subElement(E::operatorList())->subElement(std::size_t{0});
    // This stops the test if the count is off, since the lines below index the properties. The
    // order is checked as well as the names, and optional LUT fields that are unset must leave no
    // property behind.
    ASSERT_EQ(lut->propertyCount(), 3u);
    EXPECT_STREQ(lut->propertyName(0), "meshPoints");
    EXPECT_STREQ(lut->propertyName(1), "scalingFactor");
    EXPECT_STREQ(lut->propertyName(2), "data");
}

// Several edits are made to one tree and then read in a single pass. This works because subElement
// gives access to the nodes of the tree itself, so a change made through operators shows up when e
// is read.
TEST(LookElementTest, ReadingRules) {
    const MetaElementPtr e = Converter::toIMetaElement(SdkSamples::fullLook());
    const MetaElementPtr operators = e->subElement(E::operatorList());
    // Longer CDL lists give their first three values.
    Meta::property_set(*operators->subElement(std::size_t{0})->subElement(E::sopNode()), P::cdlSlope(),
                       ZorvImageSdk::Types::FloatArray{2, 3, 4, 5});
    // The pair is read by name, whatever the order of its children.
    const MetaElementPtr pair = operators->subElement(std::size_t{4})->subElement(E::customDrtLuts());
    // This holds the two LUT elements in reverse order, HDR at 0 and SDR at 1, while the real pair
    // is emptied and refilled from it.
    const MetaElementPtr swapped = Meta::makeMetaElement(E::customDrtLuts());
    swapped->append(pair->subElement(E::hdrLut3d()));
    swapped->append(pair->subElement(E::sdrLut3d()));
    // Index 0 is removed twice because the second child moves up to 0 once the first is gone.
    pair->removeSubElement(0);
    pair->removeSubElement(0);
    pair->append(swapped->subElement(std::size_t{0}));
    pair->append(swapped->subElement(std::size_t{1}));
    // A transform without either child is an empty pair.
    operators->createSubElement(E::colorSpaceTransform());

    const LookDescriptor look = Converter::toLookDescriptor(*e);
    // The list written above was 2, 3, 4, 5, so the fourth value is dropped without an error. A
    // list that is too short is refused instead, as the Failures test shows.
    EXPECT_EQ(std::get<Cdl>(look.operatorList[0]).slope, (std::array<float, 3>{2, 3, 4}));
    const auto& luts = std::get<CustomDrtLuts>(std::get<ColorSpaceTransform>(look.operatorList[4]));
    // The SDR element is now the second child, yet it must still fill sdrLut; reading by position
    // would give the HDR target here.
    EXPECT_EQ(luts.sdrLut.targetColorSpace, SdkSamples::rec709);
    EXPECT_EQ(luts.hdrLut3d.lut3d.data.front(), 7u);
    // The sample's five operators and the bare transform make six. This has to hold before index 5
    // is read below.
    ASSERT_EQ(look.operatorList.size(), 6u);
    // Without children the transform reads as the CustomDrtLuts alternative with default values;
    // std::get would throw if it had become a colour space.
    EXPECT_EQ(std::get<CustomDrtLuts>(std::get<ColorSpaceTransform>(look.operatorList[5])), CustomDrtLuts{});
}

TEST(LookElementTest, Failures) {
    struct Case {
        const char* what;
        // Both nodes are passed because some cases damage an operator and others remove a child of
        // the root. The references are const, but the nodes behind the pointers can still be
        // changed.
        std::function<void(const MetaElementPtr& operators, const MetaElementPtr& look)> edit;
        std::string text;
    };
    // The cases address children by position. In the root, 0 is operatorList and 2 is
    // targetColorSpace; in the operator list, 0 is the CDL, 1 the matrix and 3 the 3D LUT. A new
    // order in the writer would make them damage something else.
    const Case cases[] = {
        {"unknown operator", [](auto& ops, auto&) { ops->createSubElement("vignette"); },
         "Element 'operatorList' has an unknown operator 'vignette'."},
        {"short CDL list",
         [](auto& ops, auto&) {
             Meta::property_set(*ops->subElement(std::size_t{0})->subElement(E::sopNode()), P::cdlPower(),
                                ZorvImageSdk::Types::FloatArray{1, 1});
         },
         "Element 'sopNode' property 'cdlPower' holds 2 values, 3 expected."},
        {"short matrix",
         [](auto& ops, auto&) {
             // Unlike a CDL list that is too long, a matrix of three values cannot be used in
             // part, so the message gives both the count found and the nine needed.
             Meta::property_set(*ops->subElement(std::size_t{1}), P::data(),
                                ZorvImageSdk::Types::FloatArray{1, 0, 0});
         },
         "Element 'matrix' property 'data' holds 3 values, 9 expected."},
        {"LUT without data",
         [](auto& ops, auto&) { ops->subElement(std::size_t{3})->removeProperty(P::data()); },
         "Element 'lut3d' doesn't have 'data' property value set."},
        {"saturation as text",
         [](auto& ops, auto&) {
             // The template argument makes the stored value a string, so the property is present
             // but has the wrong type. The 'f' in the expected text is how float's type name reads
             // under the Itanium C++ ABI.
             Meta::property_set<std::string>(*ops->subElement(std::size_t{0})->subElement(E::satNode()),
                                             P::cdlSaturation(), "1");
         },
         "Element's 'satNode' property 'cdlSaturation' cannot be casted to 'f'."},
        {"no target colour space", [](auto&, auto& look) { look->removeSubElement(2); },
         "Element 'lookDescriptor' doesn't have 'targetColorSpace' sub element."},
        {"no operator list", [](auto&, auto& look) { look->removeSubElement(0); },
         "Element 'lookDescriptor' doesn't have 'operatorList' sub element."},
    };
    for (const Case& c : cases) {
        // Each case starts from a new tree, since the edit changes it in place and would otherwise
        // leak into the next case.
        const MetaElementPtr look = Converter::toIMetaElement(SdkSamples::fullLook());
        c.edit(look->subElement(E::operatorList()), look);
        // Catching by hand lets both the code and the full text be compared. An exception of
        // another type is not caught here and fails the test.
        try {
            Converter::toLookDescriptor(*look);
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE) << c.what;
            EXPECT_EQ(std::string(e.msg()), c.text) << c.what;
        }
    }
}
