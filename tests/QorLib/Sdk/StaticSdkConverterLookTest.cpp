// Embedded look extraction: CDL order, the LUT selection rules and the failure.
#include <gtest/gtest.h>

#include "../ErrorCapture.h"
#include "../LogCapture.h"
#include "Metadata/Sdk/StaticSdkConverterLook.h"
#include "Result.h"
#include "Transform/ImageSdkRenderer.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

using namespace QorLib;
using namespace QorLib::Sdk;
using Processing::ColorSpace;
using P = Processing::Primaries;
using W = Processing::WhitePoint;
using T = Processing::TransferCurve;

namespace {

const ColorSpace gmx4Kurv4{P::GMX4, W::D65, T::Kurv4};
const ColorSpace gmx3Kurv3{P::GMX3, W::D65, T::Kurv3};
const ColorSpace rec709{P::Rec709, W::D65, T::BT1886};
const ColorSpace rec2020Pq{P::Rec2020, W::D65, T::PQ};
const ColorSpace p3Dci{P::P3, W::DCI, T::DCI};

// Metadata from which no look can be extracted, the base to which each test adds what it needs.
// The offset is not set because its default of zero is already neutral, while slope, power and
// saturation need a 1.
StaticMetadata identityCdl() {
    StaticMetadata m;
    // Must come first: the lines below write through m.color, which this call fills in.
    addEmptyCameraSets(m);
    m.color->cdl.cdlSlope = {1, 1, 1};
    m.color->cdl.cdlPower = {1, 1, 1};
    m.color->cdl.cdlSaturation = 1;
    m.color->sceneColorEncoding = {P::GMX4, W::D65, T::Kurv4};
    return m;
}

// Entries run 0, 1, 2, ... as little-endian u16, so the byte order of the conversion shows.
Processing::The3DLut lut(std::optional<std::string> id, ColorSpace source, ColorSpace target, int mesh = 33) {
    Processing::The3DLut entry;
    entry.lut3DID = std::move(id);
    entry.lut3DMeshPoints = mesh;
    entry.lut3DScalingFactor = 65535;
    // Three channels of two bytes each for every mesh point: 33 points per axis give 6 x 35937 =
    // 215622 bytes.
    entry.lut3DData.resize(6u * mesh * mesh * mesh);
    // The counter is cut to 16 bits. Entry 300 is 0x012C and is stored as 2C 01; read in the wrong
    // byte order it would come out as 11265.
    for (std::size_t i = 0; i < entry.lut3DData.size() / 2; ++i) {
        entry.lut3DData[2 * i] = static_cast<std::uint8_t>(i & 0xFF);
        entry.lut3DData[2 * i + 1] = static_cast<std::uint8_t>((i >> 8) & 0xFF);
    }
    entry.lut3DSourceColorSpace = source;
    entry.lut3DTargetColorSpace = target;
    return entry;
}

// Adds a design that belongs to a LUT only through the shared id; the LUT itself is pushed
// separately. Key and file name are built from the id, so a test can tell which design was picked.
void design(StaticMetadata& m, const std::string& id, std::optional<Processing::The3DLutDrtType> drt,
            std::optional<bool> cdlApplied = {}) {
    Processing::Custom3DLutDesignData data;
    data.lut3DID = id;
    data.lut3DDrtType = drt;
    data.lut3DCDLApplied = cdlApplied;
    data.lut3DDesignKey = "key-" + id;
    data.lut3DDesignValue = {1, 2, 3};
    data.lut3DFilename = id + ".cube";
    Processing::The3DLutDesign entry;
    entry.lut3DDesignCustom = data;
    m.color->lut3DDesign.push_back(entry);
}

// Lets an ErrorValue pass, and the partly filled look is lost with it. Tests that inspect the look
// after a failure call the converter directly.
LookDescriptor extract(const StaticMetadata& m) {
    LookDescriptor look;
    StaticSdkConverter::toLookDescriptor(m, look);
    return look;
}

// Returns a reference into the look, which must outlive it, so do not pass the result of extract
// directly. A missing entry or another kind of operator throws and fails the test.
const Lut3d& lutAt(const LookDescriptor& look, std::size_t i) {
    return std::get<Lut3d>(look.operatorList.at(i));
}

} // namespace

TEST(StaticSdkConverterLookTest, NothingUsableFailsAndKeepsTheTexts) {
    StaticMetadata m = identityCdl();
    m.color->lookInfo.lookNote = "note";
    m.color->lookInfo.lookFilename = "look.klk";
    m.color->videoRenderingVersion = "3.1";
    m.color->lut3D.push_back(lut("a", gmx4Kurv4, gmx4Kurv4, 32)); // neither look LUT nor plain LUT
    design(m, "a", std::nullopt);
    LookDescriptor look;
    try {
        StaticSdkConverter::toLookDescriptor(m, look);
        FAIL() << "no look expected";
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.errorCode(), ErrorCode::INVALID_FORMAT);
        EXPECT_STREQ(e.msg(), "Cannot extract look: No valid look present in metadata.");
    }
    // The operators stay empty, yet the texts and colour spaces are filled in, so a caller that
    // catches the error can still read them.
    EXPECT_TRUE(look.operatorList.empty());
    EXPECT_EQ(look.description, "note");
    EXPECT_EQ(look.lookFilename, "look.klk");
    EXPECT_EQ(look.videoRenderingVersion, "3.1");
    EXPECT_EQ(look.sourceColorSpace, gmx4Kurv4);
    EXPECT_EQ(look.targetColorSpace, gmx4Kurv4);
}

TEST(StaticSdkConverterLookTest, CdlIsTakenBlueFirstUnlessIdentity) {
    StaticMetadata m = identityCdl();
    // One value away from identity is enough: slope, offset and power are still neutral here.
    m.color->cdl.cdlSaturation = 0.5;
    EXPECT_EQ(extract(m).operatorList.size(), 1u);

    // The metadata holds red, green, blue and the look holds them reversed, so slope 1.2, 1.1, 1.0
    // becomes 1.0, 1.1, 1.2. Unequal channels are needed for the reversal to show.
    m.color->cdl.cdlSlope = {1.2, 1.1, 1.0};
    m.color->cdl.cdlOffset = {0.1, 0.2, 0.3};
    // A copy, because the look returned by extract is gone at the end of this statement.
    const Cdl cdl = std::get<Cdl>(extract(m).operatorList.at(0));
    EXPECT_EQ(cdl.slope, (std::array<float, 3>{1.0f, 1.1f, 1.2f}));
    EXPECT_EQ(cdl.offset, (std::array<float, 3>{0.3f, 0.2f, 0.1f}));
    EXPECT_EQ(cdl.saturation, 0.5f);

    // All zero is a clip that records no CDL (another writer's file): no grade, which would turn every
    // picture white. With nothing else there is no look.
    m.color->cdl = Processing::Cdl{};
    EXPECT_THROW(extract(m), ErrorValue);
    // With a usable LUT the same all-zero CDL is simply left out, and the look consists of the LUT
    // alone.
    m.color->lut3D.push_back(lut("a", gmx4Kurv4, gmx4Kurv4));
    const LookDescriptor look = extract(m);
    ASSERT_EQ(look.operatorList.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Lut3d>(look.operatorList[0]));
}

// A clip's CDL is a camera's item or a metadata document anyone edits: a value outside what a look's CDL
// may hold (a power of 3e23 made the CDL burnt into a LUT compute inf - inf; 1e300 is no float at all) is
// no look, named as the file holds it, blue first; the image SDK's own bounds still make a look.
TEST(StaticSdkConverterLookTest, ACdlOutsideTheLooksRangeIsNoLookAndSaysWhy) {
    const double inf = std::numeric_limits<double>::infinity();
    // The reasons list the channels blue first, so an edit to red shows up as the third number.
    // NaN and the infinities count as outside the range. The last case sits exactly on the limits
    // and must be accepted.
    const struct {
        std::function<void(Processing::Cdl&)> edit;
        const char* reason; // empty: a look
    } cases[] = {
        {[](auto& c) { c.cdlPower.r = 3.0e23; }, "CDL power (1, 1, 3e+23) is outside 0 to 16"},
        {[](auto& c) { c.cdlPower.b = 1e300; }, "CDL power (1e+300, 1, 1) is outside 0 to 16"},
        {[&](auto& c) { c.cdlSlope.g = -inf; }, "CDL slope (1, -inf, 1) is outside 0 to 16"},
        {[](auto& c) { c.cdlSlope.r = std::nan(""); }, "CDL slope (1, 1, nan) is outside 0 to 16"},
        {[](auto& c) { c.cdlOffset.r = -16.5; }, "CDL offset (0, 0, -16.5) is outside -16 to 16"},
        {[](auto& c) { c.cdlSaturation = 4.0001; }, "CDL saturation (4.0001) is outside 0 to 4"},
        {[](auto& c) {
             c.cdlSlope = {16, 0, 16};
             c.cdlOffset = {-16, 16, 0};
             c.cdlPower = {0, 16, 1};
             c.cdlSaturation = 4;
         },
         ""},
    };
    for (const auto& c : cases) {
        StaticMetadata m = identityCdl();
        c.edit(m.color->cdl);
        if (!*c.reason) {
            // The power was set to 0, 16, 1 as red, green, blue, so it reads 1, 16, 0 here.
            EXPECT_EQ(std::get<Cdl>(extract(m).operatorList.at(0)).power, (std::array<float, 3>{1, 16, 0}));
            continue;
        }
        const std::string message = Testing::errorMessage([&] { extract(m); });
        EXPECT_EQ(message,
                  std::string("Cannot extract look: ") + c.reason + ", the range a look's CDL may hold.");
        // The callers that only ask whether there is a look hear why this one cannot be used.
        Testing::LogCapture log;
        LookDescriptor look;
        // Where extract throws, this call returns false and logs the same message as a warning.
        EXPECT_FALSE(ImageSdkRenderer::tryGetEmbeddedLook(m, look));
        EXPECT_TRUE(log.contains(LogLevel::Warning, "The clip's embedded look cannot be used. " + message))
            << message;
    }
    // A clip without a look stays quiet.
    Testing::LogCapture log;
    LookDescriptor none;
    // The same false as for an unusable CDL, but a clip with no look is an ordinary case and must
    // not produce a warning.
    EXPECT_FALSE(ImageSdkRenderer::tryGetEmbeddedLook(identityCdl(), none));
    EXPECT_TRUE(log.lines.empty());
}

TEST(StaticSdkConverterLookTest, LookLutTakesDesignAndIntensity) {
    StaticMetadata m = identityCdl();
    // The metadata gives the intensity in percent and the look holds a fraction, so 50 is read as
    // 0.5.
    m.color->lookInfo.lookIntensity = 50;
    m.color->lut3D.push_back(lut("look", gmx4Kurv4, gmx4Kurv4));
    design(m, "look", std::nullopt);
    const LookDescriptor look = extract(m);
    ASSERT_EQ(look.operatorList.size(), 1u);
    const Lut3d& l = lutAt(look, 0);
    EXPECT_EQ(l.meshPoints, 33u);
    EXPECT_EQ(l.scalingFactor, 65535u);
    // The two-byte pairs are joined into 16-bit values, which leaves three per mesh point, half
    // the number of stored bytes.
    ASSERT_EQ(l.data.size(), 3u * 33 * 33 * 33);
    EXPECT_EQ(l.data[1], 1u);
    // Entry 300 needs both of its bytes, so unlike a small value it also proves that the high byte
    // is used.
    EXPECT_EQ(l.data[300], 300u);
    EXPECT_EQ(l.lutFileName, "look.cube");
    EXPECT_EQ(l.designKey, "key-look");
    EXPECT_EQ(l.designData, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(l.lutIntensity, 0.5f);
}

TEST(StaticSdkConverterLookTest, UnfitLutsAreSkipped) {
    struct Case {
        const char* what;
        std::int64_t mesh;
        std::int64_t scaling;
        std::size_t dataBytes;
    };
    // A valid LUT of 33 points has 215622 bytes. For 2048 points the size is 6 x 2^33 bytes, a
    // multiple of 2^32, so 32-bit arithmetic would find that no data is needed. With no points the
    // size of 0 does match the data, so the point count needs a check of its own.
    const Case cases[] = {
        {"data one byte short", 33, 65535, 215621},
        {"scaling factor 4095", 33, 4095, 215622},
        {"2048 points and no data (6 x 2048^3 wraps to 0 in 32 bits)", 2048, 65535, 0},
        {"no points and no data", 0, 65535, 0},
    };
    for (const Case& c : cases) {
        StaticMetadata m = identityCdl();
        Processing::The3DLut entry = lut("x", gmx4Kurv4, gmx4Kurv4);
        entry.lut3DMeshPoints = c.mesh;
        entry.lut3DScalingFactor = c.scaling;
        entry.lut3DData.resize(c.dataBytes);
        m.color->lut3D.push_back(entry);
        // With this design and these colour spaces the LUT would be taken as a look LUT, so the
        // failure can only come from the values changed above.
        design(m, "x", std::nullopt);
        LookDescriptor look;
        EXPECT_THROW(StaticSdkConverter::toLookDescriptor(m, look), ErrorValue) << c.what;
    }
}

TEST(StaticSdkConverterLookTest, PlainKurv4LutIsNamedByItsId) {
    StaticMetadata m = identityCdl();
    // The target keeps the primaries and white point but has no curve set, and it is still
    // accepted as a look target. No design is added, so the name has to come from the id.
    m.color->lut3D.push_back(lut("plain", gmx4Kurv4, {P::GMX4, W::D65, T::Unset}));
    m.color->lut3D.push_back(lut("toRec709", gmx4Kurv4, rec709)); // not a look target
    const LookDescriptor look = extract(m);
    ASSERT_EQ(look.operatorList.size(), 1u);
    EXPECT_EQ(lutAt(look, 0).lutFileName, "plain");
    EXPECT_FALSE(lutAt(look, 0).designKey);
    EXPECT_EQ(look.targetColorSpace, (ColorSpace{P::GMX4, W::D65, T::Unset}));
}

TEST(StaticSdkConverterLookTest, TwoCustomDrtLutsMakeOnePair) {
    StaticMetadata m = identityCdl();
    m.color->lut3D.push_back(lut("hdr", gmx4Kurv4, rec2020Pq));
    m.color->lut3D.push_back(lut("sdr", gmx4Kurv4, rec709));
    // Both LUTs need a design marked Custom; the pair is then sorted by target, with PQ on the HDR
    // side and Rec.709 on the SDR side.
    design(m, "hdr", Processing::The3DLutDrtType::Custom);
    design(m, "sdr", Processing::The3DLutDrtType::Custom);
    const LookDescriptor look = extract(m);
    ASSERT_EQ(look.operatorList.size(), 1u);
    // The operator is a variant inside a variant: first the colour space transform, then its form
    // as a pair of LUTs. A wrong alternative at either level throws.
    const auto& pair = std::get<CustomDrtLuts>(std::get<ColorSpaceTransform>(look.operatorList[0]));
    EXPECT_EQ(pair.hdrLut3d.targetColorSpace, rec2020Pq);
    EXPECT_EQ(pair.hdrLut3d.lut3d.lutFileName, "hdr.cube");
    EXPECT_EQ(pair.sdrLut.targetColorSpace, rec709);
    EXPECT_EQ(pair.sdrLut.lut3d.designKey, "key-sdr");
    // The look has a single target, which is that of the SDR LUT here.
    EXPECT_EQ(look.targetColorSpace, rec709);
}

TEST(StaticSdkConverterLookTest, BuiltInDrtBecomesATargetTransformAfterTheLuts) {
    StaticMetadata m = identityCdl();
    m.color->cdl.cdlSaturation = 0.9;
    // Pushed before the look LUT, although its transform must come out last in the operator list.
    m.color->lut3D.push_back(lut("drt", gmx4Kurv4, p3Dci));
    m.color->lut3D.push_back(lut("look", gmx4Kurv4, gmx4Kurv4));
    design(m, "drt", Processing::The3DLutDrtType::Zorv);
    design(m, "look", std::nullopt);
    const LookDescriptor look = extract(m);
    // CDL, look LUT and transform. The data of the LUT with the Zorv type is not carried over;
    // only its target colour space is kept.
    ASSERT_EQ(look.operatorList.size(), 3u);
    EXPECT_EQ(look.operatorList[0].index(), 0u);
    EXPECT_EQ(look.operatorList[1].index(), 3u);
    EXPECT_EQ(std::get<ColorSpace>(std::get<ColorSpaceTransform>(look.operatorList[2])), p3Dci);
    // The look LUT came later and set the target last.
    EXPECT_EQ(look.targetColorSpace, gmx4Kurv4);
}

// Covers LUTs with a Kurv3 source: which of them is chosen depends on how many there are, on their
// targets and on whether the CDL is already applied in them.
TEST(StaticSdkConverterLookTest, Kurv3Rules) {
    struct Case {
        const char* what;
        std::vector<Processing::The3DLut> luts;
        bool cdlApplied;
        std::optional<std::string> usedId; // none: the look fails
    };
    const Case cases[] = {
        {"stops after the Kurv3 LUT",
         {lut("k3", gmx3Kurv3, rec709), lut("k4", gmx4Kurv4, gmx4Kurv4)},
         false,
         "k3"},
        {"CDL applied skips it", {lut("k3", gmx3Kurv3, rec709)}, true, std::nullopt},
        {"three are none",
         {lut("a", gmx3Kurv3, p3Dci), lut("b", gmx3Kurv3, p3Dci), lut("c", gmx3Kurv3, p3Dci)},
         false,
         std::nullopt},
        {"of four the first not Rec.709",
         {lut("a", gmx3Kurv3, rec709), lut("b", gmx3Kurv3, p3Dci), lut("c", gmx3Kurv3, rec2020Pq),
          lut("d", gmx3Kurv3, rec709)},
         false,
         "b"},
    };
    for (const Case& c : cases) {
        StaticMetadata m = identityCdl();
        m.color->lut3D = c.luts;
        // Only the first LUT gets a design, and cdlApplied is recorded there. In the four-LUT case
        // the chosen LUT b therefore has none.
        design(m, c.luts.front().lut3DID.value(), std::nullopt, c.cdlApplied);
        LookDescriptor look;
        if (!c.usedId) {
            EXPECT_THROW(StaticSdkConverter::toLookDescriptor(m, look), ErrorValue) << c.what;
            continue;
        }
        ASSERT_NO_THROW(StaticSdkConverter::toLookDescriptor(m, look)) << c.what;
        ASSERT_EQ(look.operatorList.size(), 1u) << c.what;
        // The search finds an entry because usedId is the id of one of the case's LUTs, so the
        // iterator can be dereferenced.
        const auto& expected =
            *std::find_if(c.luts.begin(), c.luts.end(), [&](const auto& l) { return l.lut3DID == c.usedId; });
        EXPECT_EQ(look.targetColorSpace, expected.lut3DTargetColorSpace) << c.what;
        // Named from the first design of the same id, when there is one.
        const bool hasDesign = c.luts.front().lut3DID == c.usedId;
        // For k3 the name is k3.cube. For b there is no name at all: a Kurv3 LUT without a design
        // does not fall back to its id, as the plain Kurv4 LUT does.
        EXPECT_EQ(lutAt(look, 0).lutFileName,
                  hasDesign ? std::optional<std::string>(*c.usedId + ".cube") : std::nullopt)
            << c.what;
    }
}
