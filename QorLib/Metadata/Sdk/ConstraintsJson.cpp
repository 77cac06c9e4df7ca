// Constraint records as JSON: ranges, choices and length bounds.
#include "Metadata/Sdk/ConstraintsJson.h"

#include "Metadata/EnumText.h"
#include "Metadata/Sdk/ToStringSdk.h"

namespace QorLib::Sdk {

using nlohmann::json;

namespace {

template <typename T> json range(const DefaultMinMax<T>& r) {
    json j = json::object();
    if (r.defaultValue)
        j["defaultValue"] = *r.defaultValue;
    j["minValue"] = r.minValue;
    j["maxValue"] = r.maxValue;
    return j;
}

template <typename E> json choices(const PossibleValues<E>& values) {
    json j = json::object();
    if (values.defaultIdx)
        j["defaultIdx"] = *values.defaultIdx;
    json entries = json::array();
    for (const E& entry : values.entries)
        entries.push_back(toString(entry));
    j["entries"] = std::move(entries);
    return j;
}

template <typename L> json bounds(const L& length) {
    return json{{"minBytes", length.minBytes}, {"maxBytes", length.maxBytes}};
}

json colorSpaces(const PossibleValues<Processing::ColorSpace>& values) {
    return json{{"colorSpace", choices(values)}};
}

json lut(const Lut3dConstraints& c) {
    return json{{"meshPoints", range(c.meshPoints)},
                {"scalingFactor", range(c.scalingFactor)},
                {"data", bounds(c.data)},
                {"designKey", bounds(c.designKey)},
                {"designData", bounds(c.designData)},
                {"lutFileName", bounds(c.lutFileName)},
                {"lutIntensity", range(c.lutIntensity)}};
}

json customLut(const CustomLut3dConstraints& c) {
    return json{{"lut3d", lut(c.lut3d)}, {"targetColorSpace", colorSpaces(c.targetColorSpace)}};
}

} // namespace

void to_json_decoder_constraints(json& j, const DecoderConstraints& c) {
    j["inputCrop"] = json{{"displayWidthOverride", range(c.inputCrop.displayWidthOverride)},
                          {"displayHeightOverride", range(c.inputCrop.displayHeightOverride)},
                          {"displayXOffsetOverride", range(c.inputCrop.displayXOffsetOverride)},
                          {"displayYOffsetOverride", range(c.inputCrop.displayYOffsetOverride)}};
    j["outputScaling"] = json{{"targetWidth", range(c.outputScaling.targetWidth)},
                              {"targetHeight", range(c.outputScaling.targetHeight)}};
    j["applyFlip"] = range(c.applyFlip);
    j["applyFlop"] = range(c.applyFlop);
    j["colorTemperatureOverride"] = range(c.colorTemperatureOverride);
    j["tintOverride"] = range(c.tintOverride);
    j["exposureIndexOverride"] = range(c.exposureIndexOverride);
}

void to_json(json& j, const ZorvRawDecoderConstraints& c) {
    j = nullptr;
    to_json_decoder_constraints(j, c);
    json debayer{{"mode", choices(c.debayer.mode)}};
    if (const auto& f = c.debayer.dbq5SwParams)
        debayer["dbq5SwParams"] = json{{"finetuneRed", range(f->finetuneRed)},
                                       {"finetuneGreen", range(f->finetuneGreen)},
                                       {"finetuneBlue", range(f->finetuneBlue)}};
    j["debayer"] = std::move(debayer);
    if (const auto& t = c.textureGen1Override)
        j["textureGen1Override"] =
            json{{"noiseReductionModeOverride", choices(t->noiseReductionModeOverride)},
                 {"noiseReductionStrengthOverride", range(t->noiseReductionStrengthOverride)},
                 {"sharpnessOverride", range(t->sharpnessOverride)},
                 {"detailOverride", range(t->detailOverride)}};
    j["transferCurveOverride"] = choices(c.transferCurveOverride);
    j["inputBinning"] = choices(c.inputBinning);
    j["userPixelMask"] =
        json{{"pixelCoordinate", json{{"xPos", range(c.userPixelMask.pixelCoordinate.xPos)},
                                      {"yPos", range(c.userPixelMask.pixelCoordinate.yPos)}}}};
}

void to_json(json& j, const ZorvCoreDecoderConstraints& c) {
    j = nullptr;
    to_json_decoder_constraints(j, c);
    j["proxyMode"] = choices(c.proxyMode);
}

void to_json(json& j, const LookTransformConstraints& c) {
    const CdlConstraints& cdl = c.operatorList.cdl;
    json operators{{"cdl", json{{"sopNode", json{{"slope", bounds(cdl.sopNode.slope)},
                                                 {"offset", bounds(cdl.sopNode.offset)},
                                                 {"power", bounds(cdl.sopNode.power)}}},
                                {"satNode", json{{"saturation", range(cdl.satNode.saturation)}}}}},
                   {"lut3d", lut(c.operatorList.lut3d)}};
    const ColorSpaceTransformConstraints& transform = c.operatorList.colorSpaceTransform;
    if (transform.zorvColorSpace || transform.customDrtLuts) {
        json t = json::object();
        if (transform.zorvColorSpace)
            t["zorvColorSpace"] = colorSpaces(*transform.zorvColorSpace);
        // The HDR LUT's bounds are kept beside the SDR LUT's so the record is written whole.
        if (transform.customDrtLuts)
            t["customDrtLuts"] = json{{"sdrLut", customLut(transform.customDrtLuts->sdrLut)},
                                      {"hdrLut3d", customLut(transform.customDrtLuts->hdrLut3d)}};
        operators["colorSpaceTransform"] = std::move(t);
    }
    j = json{{"descriptionLength", bounds(c.descriptionLength)},
             {"operatorList", std::move(operators)},
             {"sourceColorSpace", colorSpaces(c.sourceColorSpace)}};
}

void to_json(json& j, const PixelFormatConverterConstraints& c) {
    j = choices(c.targetPixelFormat);
}

} // namespace QorLib::Sdk
