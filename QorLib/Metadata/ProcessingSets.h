// Processing sets of the camera metadata model: image-processing model, colour pipeline,
// 3D LUT design data, texture and white balance.
#pragma once

#include "Metadata/OptionalJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Processing {

enum class ImageProcessingModel : std::uint8_t {
    ImageProcessingGen1 = 0,
    ImageProcessingGen2 = 1,
    ImageProcessingGen3 = 2,
};

// Enumerator 0 of primaries, transfer curve and white point is written as the empty text.
enum class Primaries : std::uint8_t {
    Unset = 0,
    AP0 = 1,
    GMX3 = 2,
    GMX4 = 3,
    P3 = 4,
    Rec2020 = 5,
    Rec709 = 6,
};

enum class TransferCurve : std::uint8_t {
    Unset = 0,
    BT1886 = 1,
    DCI = 2,
    HLG = 3,
    Linear = 4,
    Kurv3 = 5,
    Kurv4 = 6,
    PQ = 7,
};

enum class WhitePoint : std::uint8_t {
    Unset = 0,
    D60 = 1,
    D65 = 2,
    DCI = 3,
};

enum class ColorimetricDataSetIdentifier : std::uint8_t {
    S2Z = 0,
    S2ZFsnd = 1,
    S3RevB = 2,
    S3RevBFsnd = 3,
    S3RevC = 4,
    S3RevCFsnd = 5,
    S3Z = 6,
    S4RevA = 7,
    S4RevAFsnd = 8,
    CameraSpecific = 9,
};

// Dnz2 exists only on the image SDK's side; it has no JSON text, so writing it fails.
enum class NoiseReductionMode : std::uint8_t {
    Off = 0,
    Dnz1 = 1,
    Dnz2 = 2,
};

enum class UnitCalibrationDataType : std::uint8_t {
    Combined = 0,
    Indexed = 1,
    NoNd = 2,
};

enum class The3DLutDrtType : std::uint8_t {
    Zorv = 0,
    Custom = 1,
};

struct ImageProcessingModelParametersTable {
    std::vector<std::uint8_t> imageProcessingModelParametersData;
    std::string imageProcessingModelParametersName;
    std::string imageProcessingModelParametersVersion;
    bool operator==(const ImageProcessingModelParametersTable&) const = default;
};

struct Processing {
    ImageProcessingModel imageProcessingModel = ImageProcessingModel::ImageProcessingGen1;
    std::optional<std::string> imageProcessingVersion;
    std::optional<std::string> minimumRequiredImageProcessingVersion;
    std::optional<std::vector<ImageProcessingModelParametersTable>> imageProcessingModelParameterTables;
    std::optional<std::int64_t> blackLevelOffset;
    std::optional<std::int64_t> maxSampleValue;
    bool operator==(const Processing&) const = default;
};

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    bool operator==(const Rgb&) const = default;
};

struct Cdl {
    Rgb cdlSlope;
    Rgb cdlOffset;
    Rgb cdlPower;
    double cdlSaturation = 0.0;
    std::optional<std::string> lut3DID;
    bool operator==(const Cdl&) const = default;
};

struct LookInfo {
    std::optional<std::string> lookFilename;
    std::optional<std::int64_t> lookIntensity;
    bool lookModified = false;
    std::optional<std::string> lookNote;
    bool operator==(const LookInfo&) const = default;
};

struct Normalization {
    double gain = 0.0;
    double offset = 0.0;
    bool operator==(const Normalization&) const = default;
};

struct ColorSpace {
    Primaries primaries = Primaries::Unset;
    WhitePoint whitePoint = WhitePoint::Unset;
    TransferCurve transferCurve = TransferCurve::Unset;
    bool operator==(const ColorSpace&) const = default;
};

struct The3DLut {
    std::vector<std::uint8_t> lut3DData;
    std::optional<std::string> lut3DID;
    std::int64_t lut3DMeshPoints = 0;
    Normalization lut3DNormalization;
    std::int64_t lut3DScalingFactor = 0;
    ColorSpace lut3DSourceColorSpace;
    ColorSpace lut3DTargetColorSpace;
    bool operator==(const The3DLut&) const = default;
};

struct SceneColorEncoding {
    Primaries sceneColorEncodingPrimaries = Primaries::Unset;
    WhitePoint sceneColorEncodingWhitePoint = WhitePoint::Unset;
    TransferCurve sceneColorEncodingTransferCurve = TransferCurve::Unset;
    bool operator==(const SceneColorEncoding&) const = default;
};

struct Tbcc {
    std::vector<std::vector<std::uint8_t>> tbccForwardDataSets;
    std::vector<std::uint8_t> tbccForwardFilterMap;
    std::optional<std::vector<std::vector<std::uint8_t>>> tbccInverseDataSets;
    std::optional<std::vector<std::uint8_t>> tbccInverseFilterMap;
    bool operator==(const Tbcc&) const = default;
};

struct SaturationByHue {
    double blue = 0.0;
    double cyan = 0.0;
    double green = 0.0;
    double magenta = 0.0;
    double red = 0.0;
    double yellow = 0.0;
    bool operator==(const SaturationByHue&) const = default;
};

struct ZorvVideoParametersGen2 {
    double blackGamma = 0.0;
    double gamma = 0.0;
    double knee = 0.0;
    std::optional<std::string> lut3DID;
    double saturation = 0.0;
    SaturationByHue saturationByHue;
    Rgb videoGamma;
    Rgb videoPedestal;
    Rgb videoSlope;
    bool operator==(const ZorvVideoParametersGen2&) const = default;
};

struct Custom3DLutDesignData {
    std::optional<bool> lut3DCDLApplied;
    std::string lut3DDesignKey;
    std::vector<std::uint8_t> lut3DDesignValue;
    std::optional<The3DLutDrtType> lut3DDrtType;
    std::optional<std::string> lut3DFilename;
    std::string lut3DID;
    bool operator==(const Custom3DLutDesignData&) const = default;
};

// Its two parts travel as separate descriptive sets, not inside the colour set.
struct The3DLutDesign {
    std::optional<ZorvVideoParametersGen2> lut3DDesignZORVVideoParamsV2;
    std::optional<Custom3DLutDesignData> lut3DDesignCustom;
    bool operator==(const The3DLutDesign&) const = default;
};

struct Color {
    Cdl cdl;
    bool lookApplied = false;
    LookInfo lookInfo;
    std::vector<The3DLut> lut3D;
    std::vector<The3DLutDesign> lut3DDesign;
    SceneColorEncoding sceneColorEncoding;
    std::optional<Tbcc> tbcc;
    std::optional<std::string> videoRenderingVersion;
    bool operator==(const Color&) const = default;
};

struct TextureGen1NoiseReduction {
    NoiseReductionMode noiseReductionMode = NoiseReductionMode::Off;
    std::optional<double> noiseReductionStrength;
    bool operator==(const TextureGen1NoiseReduction&) const = default;
};

struct TextureGen1ImageSharpening {
    double textureGen1Detail = 0.0;
    double textureGen1Sharpness = 0.0;
    bool operator==(const TextureGen1ImageSharpening&) const = default;
};

struct TextureGen1 {
    TextureGen1NoiseReduction textureGen1NoiseReduction;
    TextureGen1ImageSharpening textureGen1Sharpening;
    bool operator==(const TextureGen1&) const = default;
};

struct TextureGen2 {
    std::vector<std::uint8_t> textureGen2Data;
    std::optional<std::string> textureGen2Filename;
    bool operator==(const TextureGen2&) const = default;
};

struct Texture {
    bool temporalProcessingApplied = false;
    bool textureApplied = false;
    std::optional<TextureGen1> textureGen1;
    std::optional<TextureGen2> textureGen2;
    bool operator==(const Texture&) const = default;
};

struct WhiteBalanceStatic {
    ColorimetricDataSetIdentifier colorimetricDataSetIdentifier = ColorimetricDataSetIdentifier::S2Z;
    // Written only when not empty.
    std::vector<std::uint8_t> unitCalibrationData;
    std::optional<UnitCalibrationDataType> unitCalibrationDataType;
    bool whiteBalanceApplied = false;
    bool operator==(const WhiteBalanceStatic&) const = default;
};

struct WhiteBalanceDynamic {
    std::int64_t colorTemperature = 0;
    double whiteBalanceTint = 0.0;
    bool operator==(const WhiteBalanceDynamic&) const = default;
};

void to_json(nlohmann::json& j, const ImageProcessingModel& value);
void from_json(const nlohmann::json& j, ImageProcessingModel& value);
void to_json(nlohmann::json& j, const Primaries& value);
void from_json(const nlohmann::json& j, Primaries& value);
void to_json(nlohmann::json& j, const TransferCurve& value);
void from_json(const nlohmann::json& j, TransferCurve& value);
void to_json(nlohmann::json& j, const WhitePoint& value);
void from_json(const nlohmann::json& j, WhitePoint& value);
void to_json(nlohmann::json& j, const ColorimetricDataSetIdentifier& value);
void from_json(const nlohmann::json& j, ColorimetricDataSetIdentifier& value);
void to_json(nlohmann::json& j, const NoiseReductionMode& value);
void from_json(const nlohmann::json& j, NoiseReductionMode& value);
void to_json(nlohmann::json& j, const UnitCalibrationDataType& value);
void from_json(const nlohmann::json& j, UnitCalibrationDataType& value);
void to_json(nlohmann::json& j, const The3DLutDrtType& value);
void from_json(const nlohmann::json& j, The3DLutDrtType& value);

void to_json(nlohmann::json& j, const ImageProcessingModelParametersTable& value);
void from_json(const nlohmann::json& j, ImageProcessingModelParametersTable& value);
void to_json(nlohmann::json& j, const Processing& value);
void from_json(const nlohmann::json& j, Processing& value);
void to_json(nlohmann::json& j, const Rgb& value);
void from_json(const nlohmann::json& j, Rgb& value);
void to_json(nlohmann::json& j, const Cdl& value);
void from_json(const nlohmann::json& j, Cdl& value);
void to_json(nlohmann::json& j, const LookInfo& value);
void from_json(const nlohmann::json& j, LookInfo& value);
void to_json(nlohmann::json& j, const Normalization& value);
void from_json(const nlohmann::json& j, Normalization& value);
void to_json(nlohmann::json& j, const ColorSpace& value);
void from_json(const nlohmann::json& j, ColorSpace& value);
void to_json(nlohmann::json& j, const The3DLut& value);
void from_json(const nlohmann::json& j, The3DLut& value);
void to_json(nlohmann::json& j, const SceneColorEncoding& value);
void from_json(const nlohmann::json& j, SceneColorEncoding& value);
void to_json(nlohmann::json& j, const Tbcc& value);
void from_json(const nlohmann::json& j, Tbcc& value);
void to_json(nlohmann::json& j, const SaturationByHue& value);
void from_json(const nlohmann::json& j, SaturationByHue& value);
void to_json(nlohmann::json& j, const ZorvVideoParametersGen2& value);
void from_json(const nlohmann::json& j, ZorvVideoParametersGen2& value);
void to_json(nlohmann::json& j, const Custom3DLutDesignData& value);
void from_json(const nlohmann::json& j, Custom3DLutDesignData& value);
// The design list is not part of the colour set's JSON; it is neither written nor read here.
void to_json(nlohmann::json& j, const Color& value);
void from_json(const nlohmann::json& j, Color& value);
void to_json(nlohmann::json& j, const TextureGen1NoiseReduction& value);
void from_json(const nlohmann::json& j, TextureGen1NoiseReduction& value);
void to_json(nlohmann::json& j, const TextureGen1ImageSharpening& value);
void from_json(const nlohmann::json& j, TextureGen1ImageSharpening& value);
void to_json(nlohmann::json& j, const TextureGen1& value);
void from_json(const nlohmann::json& j, TextureGen1& value);
void to_json(nlohmann::json& j, const TextureGen2& value);
void from_json(const nlohmann::json& j, TextureGen2& value);
void to_json(nlohmann::json& j, const Texture& value);
void from_json(const nlohmann::json& j, Texture& value);
void to_json(nlohmann::json& j, const WhiteBalanceStatic& value);
void from_json(const nlohmann::json& j, WhiteBalanceStatic& value);
void to_json(nlohmann::json& j, const WhiteBalanceDynamic& value);
void from_json(const nlohmann::json& j, WhiteBalanceDynamic& value);

} // namespace QorLib::Processing
