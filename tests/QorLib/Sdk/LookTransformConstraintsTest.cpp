// Look-transform constraints: colour-space lists, the operator entries and the custom LUT pair.
#include <gtest/gtest.h>

#include "ConstraintTrees.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/ParameterConstraints.h"
#include "Result.h"

#include <ZorvImageSdk/Transform/FakeTransformFactory.h>

using namespace QorLib;
using namespace QorLib::Sdk;
using ZorvImageSdk::makeShared;
using ZorvImageSdk::Transform::FakeTransformFactory;
namespace E = ZorvImageSdk::Look::Elements;
namespace Cs = QorLib::Sdk::SupportedColorSpaces;

namespace {

// Each call reads the tree again through a new factory, so a test can edit root between calls and
// see the effect.
LookTransformConstraints read(const ConstraintTrees::Node& root) {
    auto f = makeShared<FakeTransformFactory>();
    f->setParametersConstraints(root);
    return parametersConstraints<LookTransformConstraints>(*f);
}

// The cast is needed to reach the setters of MetaDescriptor. The result refers to the node inside
// the tree, so changes made through it are seen by a later read.
ConstraintTrees::Node sub(const ConstraintTrees::Node& node, const char* name) {
    return ZorvImageSdk::safeCast<ZorvImageSdk::Metadata::Reflect::MetaDescriptor>(node->subDescriptor(name));
}

} // namespace

TEST(LookTransformConstraintsTest, ColorSpaceListIsTheSupportedProductInSdkOrder) {
    auto root = ConstraintTrees::lookTransform();
    // The lists allow 6 x 3 x 7 = 126 combinations, of which only the 13 supported ones may
    // remain.
    ConstraintTrees::colorSpace(root, E::targetColorSpace(),
                                {"Rec.709", "GMX4", "P3", "AP0", "GMX3", "Rec.2020"}, {"D65", "D60", "DCI"},
                                {"BT.1886", "DCI", "HLG", "linear", "Kurv3", "Kurv4", "PQ"});
    // Defaults on all three lists still give no default index.
    for (const char* p : {"colorPrimaries", "whitePoint", "transferCurve"})
        sub(sub(root, E::targetColorSpace()), p)
            ->setDefaultValue(ZorvImageSdk::Metadata::makePropertyValue(p[0] == 'c'   ? "GMX4"
                                                                        : p[0] == 'w' ? "D65"
                                                                                      : "Kurv4"));
    const auto c = read(root);
    // Primaries vary slowest, then white points, then curves, each in the order listed above. P3
    // shows it: D65 with DCI and PQ, then D60 with DCI, then DCI with DCI.
    const std::vector<Processing::ColorSpace> expected{
        Cs::rec709_d65_bt1886(), Cs::gmx4_d65_linear(), Cs::gmx4_d65_kurv4(),     Cs::p3_d65_dci(),
        Cs::p3_d65_pq(),         Cs::p3_d60_dci(),      Cs::p3_dci_dci(),         Cs::ap0_d60_linear(),
        Cs::gmx3_d65_linear(),   Cs::gmx3_d65_kurv3(),  Cs::rec2020_d65_bt1886(), Cs::rec2020_d65_hlg(),
        Cs::rec2020_d65_pq()};
    EXPECT_EQ(c.targetColorSpace.entries, expected);
    // GMX4, D65 and Kurv4 together name entry 2 of the list, so the missing index is not for want
    // of a match.
    EXPECT_FALSE(c.targetColorSpace.defaultIdx);

    // With no white points the product is empty. That gives an empty list and not an error.
    ConstraintTrees::colorSpace(root, E::sourceColorSpace(), {"GMX4", "GMX4"}, {}, {"Kurv4"});
    EXPECT_TRUE(read(root).sourceColorSpace.entries.empty());
    ConstraintTrees::colorSpace(root, E::sourceColorSpace(), {"GMX4", "GMX4"}, {"D65"}, {"Kurv4"});
    EXPECT_EQ(read(root).sourceColorSpace.entries.size(), 2u); // listed twice, kept twice
}

TEST(LookTransformConstraintsTest, OperatorsAndCustomLuts) {
    const auto c = read(ConstraintTrees::lookTransform());
    EXPECT_EQ(c.descriptionLength, (MinMaxBytes{0, 1024}));
    EXPECT_EQ(c.sourceColorSpace.entries, std::vector<Processing::ColorSpace>{Cs::gmx4_d65_kurv4()});
    EXPECT_EQ(c.targetColorSpace.entries,
              (std::vector<Processing::ColorSpace>{Cs::rec709_d65_bt1886(), Cs::gmx4_d65_kurv4()}));
    // These bounds are on the number of slope values, exactly three, and not on the values
    // themselves.
    EXPECT_EQ(c.operatorList.cdl.sopNode.slope, (MinMaxSize{3, 3}));
    EXPECT_EQ(c.operatorList.cdl.satNode.saturation.maxValue, 4.0f);
    const Lut3dConstraints& lut = c.operatorList.lut3d;
    // The upper bound works out at 6 x 274,625 = 1,647,750.
    EXPECT_EQ(lut.data, (MinMaxSize{24, 6 * 65 * 65 * 65}));
    EXPECT_EQ(lut.meshPoints.defaultValue, 33u);
    EXPECT_EQ(lut.lutFileName, (MinMaxBytes{1, 255}));
    EXPECT_EQ(lut.lutIntensity.maxValue, 1.0f);

    const auto& transform = c.operatorList.colorSpaceTransform;
    // The entry is optional and is dereferenced next, so a missing one has to end the test here;
    // the same goes for the pair below.
    ASSERT_TRUE(transform.zorvColorSpace);
    EXPECT_EQ(transform.zorvColorSpace->entries,
              (std::vector<Processing::ColorSpace>{Cs::p3_dci_dci(), Cs::p3_d65_dci(), Cs::p3_d65_pq()}));
    ASSERT_TRUE(transform.customDrtLuts);
    const auto& pair = *transform.customDrtLuts;
    // Everything but the intensity is the look LUT's; intensity and targets are each LUT's own.
    Lut3dConstraints sdrExpected = lut;
    // Starting from a copy of the look LUT's constraints and replacing only the intensity lets one
    // comparison cover the remaining fields. The three maxima, 1.0, 0.5 and 0.25, differ so that a
    // mix-up shows.
    sdrExpected.lutIntensity = {std::nullopt, 0.0f, 0.5f};
    EXPECT_EQ(pair.sdrLut.lut3d, sdrExpected);
    EXPECT_EQ(pair.hdrLut3d.lut3d.lutIntensity.maxValue, 0.25f);
    EXPECT_EQ(pair.hdrLut3d.lut3d.meshPoints, lut.meshPoints);
    EXPECT_EQ(pair.sdrLut.targetColorSpace.entries,
              std::vector<Processing::ColorSpace>{Cs::rec709_d65_bt1886()});
    EXPECT_EQ(pair.hdrLut3d.targetColorSpace.entries,
              std::vector<Processing::ColorSpace>{Cs::rec2020_d65_pq()});
}

TEST(LookTransformConstraintsTest, UnavailableOptionalParts) {
    auto root = ConstraintTrees::lookTransform();
    const auto transform = sub(sub(root, E::operatorList()), E::colorSpaceTransform());
    // The descriptor stays in the tree and is only marked unavailable, which must read as an
    // absent optional. A required part that is missing altogether is an error instead, as the
    // Failures test shows.
    sub(transform, E::zorvColorSpace())->setAvailable(false);
    sub(transform, E::customDrtLuts())->setAvailable(false);
    sub(root, ZorvImageSdk::Look::Properties::description())->setAvailable(false);
    const auto c = read(root);
    EXPECT_FALSE(c.operatorList.colorSpaceTransform.zorvColorSpace);
    EXPECT_FALSE(c.operatorList.colorSpaceTransform.customDrtLuts);
    // The description length is not optional, so unavailability is expressed as a range that
    // admits only zero bytes.
    EXPECT_EQ(c.descriptionLength, (MinMaxBytes{0, 0}));
    // Switching off the optional parts must not disturb their neighbours; the LUT limits are still
    // read in full.
    EXPECT_EQ(c.operatorList.lut3d.meshPoints.maxValue, 65u);
}

TEST(LookTransformConstraintsTest, Failures) {
    struct Case {
        const char* what;
        std::function<void(const ConstraintTrees::Node&)> edit;
        std::string text;
    };
    // The cases rely on addSubDescriptor putting a bare descriptor where the sample tree had a
    // filled one, so whatever was below or attached to it is gone. The long type name in the first
    // text is ILengthConstraint as mangled by the Itanium C++ ABI.
    const Case cases[] = {
        {"no length bounds of the LUT data",
         [](const ConstraintTrees::Node& root) {
             // The data descriptor still exists afterwards but carries no length constraint, which
             // is why the message speaks of a constraint and not of a missing element.
             sub(sub(root, E::operatorList()), E::lut3d())
                 ->addSubDescriptor(ZorvImageSdk::Look::Properties::data());
         },
         "Meta descriptor for tag 'data' does not have "
         "'N12ZorvImageSdk8Metadata7Reflect17ILengthConstraintE' "
         "constraint."},
        {"pair without its SDR LUT",
         [](const ConstraintTrees::Node& root) {
             auto transform = sub(sub(root, E::operatorList()), E::colorSpaceTransform());
             auto pair = transform->addSubDescriptor(E::customDrtLuts());
             // Only the HDR half is added to the new pair, so the reader must name the SDR half as
             // the one it misses.
             pair->addSubDescriptor(E::hdrLut3d());
         },
         "Could not find constraint for sub element 'sdrLut3d'."},
        {"operator list without the cdl",
         [](const ConstraintTrees::Node& root) { root->addSubDescriptor(E::operatorList()); },
         "Could not find constraint for sub element 'cdl'."},
    };
    for (const Case& c : cases) {
        // The edits cannot be undone, so each case gets a tree of its own.
        auto root = ConstraintTrees::lookTransform();
        c.edit(root);
        try {
            read(root);
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_VALUE) << c.what;
            EXPECT_STREQ(e.msg(), c.text.c_str()) << c.what;
        }
    }
}
