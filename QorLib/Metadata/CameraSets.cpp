// JSON form of the camera body's descriptive set.
#include "Metadata/CameraSets.h"

#include "Json/JsonFieldIo.h"

namespace QorLib::Camera {

using namespace JsonFieldIo;

void to_json(json& j, const CameraDevice& value) {
    j = json::object();
    j["cameraModel"] = value.cameraModel;
    j["cameraSerialNumber"] = value.cameraSerialNumber;
    writeOptional(j, "cameraSoftwarePackageName", value.cameraSoftwarePackageName);
    writeOptional(j, "cameraSoftwarePackageVersion", value.cameraSoftwarePackageVersion);
    writeOptional(j, "cameraVariant", value.cameraVariant);
}

void from_json(const json& j, CameraDevice& value) {
    readRequired(j, "cameraModel", value.cameraModel);
    readRequired(j, "cameraSerialNumber", value.cameraSerialNumber);
    readOptional(j, "cameraSoftwarePackageName", value.cameraSoftwarePackageName);
    readOptional(j, "cameraSoftwarePackageVersion", value.cameraSoftwarePackageVersion);
    readOptional(j, "cameraVariant", value.cameraVariant);
}

} // namespace QorLib::Camera
