// Look JSON and constraint JSON: the shapes written and what is left out.
#include <gtest/gtest.h>

#include "ConstraintTrees.h"
#include "Metadata/Sdk/JsonFromTo.h"
#include "Metadata/Sdk/ParameterConstraints.h"
#include "SdkSamples.h"

#include <ZorvImageSdk/Transform/FakeTransformFactory.h>

#include <nlohmann/json.hpp>

using namespace QorLib;
using namespace QorLib::Sdk;
using nlohmann::json;

namespace {

template <typename T> T read(const ConstraintTrees::Node& root) {
    auto f = ZorvImageSdk::makeShared<ZorvImageSdk::Transform::FakeTransformFactory>();
    f->setParametersConstraints(root);
    return parametersConstraints<T>(*f);
}

std::vector<std::string> keys(const json& j) {
    std::vector<std::string> names;
    for (const auto& [key, value] : j.items())
        names.push_back(key);
    return names;
}

} // namespace

TEST(ConstraintsJsonTest, LookJsonKeysOperatorsByKind) {
    LookDescriptor look = SdkSamples::fullLook();
    Lut3d second = SdkSamples::smallLut(500);
    look.operatorList.emplace_back(second);
    look.lookFilename = "day.klk";
    const json j = json::parse(toJson(look));
    EXPECT_EQ(keys(j), (std::vector<std::string>{"description", "operatorList", "sourceColorSpace",
                                                 "targetColorSpace", "videoRenderingVersion"}));
    const json& ops = j["operatorList"];
    EXPECT_EQ(keys(ops),
              (std::vector<std::string>{"cdl", "colorSpaceTransform", "lut1d", "lut3d", "matrix"}));
    // The later LUT wins its key; a LUT without optional fields writes only its three.
    const json bareLut{{"meshPoints", 2}, {"scalingFactor", 65535}, {"data", second.data}};
    EXPECT_EQ(ops["lut3d"], bareLut);
    EXPECT_EQ(ops["cdl"].dump(),
              "{\"satNode\":{\"cdlSaturation\":0.8},\"sopNode\":{\"cdlOffset\":[0.01,0.0,-0.01],"
              "\"cdlPower\":[1.0,0.9,1.1],\"cdlSlope\":[1.2,1.1,1.0]}}");
    const json& sdr = ops["colorSpaceTransform"]["customDrtLuts"]["sdrLut3d"];
    EXPECT_EQ(sdr["targetColorSpace"].dump(),
              "{\"colorPrimaries\":\"Rec.709\",\"transferCurve\":\"BT.1886\",\"whitePoint\":\"D65\"}");

    const json withDesign = json::parse(toJson(SdkSamples::fullLook()))["operatorList"]["lut3d"];
    EXPECT_EQ(withDesign["designData"], "3q0A");
    EXPECT_EQ(withDesign["lutIntensity"], 0.5);
    EXPECT_EQ(json::parse(toJson(LookDescriptor{}))["operatorList"], nullptr);
}

TEST(ConstraintsJsonTest, RawDecoderShapes) {
    const auto full = read<ZorvRawDecoderConstraints>(ConstraintTrees::rawDecoder());
    const json j = json::parse(toJson(full));
    EXPECT_EQ(keys(j), (std::vector<std::string>{"applyFlip", "applyFlop", "colorTemperatureOverride",
                                                 "debayer", "exposureIndexOverride", "inputBinning",
                                                 "inputCrop", "outputScaling", "textureGen1Override",
                                                 "tintOverride", "transferCurveOverride", "userPixelMask"}));
    EXPECT_EQ(j["debayer"]["mode"].dump(),
              "{\"defaultIdx\":1,\"entries\":[\"DBQ5SW\",\"DBQ5HW\",\"DBQ7HW\"]}");
    EXPECT_EQ(j["colorTemperatureOverride"].dump(),
              "{\"defaultValue\":5600,\"maxValue\":11000,\"minValue\":2000}");
    EXPECT_EQ(j["applyFlip"].dump(), "{\"defaultValue\":false,\"maxValue\":true,\"minValue\":false}");
    EXPECT_EQ(j["inputCrop"]["displayHeightOverride"].dump(), "{\"maxValue\":4096,\"minValue\":16}");
    EXPECT_EQ(j["transferCurveOverride"].dump(), "{\"entries\":[\"Kurv4\",\"linear\"]}");
    EXPECT_EQ(j["userPixelMask"]["pixelCoordinate"]["yPos"].dump(), "{\"maxValue\":3071,\"minValue\":0}");
    EXPECT_EQ(keys(j["debayer"]["dbq5SwParams"]),
              (std::vector<std::string>{"finetuneBlue", "finetuneGreen", "finetuneRed"}));

    ZorvRawDecoderConstraints bare;
    const json empty = json::parse(toJson(bare));
    EXPECT_EQ(empty["debayer"].dump(), "{\"mode\":{\"entries\":[]}}");
    EXPECT_FALSE(empty.contains("textureGen1Override"));

    const json core = json::parse(toJson(read<ZorvCoreDecoderConstraints>(ConstraintTrees::coreDecoder())));
    EXPECT_EQ(core["proxyMode"]["entries"].size(), 4u);
    EXPECT_FALSE(core.contains("debayer"));
}

TEST(ConstraintsJsonTest, PixelFormatAndLookShapes) {
    EXPECT_EQ(toJson(read<PixelFormatConverterConstraints>(ConstraintTrees::pixelFormatConverter())),
              "{\"defaultIdx\":1,\"entries\":[\"rgb/float/interleaved\",\"aycbcr/ushort/interleaved\","
              "\"rgba/ushort/interleaved\"]}");

    const auto look = read<LookTransformConstraints>(ConstraintTrees::lookTransform());
    const json j = json::parse(toJson(look));
    EXPECT_EQ(keys(j), (std::vector<std::string>{"descriptionLength", "operatorList", "sourceColorSpace"}));
    EXPECT_EQ(j["sourceColorSpace"].dump(), "{\"colorSpace\":{\"entries\":[\"GMX4/D65/Kurv4\"]}}");
    EXPECT_EQ(j["operatorList"]["cdl"]["sopNode"]["slope"].dump(), "{\"maxBytes\":3,\"minBytes\":3}");
    EXPECT_EQ(keys(j["operatorList"]["lut3d"]),
              (std::vector<std::string>{"data", "designData", "designKey", "lutFileName", "lutIntensity",
                                        "meshPoints", "scalingFactor"}));
    const json& transform = j["operatorList"]["colorSpaceTransform"];
    EXPECT_EQ(transform["zorvColorSpace"]["colorSpace"]["entries"].size(), 3u);
    EXPECT_EQ(transform["customDrtLuts"]["sdrLut"]["targetColorSpace"].dump(),
              "{\"colorSpace\":{\"entries\":[\"Rec.709/D65/BT.1886\"]}}");
    EXPECT_EQ(transform["customDrtLuts"]["hdrLut3d"]["lut3d"]["lutIntensity"]["maxValue"], 0.25);

    LookTransformConstraints none = look;
    none.operatorList.colorSpaceTransform = {};
    EXPECT_FALSE(json::parse(toJson(none))["operatorList"].contains("colorSpaceTransform"));
}
