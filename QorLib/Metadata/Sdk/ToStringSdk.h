// Texts of enumerations as the image SDK names them, and the colour-space text "primaries/white/transfer".
//
// The seven model enumerations (picture essence coding, primaries, transfer curve, white point,
// colorimetric data set, noise reduction mode, colour filter array layout) fall back to their JSON
// display names with one warning when a text or value has no SDK row; the five SDK-record
// enumerations (SdkEnums.h) fail instead.
#pragma once

#include "Metadata/ClipSets.h"
#include "Metadata/EnumText.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/Sdk/SdkEnums.h"
#include "Metadata/SensorSets.h"

#include <string>
#include <string_view>
#include <vector>

namespace QorLib {

// One row of a text table; the text is the SDK's static text or a literal of our own.
template <typename E> struct SdkTextRow {
    E value;
    std::string_view text;
};

// Rows in a fixed order; the first matching row wins in both directions.
template <typename E> using SdkTextTable = std::vector<SdkTextRow<E>>;

// Each table is built on its first call and lives until process exit.
const SdkTextTable<Clip::ZorvrawPictureEssenceCoding>& zorvrawPictureEssenceCodingSdkMap();
const SdkTextTable<Processing::Primaries>& colorPrimariesSdkMap();
const SdkTextTable<Processing::TransferCurve>& transferCurveSdkMap();
const SdkTextTable<Processing::WhitePoint>& whitePointSdkMap();
const SdkTextTable<Processing::ColorimetricDataSetIdentifier>& colorimetricDataSetIdentifierSdkMap();
const SdkTextTable<Processing::NoiseReductionMode>& noiseReductionModeSdkMap();
const SdkTextTable<Sensor::ColorFilterArrayLayout>& colorFilterArrayLayoutSdkMap();
const SdkTextTable<Sdk::DebayerMode>& debayerModeSdkMap();
const SdkTextTable<Sdk::InputBinning>& inputBinningSdkMap();
const SdkTextTable<Sdk::BitPackingType>& bitPackingTypeSdkMap();
const SdkTextTable<Sdk::FitAspectMode>& fitAspectModeSdkMap();
const SdkTextTable<Sdk::ZorvCoreProxyMode>& proxyModeSdkMap();

#define QORLIB_SDK_TEXT_ENUM(E)                                                                              \
    template <> std::string toString<E>(E value);                                                            \
    template <> E fromString<E>(std::string_view text);

QORLIB_SDK_TEXT_ENUM(Clip::ZorvrawPictureEssenceCoding)
QORLIB_SDK_TEXT_ENUM(Processing::Primaries)
QORLIB_SDK_TEXT_ENUM(Processing::TransferCurve)
QORLIB_SDK_TEXT_ENUM(Processing::WhitePoint)
QORLIB_SDK_TEXT_ENUM(Processing::ColorimetricDataSetIdentifier)
QORLIB_SDK_TEXT_ENUM(Processing::NoiseReductionMode)
QORLIB_SDK_TEXT_ENUM(Sensor::ColorFilterArrayLayout)
QORLIB_SDK_TEXT_ENUM(Sdk::DebayerMode)
QORLIB_SDK_TEXT_ENUM(Sdk::InputBinning)
QORLIB_SDK_TEXT_ENUM(Sdk::BitPackingType)
QORLIB_SDK_TEXT_ENUM(Sdk::FitAspectMode)
QORLIB_SDK_TEXT_ENUM(Sdk::ZorvCoreProxyMode)
// "GMX4/D65/Kurv4": the three parts' SDK texts joined by "/". Parsing needs two "/" with something
// after each; everything after the second "/" is the transfer-curve part.
QORLIB_SDK_TEXT_ENUM(Processing::ColorSpace)
// The same text form over the scene colour encoding's three members.
QORLIB_SDK_TEXT_ENUM(Processing::SceneColorEncoding)

#undef QORLIB_SDK_TEXT_ENUM

} // namespace QorLib
