// JSON form of the processing sets.
#include "Metadata/ProcessingSets.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Processing {

using namespace JsonFieldIo;

namespace {

json dataSetsToJson(const std::vector<std::vector<std::uint8_t>>& dataSets) {
    json array = json::array();
    for (const auto& dataSet : dataSets)
        array.push_back(encodeBase64(dataSet));
    return array;
}

// An empty text stands for an empty data set and is kept as one: dropping it would shift every
// later data set against the filter map that indexes them.
std::vector<std::vector<std::uint8_t>> dataSetsFromJson(const json& array) {
    std::vector<std::vector<std::uint8_t>> dataSets;
    for (const auto& element : array.get_ref<const json::array_t&>())
        dataSets.push_back(decodeBase64(element.get<std::string>()));
    return dataSets;
}

const json& requireArray(const json& j, const char* key) {
    const json& value = j.at(key);
    if (!value.is_array())
        (void)value.get<json::array_t>(); // raises the library's type error
    return value;
}

} // namespace

void to_json(json& j, const ImageProcessingModelParametersTable& value) {
    j = json::object();
    writeBlob(j, "imageProcessingModelParametersData", value.imageProcessingModelParametersData);
    j["imageProcessingModelParametersName"] = value.imageProcessingModelParametersName;
    j["imageProcessingModelParametersVersion"] = value.imageProcessingModelParametersVersion;
}

void from_json(const json& j, ImageProcessingModelParametersTable& value) {
    readBlob(j, "imageProcessingModelParametersData", value.imageProcessingModelParametersData);
    readRequired(j, "imageProcessingModelParametersName", value.imageProcessingModelParametersName);
    readRequired(j, "imageProcessingModelParametersVersion", value.imageProcessingModelParametersVersion);
}

void to_json(json& j, const Processing& value) {
    j = json::object();
    j["imageProcessingModel"] = value.imageProcessingModel;
    writeOptional(j, "imageProcessingVersion", value.imageProcessingVersion);
    writeOptional(j, "minimumRequiredImageProcessingVersion", value.minimumRequiredImageProcessingVersion);
    if (value.imageProcessingModelParameterTables)
        j["imageProcessingModelParameterTables"] = json(*value.imageProcessingModelParameterTables);
    writeOptional(j, "blackLevelOffset", value.blackLevelOffset);
    writeOptional(j, "maxSampleValue", value.maxSampleValue);
}

void from_json(const json& j, Processing& value) {
    readRequired(j, "imageProcessingModel", value.imageProcessingModel);
    readOptional(j, "imageProcessingVersion", value.imageProcessingVersion);
    readOptional(j, "minimumRequiredImageProcessingVersion", value.minimumRequiredImageProcessingVersion);
    readOptional(j, "imageProcessingModelParameterTables", value.imageProcessingModelParameterTables);
    readOptional(j, "blackLevelOffset", value.blackLevelOffset);
    readOptional(j, "maxSampleValue", value.maxSampleValue);
}

void to_json(json& j, const Rgb& value) {
    j = json::object();
    j["r"] = value.r;
    j["g"] = value.g;
    j["b"] = value.b;
}

void from_json(const json& j, Rgb& value) {
    readRequired(j, "b", value.b);
    readRequired(j, "g", value.g);
    readRequired(j, "r", value.r);
}

void to_json(json& j, const Cdl& value) {
    j = json::object();
    j["cdlSlope"] = value.cdlSlope;
    j["cdlOffset"] = value.cdlOffset;
    j["cdlPower"] = value.cdlPower;
    j["cdlSaturation"] = value.cdlSaturation;
    writeOptional(j, "lut3DID", value.lut3DID);
}

void from_json(const json& j, Cdl& value) {
    readRequired(j, "cdlSlope", value.cdlSlope);
    readRequired(j, "cdlOffset", value.cdlOffset);
    readRequired(j, "cdlPower", value.cdlPower);
    readRequired(j, "cdlSaturation", value.cdlSaturation);
    readOptional(j, "lut3DID", value.lut3DID);
}

void to_json(json& j, const LookInfo& value) {
    j = json::object();
    writeOptional(j, "lookFilename", value.lookFilename);
    writeOptional(j, "lookIntensity", value.lookIntensity);
    j["lookModified"] = value.lookModified;
    writeOptional(j, "lookNote", value.lookNote);
}

void from_json(const json& j, LookInfo& value) {
    readOptional(j, "lookFilename", value.lookFilename);
    readOptional(j, "lookIntensity", value.lookIntensity);
    readRequired(j, "lookModified", value.lookModified);
    readOptional(j, "lookNote", value.lookNote);
}

void to_json(json& j, const Normalization& value) {
    j = json::object();
    j["gain"] = value.gain;
    j["offset"] = value.offset;
}

void from_json(const json& j, Normalization& value) {
    readRequired(j, "gain", value.gain);
    readRequired(j, "offset", value.offset);
}

void to_json(json& j, const ColorSpace& value) {
    j = json::object();
    j["primaries"] = value.primaries;
    j["transferCurve"] = value.transferCurve;
    j["whitePoint"] = value.whitePoint;
}

void from_json(const json& j, ColorSpace& value) {
    readRequired(j, "primaries", value.primaries);
    readRequired(j, "transferCurve", value.transferCurve);
    readRequired(j, "whitePoint", value.whitePoint);
}

// Empty LUT data is written as "" so that the reader, which requires the key, takes it back.
void to_json(json& j, const The3DLut& value) {
    j = json::object();
    writeBlob(j, "lut3DData", value.lut3DData);
    writeOptional(j, "lut3DID", value.lut3DID);
    j["lut3DMeshPoints"] = value.lut3DMeshPoints;
    j["lut3DNormalization"] = value.lut3DNormalization;
    j["lut3DScalingFactor"] = value.lut3DScalingFactor;
    j["lut3DSourceColorSpace"] = value.lut3DSourceColorSpace;
    j["lut3DTargetColorSpace"] = value.lut3DTargetColorSpace;
}

void from_json(const json& j, The3DLut& value) {
    readBlob(j, "lut3DData", value.lut3DData);
    readOptional(j, "lut3DID", value.lut3DID);
    readRequired(j, "lut3DMeshPoints", value.lut3DMeshPoints);
    readRequired(j, "lut3DNormalization", value.lut3DNormalization);
    readRequired(j, "lut3DScalingFactor", value.lut3DScalingFactor);
    readRequired(j, "lut3DSourceColorSpace", value.lut3DSourceColorSpace);
    readRequired(j, "lut3DTargetColorSpace", value.lut3DTargetColorSpace);
}

void to_json(json& j, const SceneColorEncoding& value) {
    j = json::object();
    j["sceneColorEncodingPrimaries"] = value.sceneColorEncodingPrimaries;
    j["sceneColorEncodingTransferCurve"] = value.sceneColorEncodingTransferCurve;
    j["sceneColorEncodingWhitePoint"] = value.sceneColorEncodingWhitePoint;
}

void from_json(const json& j, SceneColorEncoding& value) {
    readRequired(j, "sceneColorEncodingPrimaries", value.sceneColorEncodingPrimaries);
    readRequired(j, "sceneColorEncodingTransferCurve", value.sceneColorEncodingTransferCurve);
    readRequired(j, "sceneColorEncodingWhitePoint", value.sceneColorEncodingWhitePoint);
}

void to_json(json& j, const Tbcc& value) {
    j = json::object();
    j["tbccForwardDataSets"] = dataSetsToJson(value.tbccForwardDataSets);
    j["tbccForwardFilterMap"] = json(value.tbccForwardFilterMap);
    if (value.tbccInverseDataSets)
        j["tbccInverseDataSets"] = dataSetsToJson(*value.tbccInverseDataSets);
    if (value.tbccInverseFilterMap)
        j["tbccInverseFilterMap"] = json(*value.tbccInverseFilterMap);
}

void from_json(const json& j, Tbcc& value) {
    value.tbccForwardDataSets = dataSetsFromJson(requireArray(j, "tbccForwardDataSets"));
    readRequired(j, "tbccForwardFilterMap", value.tbccForwardFilterMap);
    value.tbccInverseDataSets.reset();
    if (j.contains("tbccInverseDataSets") && !j.at("tbccInverseDataSets").is_null())
        value.tbccInverseDataSets = dataSetsFromJson(requireArray(j, "tbccInverseDataSets"));
    readOptional(j, "tbccInverseFilterMap", value.tbccInverseFilterMap);
}

void to_json(json& j, const SaturationByHue& value) {
    j = json::object();
    j["blue"] = value.blue;
    j["cyan"] = value.cyan;
    j["green"] = value.green;
    j["magenta"] = value.magenta;
    j["red"] = value.red;
    j["yellow"] = value.yellow;
}

void from_json(const json& j, SaturationByHue& value) {
    readRequired(j, "blue", value.blue);
    readRequired(j, "cyan", value.cyan);
    readRequired(j, "green", value.green);
    readRequired(j, "magenta", value.magenta);
    readRequired(j, "red", value.red);
    readRequired(j, "yellow", value.yellow);
}

void to_json(json& j, const ZorvVideoParametersGen2& value) {
    j = json::object();
    j["blackGamma"] = value.blackGamma;
    j["gamma"] = value.gamma;
    j["knee"] = value.knee;
    writeOptional(j, "lut3DID", value.lut3DID);
    j["saturation"] = value.saturation;
    j["saturationByHue"] = value.saturationByHue;
    j["videoGamma"] = value.videoGamma;
    j["videoPedestal"] = value.videoPedestal;
    j["videoSlope"] = value.videoSlope;
}

void from_json(const json& j, ZorvVideoParametersGen2& value) {
    readRequired(j, "blackGamma", value.blackGamma);
    readRequired(j, "gamma", value.gamma);
    readRequired(j, "knee", value.knee);
    readOptional(j, "lut3DID", value.lut3DID);
    readRequired(j, "saturation", value.saturation);
    readRequired(j, "saturationByHue", value.saturationByHue);
    readRequired(j, "videoGamma", value.videoGamma);
    readRequired(j, "videoPedestal", value.videoPedestal);
    readRequired(j, "videoSlope", value.videoSlope);
}

void to_json(json& j, const Custom3DLutDesignData& value) {
    j = json::object();
    writeOptional(j, "lut3DCDLApplied", value.lut3DCDLApplied);
    j["lut3DDesignKey"] = value.lut3DDesignKey;
    writeBlob(j, "lut3DDesignValue", value.lut3DDesignValue);
    writeOptional(j, "lut3DDrtType", value.lut3DDrtType);
    writeOptional(j, "lut3DFilename", value.lut3DFilename);
    j["lut3DID"] = value.lut3DID;
}

void from_json(const json& j, Custom3DLutDesignData& value) {
    readOptional(j, "lut3DCDLApplied", value.lut3DCDLApplied);
    readRequired(j, "lut3DDesignKey", value.lut3DDesignKey);
    readBlob(j, "lut3DDesignValue", value.lut3DDesignValue);
    readOptional(j, "lut3DDrtType", value.lut3DDrtType);
    readOptional(j, "lut3DFilename", value.lut3DFilename);
    readRequired(j, "lut3DID", value.lut3DID);
}

void to_json(json& j, const Color& value) {
    j = json::object();
    j["cdl"] = value.cdl;
    j["lookApplied"] = value.lookApplied;
    j["lookInfo"] = value.lookInfo;
    j["lut3D"] = json(value.lut3D);
    j["sceneColorEncoding"] = value.sceneColorEncoding;
    writeOptional(j, "tbcc", value.tbcc);
    writeOptional(j, "videoRenderingVersion", value.videoRenderingVersion);
}

void from_json(const json& j, Color& value) {
    readRequired(j, "cdl", value.cdl);
    readRequired(j, "lookApplied", value.lookApplied);
    readRequired(j, "lookInfo", value.lookInfo);
    readRequired(j, "lut3D", value.lut3D);
    readRequired(j, "sceneColorEncoding", value.sceneColorEncoding);
    readOptional(j, "tbcc", value.tbcc);
    readOptional(j, "videoRenderingVersion", value.videoRenderingVersion);
}

void to_json(json& j, const TextureGen1NoiseReduction& value) {
    j = json::object();
    j["noiseReductionMode"] = value.noiseReductionMode;
    writeOptional(j, "noiseReductionStrength", value.noiseReductionStrength);
}

void from_json(const json& j, TextureGen1NoiseReduction& value) {
    readRequired(j, "noiseReductionMode", value.noiseReductionMode);
    readOptional(j, "noiseReductionStrength", value.noiseReductionStrength);
}

void to_json(json& j, const TextureGen1ImageSharpening& value) {
    j = json::object();
    j["textureGen1Detail"] = value.textureGen1Detail;
    j["textureGen1Sharpness"] = value.textureGen1Sharpness;
}

void from_json(const json& j, TextureGen1ImageSharpening& value) {
    readRequired(j, "textureGen1Detail", value.textureGen1Detail);
    readRequired(j, "textureGen1Sharpness", value.textureGen1Sharpness);
}

void to_json(json& j, const TextureGen1& value) {
    j = json::object();
    j["textureGen1NoiseReduction"] = value.textureGen1NoiseReduction;
    j["textureGen1Sharpening"] = value.textureGen1Sharpening;
}

void from_json(const json& j, TextureGen1& value) {
    readRequired(j, "textureGen1NoiseReduction", value.textureGen1NoiseReduction);
    readRequired(j, "textureGen1Sharpening", value.textureGen1Sharpening);
}

void to_json(json& j, const TextureGen2& value) {
    j = json::object();
    writeBlob(j, "textureGen2Data", value.textureGen2Data);
    writeOptional(j, "textureGen2Filename", value.textureGen2Filename);
}

void from_json(const json& j, TextureGen2& value) {
    readBlob(j, "textureGen2Data", value.textureGen2Data);
    readOptional(j, "textureGen2Filename", value.textureGen2Filename);
}

void to_json(json& j, const Texture& value) {
    j = json::object();
    j["temporalProcessingApplied"] = value.temporalProcessingApplied;
    j["textureApplied"] = value.textureApplied;
    writeOptional(j, "textureGen1", value.textureGen1);
    writeOptional(j, "textureGen2", value.textureGen2);
}

void from_json(const json& j, Texture& value) {
    readRequired(j, "temporalProcessingApplied", value.temporalProcessingApplied);
    readRequired(j, "textureApplied", value.textureApplied);
    readOptional(j, "textureGen1", value.textureGen1);
    readOptional(j, "textureGen2", value.textureGen2);
}

void to_json(json& j, const WhiteBalanceStatic& value) {
    j = json::object();
    j["colorimetricDataSetIdentifier"] = value.colorimetricDataSetIdentifier;
    if (!value.unitCalibrationData.empty())
        writeBlob(j, "unitCalibrationData", value.unitCalibrationData);
    writeOptional(j, "unitCalibrationDataType", value.unitCalibrationDataType);
    j["whiteBalanceApplied"] = value.whiteBalanceApplied;
}

void from_json(const json& j, WhiteBalanceStatic& value) {
    readRequired(j, "colorimetricDataSetIdentifier", value.colorimetricDataSetIdentifier);
    const auto calibration = get_stack_optional<std::string>(j, "unitCalibrationData");
    value.unitCalibrationData = calibration ? decodeBase64(*calibration) : std::vector<std::uint8_t>{};
    readOptional(j, "unitCalibrationDataType", value.unitCalibrationDataType);
    readRequired(j, "whiteBalanceApplied", value.whiteBalanceApplied);
}

void to_json(json& j, const WhiteBalanceDynamic& value) {
    j = json::object();
    j["colorTemperature"] = value.colorTemperature;
    j["whiteBalanceTint"] = value.whiteBalanceTint;
}

void from_json(const json& j, WhiteBalanceDynamic& value) {
    readRequired(j, "colorTemperature", value.colorTemperature);
    readRequired(j, "whiteBalanceTint", value.whiteBalanceTint);
}

} // namespace QorLib::Processing
