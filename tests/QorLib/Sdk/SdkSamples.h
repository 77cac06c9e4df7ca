// Decoder parameters and looks with every field set, shared by the element, XML and JSON tests.
#pragma once

#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/LookDescriptor.h"

namespace SdkSamples {

using namespace QorLib;
using namespace QorLib::Sdk;

inline const Processing::ColorSpace gmx4{Processing::Primaries::GMX4, Processing::WhitePoint::D65,
                                         Processing::TransferCurve::Kurv4};
inline const Processing::ColorSpace rec709{Processing::Primaries::Rec709, Processing::WhitePoint::D65,
                                           Processing::TransferCurve::BT1886};
inline const Processing::ColorSpace rec2020Pq{Processing::Primaries::Rec2020, Processing::WhitePoint::D65,
                                              Processing::TransferCurve::PQ};

inline void fillBase(DecoderParameters& p) {
    p.inputCrop = InputCrop{4096, 2160, 16, 8};
    p.outputScaling = OutputScaling{1920, 1080};
    p.applyFlip = true;
    p.applyFlop = false;
    p.colorTemperatureOverride = 5600;
    p.tintOverride = -0.25f;
    p.exposureIndexOverride = 800;
}

inline ZorvRawDecoderParameters fullRaw() {
    ZorvRawDecoderParameters p;
    fillBase(p);
    p.debayer = Debayer{DebayerMode::dbq5_sw, Dbq5SwParams{10, 20, 30}};
    p.inputBinning = InputBinning::bin2x2;
    p.userPixelMask = UserPixelMask{{{10, 20}, {30, 40}}};
    p.textureGen1Override = TextureGen1Override{Processing::NoiseReductionMode::Dnz1, 0.5f, 1.25f, 0.75f};
    p.transferCurveOverride = Processing::TransferCurve::Linear;
    return p;
}

inline ZorvCoreDecoderParameters fullCore() {
    ZorvCoreDecoderParameters p;
    fillBase(p);
    p.proxyMode = ZorvCoreProxyMode::quarterBase;
    return p;
}

inline Lut3d smallLut(std::uint16_t first) {
    Lut3d lut;
    lut.meshPoints = 2;
    lut.scalingFactor = 65535;
    for (std::uint16_t i = 0; i < 24; ++i)
        lut.data.push_back(static_cast<std::uint16_t>(first + i));
    return lut;
}

// Every operator kind, the LUT with every optional field, a custom rendering pair last.
inline LookDescriptor fullLook() {
    LookDescriptor look;
    look.description = "Day exterior";
    look.videoRenderingVersion = "2.1";
    look.sourceColorSpace = gmx4;
    look.targetColorSpace = rec709;
    look.operatorList.emplace_back(Cdl{{1.2f, 1.1f, 1.0f}, {0.01f, 0.0f, -0.01f}, {1.0f, 0.9f, 1.1f}, 0.8f});
    look.operatorList.emplace_back(RgbMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}});
    look.operatorList.emplace_back(Lut1d{{0.0f, 0.5f, 1.0f}});
    Lut3d lut = smallLut(100);
    lut.designKey = "design";
    lut.designData = {0xDE, 0xAD, 0x00};
    lut.lutFileName = "look.cube";
    lut.lutIntensity = 0.5f;
    look.operatorList.emplace_back(lut);
    look.operatorList.emplace_back(ColorSpaceTransform{
        CustomDrtLuts{CustomLut3d{smallLut(1), rec709}, CustomLut3d{smallLut(7), rec2020Pq}}});
    return look;
}

} // namespace SdkSamples
