// JSON form of the sensor sets.
#include "Metadata/SensorSets.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Sensor {

using namespace JsonFieldIo;

void to_json(json& j, const SensorDimensions& value) {
    j = json::object();
    j["height"] = value.height;
    j["width"] = value.width;
}

void from_json(const json& j, SensorDimensions& value) {
    readRequired(j, "height", value.height);
    readRequired(j, "width", value.width);
}

void to_json(json& j, const Device& value) {
    j = json::object();
    j["colorFilterArrayLayout"] = value.colorFilterArrayLayout;
    j["sensorDimensions"] = value.sensorDimensions;
    j["sensorName"] = value.sensorName;
    j["sensorPixelPitch"] = value.sensorPixelPitch;
}

void from_json(const json& j, Device& value) {
    readRequired(j, "colorFilterArrayLayout", value.colorFilterArrayLayout);
    readRequired(j, "sensorDimensions", value.sensorDimensions);
    readRequired(j, "sensorName", value.sensorName);
    readRequired(j, "sensorPixelPitch", value.sensorPixelPitch);
}

void to_json(json& j, const SensorAcquisitionRectangle& value) {
    j = json::object();
    j["height"] = value.height;
    j["left"] = value.left;
    j["top"] = value.top;
    j["width"] = value.width;
}

void from_json(const json& j, SensorAcquisitionRectangle& value) {
    readRequired(j, "height", value.height);
    readRequired(j, "left", value.left);
    readRequired(j, "top", value.top);
    readRequired(j, "width", value.width);
}

void to_json(json& j, const ImageReversal& value) {
    j = json::object();
    writeOptional(j, "horizontal", value.horizontal);
    writeOptional(j, "vertical", value.vertical);
}

void from_json(const json& j, ImageReversal& value) {
    readOptional(j, "horizontal", value.horizontal);
    readOptional(j, "vertical", value.vertical);
}

// The mask data already is the base64 text as the camera stored it: its bytes are copied into
// the JSON string and back without any conversion.
void to_json(json& j, const UserPixelMasking& value) {
    j = json::object();
    j["userPixelMaskActive"] = value.userPixelMaskActive;
    j["userPixelMaskData"] = std::string(value.userPixelMaskData.begin(), value.userPixelMaskData.end());
}

void from_json(const json& j, UserPixelMasking& value) {
    readRequired(j, "userPixelMaskActive", value.userPixelMaskActive);
    const auto text = j.at("userPixelMaskData").get<std::string>();
    value.userPixelMaskData.assign(text.begin(), text.end());
}

void to_json(json& j, const SensorStateStatic& value) {
    j = json::object();
    j["acquisitionRect"] = value.acquisitionRect;
    j["burstDenoise"] = value.burstDenoise;
    j["imageReversal"] = value.imageReversal;
    writeOptional(j, "userPixelMasking", value.userPixelMasking);
    writeOptional(j, "exposureIndex", value.exposureIndex);
}

void from_json(const json& j, SensorStateStatic& value) {
    readRequired(j, "acquisitionRect", value.acquisitionRect);
    readRequired(j, "burstDenoise", value.burstDenoise);
    readRequired(j, "imageReversal", value.imageReversal);
    readOptional(j, "userPixelMasking", value.userPixelMasking);
    readOptional(j, "exposureIndex", value.exposureIndex);
}

void to_json(json& j, const SensorStateDynamic& value) {
    j = json::object();
    j["averagedFrames"] = value.averagedFrames;
    writeOptional(j, "exposureCompensation", value.exposureCompensation);
    j["exposureIndex"] = value.exposureIndex;
    j["exposureTime"] = value.exposureTime;
    j["sensorSampleRate"] = value.sensorSampleRate;
}

void from_json(const json& j, SensorStateDynamic& value) {
    readRequired(j, "averagedFrames", value.averagedFrames);
    readOptional(j, "exposureCompensation", value.exposureCompensation);
    readRequired(j, "exposureIndex", value.exposureIndex);
    readRequired(j, "exposureTime", value.exposureTime);
    readRequired(j, "sensorSampleRate", value.sensorSampleRate);
}

} // namespace QorLib::Sensor
