// The image SDK's look transform as the library drives it: look records applied, and the target
// colour spaces read from its constraints.
#include <gtest/gtest.h>

#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/LookTransformConstraints.h"
#include "Metadata/Sdk/ParameterConstraints.h"
#include "Metadata/Sdk/ToStringSdk.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Transform/LookTransform.h>

#include <algorithm>
#include <string>

using namespace QorLib;
namespace S = QorLib::Sdk::SupportedColorSpaces;
namespace Zis = ZorvImageSdk;
namespace SP = ZorvImageSdk::Metadata::Structural::Properties;

namespace {

// Feeds the image SDK's own look transform factory with descriptors and checks what it answers,
// without processing a frame. picture builds the input description and conversionLook the
// parameters; both become metadata elements through StaticIMetaElementConverter. The tests set the
// metadata first, because the factory judges a look, and lists its source spaces, against the
// colour space of that input.
Zis::SharedPtr<Zis::Metadata::IMetaElement> picture(const Processing::ColorSpace& colorSpace) {
    auto e = Zis::Metadata::makeMetaElement(
        Zis::Metadata::Structural::Elements::uncompressedPictureTrackDescriptor());
    Zis::Metadata::property_set(*e, SP::storedWidth(), uint32_t{64});
    Zis::Metadata::property_set(*e, SP::storedHeight(), uint32_t{36});
    Zis::Metadata::property_set(*e, SP::pixelFormat(), std::string("rgb/float/interleaved"));
    e->append(Sdk::StaticIMetaElementConverter::toIMetaElement(
        colorSpace, Zis::Metadata::Structural::Elements::colorSpace()));
    return e;
}

// The look a clip without an embedded look falls back to: a plain conversion to Rec.709.
Sdk::LookDescriptor conversionLook(const Processing::ColorSpace& source) {
    Sdk::LookDescriptor look;
    look.sourceColorSpace = source;
    look.targetColorSpace = S::rec709_d65_bt1886();
    // The operator converts to the same space that the record names as its target, so the stated
    // result and the computed one agree.
    look.operatorList.emplace_back(Sdk::ColorSpaceTransform(S::rec709_d65_bt1886()));
    return look;
}

TEST(LookTransformFactoryTest, ALookAppliesOnlyToItsSourceSpace) {
    auto factory = Zis::Transform::LookTransform::makeFactory();
    ASSERT_TRUE(factory->setMetadata(picture(S::gmx3_d65_kurv3())));
    ASSERT_TRUE(factory->setParameters(
        Sdk::StaticIMetaElementConverter::toIMetaElement(conversionLook(S::gmx3_d65_kurv3()))));
    EXPECT_TRUE(factory->status()) << factory->status().msg();
    Zis::SharedPtr<Zis::Metadata::IMetaElement> capability;
    ASSERT_TRUE(factory->outputCapability(0, capability));
    // The capability describes the output: the input was GMX3 and the look has turned it into
    // Rec.709.
    EXPECT_EQ(Sdk::StaticIMetaElementConverter::toColorSpace(*capability->subElement("colorSpace")),
              S::rec709_d65_bt1886());

    // The picture is still GMX3 while this look expects GMX4. The setter succeeds all the same;
    // the mismatch shows in status() and in a capability count of zero, so checking the setter's
    // result is not enough.
    ASSERT_TRUE(factory->setParameters(
        Sdk::StaticIMetaElementConverter::toIMetaElement(conversionLook(S::gmx4_d65_kurv4()))));
    EXPECT_FALSE(factory->status());
    EXPECT_EQ(factory->outputCapabilities(), 0u);
}

TEST(LookTransformFactoryTest, ConstraintsListTheThirteenTargets) {
    auto factory = Zis::Transform::LookTransform::makeFactory();
    ASSERT_TRUE(factory->setMetadata(picture(S::gmx4_d65_kurv4())));
    const auto constraints = Sdk::parametersConstraints<Sdk::LookTransformConstraints>(*factory);
    EXPECT_EQ(constraints.sourceColorSpace.entries, std::vector<Processing::ColorSpace>{S::gmx4_d65_kurv4()});
    const auto& targets = constraints.targetColorSpace.entries;
    // Asserted rather than expected, because front() below is undefined on an empty vector. The
    // loop ignores order; just the first position is pinned.
    ASSERT_EQ(targets.size(), 13u);
    for (const auto& cs : S::list())
        EXPECT_NE(std::find(targets.begin(), targets.end(), cs), targets.end()) << toString(cs);
    EXPECT_EQ(targets.front(), S::ap0_d60_linear());
    EXPECT_EQ(constraints.operatorList.lut3d.meshPoints.defaultValue, 33u);
    // Stops the test here if the optional is empty, since the next check dereferences it.
    ASSERT_TRUE(constraints.operatorList.colorSpaceTransform.customDrtLuts);
    EXPECT_EQ(constraints.operatorList.colorSpaceTransform.customDrtLuts->hdrLut3d.targetColorSpace.entries,
              (std::vector<Processing::ColorSpace>{S::rec2020_d65_pq(), S::rec2020_d65_hlg()}));
}

} // namespace
