// Decoder parameters and look records: kind conversions, cloning and value semantics.
#include <gtest/gtest.h>

#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/LookDescriptor.h"

using namespace QorLib;
using namespace QorLib::Sdk;

TEST(DecoderParametersTest, ExactlyOneKindAnswers) {
    ZorvRawDecoderParameters raw;
    ZorvCoreDecoderParameters core;
    DecoderParameters base;
    const DecoderParameters& rawBase = raw;
    const DecoderParameters& coreBase = core;
    EXPECT_EQ(rawBase.toZorvRawDecoderParameters(), &raw);
    EXPECT_EQ(rawBase.toZorvCoreDecoderParameters(), nullptr);
    EXPECT_EQ(coreBase.toZorvCoreDecoderParameters(), &core);
    EXPECT_EQ(coreBase.toZorvRawDecoderParameters(), nullptr);
    EXPECT_EQ(static_cast<DecoderParameters&>(raw).toZorvRawDecoderParameters(), &raw);
    EXPECT_EQ(base.toZorvRawDecoderParameters(), nullptr);
    EXPECT_EQ(base.toZorvCoreDecoderParameters(), nullptr);
    // Every optional of a new record is empty.
    EXPECT_EQ(raw, ZorvRawDecoderParameters{});
    EXPECT_FALSE(raw.inputCrop || raw.outputScaling || raw.applyFlip || raw.applyFlop ||
                 raw.colorTemperatureOverride || raw.tintOverride || raw.exposureIndexOverride ||
                 raw.lensSqueezeOverride || raw.fitAspectMode || raw.debayer || raw.inputBinning ||
                 raw.userPixelMask || raw.textureGen1Override || raw.transferCurveOverride);
}

TEST(DecoderParametersTest, CloneKeepsTheKindAndIsIndependent) {
    ZorvRawDecoderParameters raw;
    raw.userPixelMask = UserPixelMask{{{1, 2}, {3, 4}, {5, 6}}};
    raw.outputScaling = OutputScaling{1920, 1080};
    raw.debayer = Debayer{DebayerMode::dbq7_hw, Dbq5SwParams{1, 2, 3}};
    const std::unique_ptr<DecoderParameters> copy = static_cast<const DecoderParameters&>(raw).clone();
    ZorvRawDecoderParameters* rawCopy = copy->toZorvRawDecoderParameters();
    ASSERT_NE(rawCopy, nullptr);
    EXPECT_EQ(*rawCopy, raw);
    rawCopy->userPixelMask->pixelCoordinate[0].xPos = 99;
    rawCopy->userPixelMask->pixelCoordinate.pop_back();
    EXPECT_EQ(raw.userPixelMask->pixelCoordinate, (std::vector<PixelCoordinate>{{1, 2}, {3, 4}, {5, 6}}));

    ZorvCoreDecoderParameters core;
    core.proxyMode = ZorvCoreProxyMode::halfBase;
    core.applyFlip = true;
    const std::unique_ptr<DecoderParameters> coreCopy = static_cast<const DecoderParameters&>(core).clone();
    ASSERT_NE(coreCopy->toZorvCoreDecoderParameters(), nullptr);
    EXPECT_EQ(*coreCopy->toZorvCoreDecoderParameters(), core);
}

// "none" is a choice the user made, so it must survive a copy and differ from "not set".
TEST(DecoderParametersTest, FitAspectNoneIsASetField) {
    ZorvCoreDecoderParameters core;
    core.fitAspectMode = FitAspectMode::none;
    EXPECT_NE(core, ZorvCoreDecoderParameters{});
    const std::unique_ptr<DecoderParameters> copy = core.clone();
    ASSERT_TRUE(copy->fitAspectMode.has_value());
    EXPECT_EQ(*copy->fitAspectMode, FitAspectMode::none);
    EXPECT_EQ(copy->toZorvCoreDecoderParameters(), copy.get());
    EXPECT_EQ(copy->toZorvRawDecoderParameters(), nullptr);
}

TEST(DecoderParametersTest, LookKeepsOperatorOrderThroughCopyAndMove) {
    LookDescriptor look;
    look.operatorList.emplace_back(Cdl{{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.5f});
    Lut3d lut;
    lut.meshPoints = 2;
    lut.data.assign(24, 7);
    look.operatorList.emplace_back(lut);
    look.operatorList.emplace_back(ColorSpaceTransform{Processing::ColorSpace{
        Processing::Primaries::Rec709, Processing::WhitePoint::D65, Processing::TransferCurve::BT1886}});

    LookDescriptor copy = look;
    const LookDescriptor moved = std::move(copy);
    ASSERT_EQ(moved.operatorList.size(), 3u);
    EXPECT_EQ(moved.operatorList[0].index(), 0u);
    EXPECT_EQ(moved.operatorList[1].index(), 3u);
    ASSERT_EQ(moved.operatorList[2].index(), 4u);
    EXPECT_EQ(std::get<ColorSpaceTransform>(moved.operatorList[2]).index(), 1u);
    EXPECT_EQ(moved, look);
}
