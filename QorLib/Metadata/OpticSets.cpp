// JSON form of the optics sets.
#include "Metadata/OpticSets.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Optic {

using namespace JsonFieldIo;

void to_json(json& j, const LensLimits& value) {
    j = json::object();
    j["max"] = value.max;
    j["min"] = value.min;
}

void from_json(const json& j, LensLimits& value) {
    readRequired(j, "max", value.max);
    readRequired(j, "min", value.min);
}

void to_json(json& j, const LensDevice& value) {
    j = json::object();
    writeOptional(j, "circleOfConfusion", value.circleOfConfusion);
    writeOptional(j, "lensFirmware", value.lensFirmware);
    writeOptional(j, "lensLimitsFocusImperial", value.lensLimitsFocusImperial);
    writeOptional(j, "lensLimitsFocusMetric", value.lensLimitsFocusMetric);
    writeOptional(j, "lensLimitsIris", value.lensLimitsIris);
    writeOptional(j, "lensLimitsZoom", value.lensLimitsZoom);
    writeOptional(j, "lensMake", value.lensMake);
    writeOptional(j, "lensModel", value.lensModel);
    writeOptional(j, "lensMotorRawEncoderLimitsFL", value.lensMotorRawEncoderLimitsFL);
    writeOptional(j, "lensMotorRawEncoderLimitsFocus", value.lensMotorRawEncoderLimitsFocus);
    writeOptional(j, "lensMotorRawEncoderLimitsIris", value.lensMotorRawEncoderLimitsIris);
    writeOptional(j, "lensProtocol", value.lensProtocol);
    writeOptional(j, "lensScaleRawEncoderLimitsFL", value.lensScaleRawEncoderLimitsFL);
    writeOptional(j, "lensScaleRawEncoderLimitsFocus", value.lensScaleRawEncoderLimitsFocus);
    writeOptional(j, "lensScaleRawEncoderLimitsIris", value.lensScaleRawEncoderLimitsIris);
    writeOptional(j, "lensScaleRawEncoderSource", value.lensScaleRawEncoderSource);
    writeOptional(j, "lensSerialNumber", value.lensSerialNumber);
    writeOptional(j, "lensSqueezeFactor", value.lensSqueezeFactor);
    writeOptional(j, "lensType", value.lensType);
    writeOptional(j, "shimThickness", value.shimThickness);
}

void from_json(const json& j, LensDevice& value) {
    readOptional(j, "circleOfConfusion", value.circleOfConfusion);
    readOptional(j, "lensFirmware", value.lensFirmware);
    readOptional(j, "lensLimitsFocusImperial", value.lensLimitsFocusImperial);
    readOptional(j, "lensLimitsFocusMetric", value.lensLimitsFocusMetric);
    readOptional(j, "lensLimitsIris", value.lensLimitsIris);
    readOptional(j, "lensLimitsZoom", value.lensLimitsZoom);
    readOptional(j, "lensMake", value.lensMake);
    readOptional(j, "lensModel", value.lensModel);
    readOptional(j, "lensMotorRawEncoderLimitsFL", value.lensMotorRawEncoderLimitsFL);
    readOptional(j, "lensMotorRawEncoderLimitsFocus", value.lensMotorRawEncoderLimitsFocus);
    readOptional(j, "lensMotorRawEncoderLimitsIris", value.lensMotorRawEncoderLimitsIris);
    readOptional(j, "lensProtocol", value.lensProtocol);
    readOptional(j, "lensScaleRawEncoderLimitsFL", value.lensScaleRawEncoderLimitsFL);
    readOptional(j, "lensScaleRawEncoderLimitsFocus", value.lensScaleRawEncoderLimitsFocus);
    readOptional(j, "lensScaleRawEncoderLimitsIris", value.lensScaleRawEncoderLimitsIris);
    readOptional(j, "lensScaleRawEncoderSource", value.lensScaleRawEncoderSource);
    readOptional(j, "lensSerialNumber", value.lensSerialNumber);
    readOptional(j, "lensSqueezeFactor", value.lensSqueezeFactor);
    readOptional(j, "lensType", value.lensType);
    readOptional(j, "shimThickness", value.shimThickness);
}

void to_json(json& j, const LensConverter& value) {
    j = json::object();
    j["converterFocalLenMultiplier"] = value.converterFocalLenMultiplier;
    j["converterLightLossFactor"] = value.converterLightLossFactor;
    j["converterModel"] = value.converterModel;
    j["converterPhysicalLength"] = value.converterPhysicalLength;
    j["converterSerialNumber"] = value.converterSerialNumber;
}

void from_json(const json& j, LensConverter& value) {
    readRequired(j, "converterFocalLenMultiplier", value.converterFocalLenMultiplier);
    readRequired(j, "converterLightLossFactor", value.converterLightLossFactor);
    readRequired(j, "converterModel", value.converterModel);
    readRequired(j, "converterPhysicalLength", value.converterPhysicalLength);
    readRequired(j, "converterSerialNumber", value.converterSerialNumber);
}

void to_json(json& j, const DistinguishedValue& value) {
    j = json::object();
    j["signal"] = value.signal;
    j["value"] = value.value;
}

void from_json(const json& j, DistinguishedValue& value) {
    readRequired(j, "signal", value.signal);
    readRequired(j, "value", value.value);
}

void to_json(json& j, const AncillaryDeviceDynamicValueType& value) {
    j = json::object();
    writeOptional(j, "distinguishedValue", value.distinguishedValue);
    j["index"] = value.index;
    writeOptional(j, "maxValue", value.maxValue);
    writeOptional(j, "minValue", value.minValue);
    j["name"] = value.name;
    writeOptional(j, "ratio", value.ratio);
    j["unit"] = value.unit;
}

void from_json(const json& j, AncillaryDeviceDynamicValueType& value) {
    readOptional(j, "distinguishedValue", value.distinguishedValue);
    readRequired(j, "index", value.index);
    readOptional(j, "maxValue", value.maxValue);
    readOptional(j, "minValue", value.minValue);
    readRequired(j, "name", value.name);
    readOptional(j, "ratio", value.ratio);
    readRequired(j, "unit", value.unit);
}

void to_json(json& j, const AncillaryDevice& value) {
    j = json::object();
    writeOptional(j, "ancDeviceDescription", value.ancDeviceDescription);
    writeOptional(j, "ancDeviceDiopterValue", value.ancDeviceDiopterValue);
    writeOptional(j, "ancDeviceDisplayName", value.ancDeviceDisplayName);
    writeOptional(j, "ancDeviceFilterDensity", value.ancDeviceFilterDensity);
    j["ancDeviceID"] = value.ancDeviceID;
    writeOptional(j, "ancDeviceManufacturer", value.ancDeviceManufacturer);
    writeOptional(j, "ancDeviceName", value.ancDeviceName);
    writeOptional(j, "ancDeviceSerialNumber", value.ancDeviceSerialNumber);
    j["ancDeviceType"] = value.ancDeviceType;
    writeOptional(j, "ancDeviceValueType", value.ancDeviceValueType);
}

void from_json(const json& j, AncillaryDevice& value) {
    readOptional(j, "ancDeviceDescription", value.ancDeviceDescription);
    readOptional(j, "ancDeviceDiopterValue", value.ancDeviceDiopterValue);
    readOptional(j, "ancDeviceDisplayName", value.ancDeviceDisplayName);
    readOptional(j, "ancDeviceFilterDensity", value.ancDeviceFilterDensity);
    readRequired(j, "ancDeviceID", value.ancDeviceID);
    readOptional(j, "ancDeviceManufacturer", value.ancDeviceManufacturer);
    readOptional(j, "ancDeviceName", value.ancDeviceName);
    readOptional(j, "ancDeviceSerialNumber", value.ancDeviceSerialNumber);
    readRequired(j, "ancDeviceType", value.ancDeviceType);
    readOptional(j, "ancDeviceValueType", value.ancDeviceValueType);
}

void to_json(json& j, const Filter& value) {
    j = json::object();
    j["ndFilterDensity"] = value.ndFilterDensity;
    j["ndFilterIndex"] = value.ndFilterIndex;
    writeOptional(j, "dynAncDataValue", value.dynAncDataValue);
    writeOptional(j, "linkedAncDeviceID", value.linkedAncDeviceID);
}

void from_json(const json& j, Filter& value) {
    readRequired(j, "ndFilterDensity", value.ndFilterDensity);
    readRequired(j, "ndFilterIndex", value.ndFilterIndex);
    readOptional(j, "dynAncDataValue", value.dynAncDataValue);
    readOptional(j, "linkedAncDeviceID", value.linkedAncDeviceID);
}

#define QORLIB_LENS_STATE_MEMBERS(X)                                                                         \
    X(lensEffectiveFocalLength)                                                                              \
    X(lensEntrancePupilOffset)                                                                               \
    X(lensFarFocusDistanceImperial)                                                                          \
    X(lensFarFocusDistanceMetric)                                                                            \
    X(lensFocalLength)                                                                                       \
    X(lensFocusDistanceImperial)                                                                             \
    X(lensFocusDistanceMetric)                                                                               \
    X(lensHorizontalFOV)                                                                                     \
    X(lensHyperfocalDistanceImperial)                                                                        \
    X(lensHyperfocalDistanceMetric)                                                                          \
    X(lensIris)                                                                                              \
    X(lensMotorRawEncoderValueFL)                                                                            \
    X(lensMotorRawEncoderValueFocus)                                                                         \
    X(lensMotorRawEncoderValueIris)                                                                          \
    X(lensNearFocusDistanceImperial)                                                                         \
    X(lensNearFocusDistanceMetric)                                                                           \
    X(lensOISActive)                                                                                         \
    X(lensScaleRawEncoderValueFL)                                                                            \
    X(lensScaleRawEncoderValueFocus)                                                                         \
    X(lensScaleRawEncoderValueIris)                                                                          \
    X(lensUncompensatedEffectiveFocalLength)                                                                 \
    X(lensUncompensatedEntrancePupilOffset)                                                                  \
    X(lensUncompensatedFocalLength)                                                                          \
    X(lensUncompensatedFocusDistanceImperial)                                                                \
    X(lensUncompensatedFocusDistanceMetric)                                                                  \
    X(lensUncompensatedIris)

void to_json(json& j, const LensState& value) {
    j = json::object();
#define QORLIB_WRITE(member) writeOptional(j, #member, value.member);
    QORLIB_LENS_STATE_MEMBERS(QORLIB_WRITE)
#undef QORLIB_WRITE
}

void from_json(const json& j, LensState& value) {
#define QORLIB_READ(member) readOptional(j, #member, value.member);
    QORLIB_LENS_STATE_MEMBERS(QORLIB_READ)
#undef QORLIB_READ
}

#undef QORLIB_LENS_STATE_MEMBERS

} // namespace QorLib::Optic
