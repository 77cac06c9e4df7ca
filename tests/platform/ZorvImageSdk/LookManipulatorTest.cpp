// CDL and colour-space conversion burnt into a look's 3D LUT: the LUT alone then renders the look.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ZorvImageSdk/Look/IO.h"
#include "ZorvImageSdk/Look/Manipulator.h"
#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"

using namespace ZorvImageSdk;
using namespace ZorvImageSdk::Metadata;
namespace E = ZorvImageSdk::Look::Elements;
namespace P = ZorvImageSdk::Look::Properties;

namespace {

const Structural::ColorSpaceRef kGmx4{"GMX4", "D65", "Kurv4"};
const Structural::ColorSpaceRef kRec709{"Rec.709", "D65", "BT.1886"};
// Shares white point and curve with kRec709, so converting between the two changes the primaries
// alone; the conversion test builds on that.
const Structural::ColorSpaceRef kRec2020{"Rec.2020", "D65", "BT.1886"};

// An identity LUT of n points from source to source.
SharedPtr<IMetaElement> identityLook(int n, const Structural::ColorSpaceRef& source) {
    // Needs n of at least 2, because n - 1 is the divisor. For n = 5 the coordinates are 0, 0.25,
    // 0.5, 0.75 and 1. Red varies fastest and blue slowest, the order of a .cube file and the one
    // entry() indexes by.
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += std::to_string(r / double(n - 1)) + " " + std::to_string(g / double(n - 1)) + " " +
                        std::to_string(b / double(n - 1)) + "\n";
    SharedPtr<IMetaElement> look;
    // EXPECT rather than ASSERT: a failing ASSERT returns void, which a function with a return
    // value cannot do.
    EXPECT_TRUE(Look::IO::parseAdobeCube(text.data(), text.size(), source, source, look));
    return look;
}

// Expects a look whose LUT is the sole operator, as identityLook() builds it. The LUT is taken
// out, the CDL is created in the emptied list and the LUT is appended again, which puts the CDL in
// front. All three channels get the same slope, offset and power.
void addCdlFirst(const SharedPtr<IMetaElement>& look, float slope, float offset, float power,
                 float saturation) {
    auto operators = look->subElement(E::operatorList());
    // This pointer keeps the LUT alive while it is out of the list.
    auto lut = operators->subElement(std::size_t{0});
    operators->removeSubElement(0);
    auto cdl = operators->createSubElement(E::cdl());
    auto sop = cdl->createSubElement(E::sopNode());
    property_set(*sop, P::cdlSlope(), Types::FloatArray(3, slope));
    property_set(*sop, P::cdlOffset(), Types::FloatArray(3, offset));
    property_set(*sop, P::cdlPower(), Types::FloatArray(3, power));
    property_set(*cdl->createSubElement(E::satNode()), P::cdlSaturation(), saturation);
    operators->append(lut);
}

// Looks the LUT up by element name, so it works with or without a CDL ahead of it.
Types::UInt16Array lutData(const SharedPtr<IMetaElement>& look) {
    return property_get<Types::UInt16Array>(*look->subElement(E::operatorList())->subElement(E::lut3d()),
                                            P::data());
}

// The entry of grid point (r, g, b) of an n-point LUT, as 0..1 values.
std::array<double, 3> entry(const Types::UInt16Array& data, int n, int r, int g, int b) {
    // Red is the fastest axis: point (2, 0, 0) of a 3-point LUT starts at value 6, point (0, 1, 0)
    // at value 9.
    const std::size_t i = ((std::size_t(b) * n + g) * n + r) * 3;
    return {data[i] / 65535.0, data[i + 1] / 65535.0, data[i + 2] / 65535.0};
}

TEST(LookManipulatorTest, CdlIsAppliedBeforeTheLutAndLeavesTheList) {
    const auto look = identityLook(5, kGmx4);
    addCdlFirst(look, 0.5f, 0.1f, 2.0f, 1.0f);
    SharedPtr<IMetaElement> burnt;
    const Result r = Look::Manipulator::burnCdlInto3dLut(look, burnt);
    ASSERT_TRUE(r) << r.msg();
    const auto operators = burnt->subElement(E::operatorList());
    ASSERT_EQ(operators->subElementCount(), 1u);
    EXPECT_STREQ(operators->subElement(std::size_t{0})->name(), E::lut3d());
    EXPECT_EQ(look->subElement(E::operatorList())->subElementCount(), 2u) << "the input look is left alone";
    const auto data = lutData(burnt);
    for (int i = 0; i < 5; ++i) {
        // Slope, then offset, then power: i = 4 gives (0.5 + 0.1)^2 = 0.36 and i = 0 gives 0.01.
        // Saturation 1 mixes no channels and the identity LUT passes the result on, so one channel
        // can be checked along its own axis.
        const double expected = std::pow(i / 4.0 * 0.5 + 0.1, 2.0);
        EXPECT_NEAR(entry(data, 5, i, 0, 0)[0], expected, 1e-4) << i;
        EXPECT_NEAR(entry(data, 5, 0, i, 0)[1], expected, 1e-4) << i;
    }
}

TEST(LookManipulatorTest, SaturationZeroMakesGrey) {
    const auto look = identityLook(3, kGmx4);
    addCdlFirst(look, 1.0f, 0.0f, 1.0f, 0.0f);
    SharedPtr<IMetaElement> burnt;
    ASSERT_TRUE(Look::Manipulator::burnCdlInto3dLut(look, burnt));
    // Point (2, 0, 0) is pure red. Saturation 0 leaves just the luma, and red's Rec.709 weight is
    // 0.2126, so all three channels end there.
    const auto red = entry(lutData(burnt), 3, 2, 0, 0);
    EXPECT_NEAR(red[0], 0.2126, 1e-4);
    EXPECT_NEAR(red[1], 0.2126, 1e-4);
    EXPECT_NEAR(red[2], 0.2126, 1e-4);
}

TEST(LookManipulatorTest, ConversionFollowsTheLutAndBecomesTheTarget) {
    const auto look = identityLook(5, kRec709);
    SharedPtr<IMetaElement> burnt;
    const Result r = Look::Manipulator::burnColorSpaceConversionInto3dLut(look, kRec2020, burnt);
    ASSERT_TRUE(r) << r.msg();
    EXPECT_EQ(property_get<std::string>(*burnt->subElement(E::targetColorSpace()), "colorPrimaries"),
              "Rec.2020");
    const auto data = lutData(burnt);
    // Same white point and curve: white stays white and grey stays grey; saturated Rec.709 red lies
    // inside Rec.2020, so it gains some green and blue there.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(entry(data, 5, 4, 4, 4)[c], 1.0, 2e-4);
        EXPECT_NEAR(entry(data, 5, 2, 2, 2)[c], 0.5, 2e-4);
    }
    // With a 2.4 power curve, pure red should come out near (0.82, 0.33, 0.18), well clear of the
    // bounds below.
    const auto red = entry(data, 5, 4, 0, 0);
    EXPECT_LT(red[0], 1.0);
    EXPECT_GT(red[1], 0.1);
    EXPECT_GT(red[2], 0.0);
}

TEST(LookManipulatorTest, ConversionToItsOwnSpaceKeepsTheLut) {
    const auto look = identityLook(5, kGmx4);
    SharedPtr<IMetaElement> burnt;
    ASSERT_TRUE(Look::Manipulator::burnColorSpaceConversionInto3dLut(look, kGmx4, burnt));
    const auto before = lutData(look), after = lutData(burnt);
    // Compares raw 16-bit codes; a difference of 2 is about 0.00003 of full scale and leaves room
    // for rounding.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 2) << i;
}

TEST(LookManipulatorTest, LooksItCannotBurnAreRefusedAndOutIsUntouched) {
    const auto plain = identityLook(3, kGmx4);
    // Shared by all the calls below, so the one check at the end shows that no refusal wrote to
    // it.
    SharedPtr<IMetaElement> out;
    EXPECT_FALSE(Look::Manipulator::burnCdlInto3dLut(plain, out)) << "no CDL";
    const Structural::ColorSpaceRef unknown{"Rec.709", "D65", "sRGB"};
    EXPECT_FALSE(Look::Manipulator::burnColorSpaceConversionInto3dLut(plain, unknown, out));
    // The null white point makes the reference incomplete although its other two names are valid.
    const Structural::ColorSpaceRef incomplete{"Rec.709", nullptr, "BT.1886"};
    EXPECT_FALSE(Look::Manipulator::burnColorSpaceConversionInto3dLut(plain, incomplete, out));
    auto noLut = identityLook(3, kGmx4);
    noLut->subElement(E::operatorList())->removeSubElement(0);
    EXPECT_FALSE(Look::Manipulator::burnColorSpaceConversionInto3dLut(noLut, kRec709, out));
    // This element has no operator list at all, unlike the look above whose list is merely empty.
    EXPECT_FALSE(Look::Manipulator::burnCdlInto3dLut(makeMetaElement("other"), out));
    EXPECT_FALSE(out);
}

} // namespace
