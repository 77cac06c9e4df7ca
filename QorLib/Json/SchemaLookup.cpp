// Table of the metadata-set names and schema URIs. The URI versions written into documents
// differ from some embedded schemas' identifiers on purpose; validation selects schemas by name.
#include "Json/SchemaLookup.h"

namespace QorLib {

#define QORLIB_SCHEMA_ROW(stem, name, jsonName, path)                                                        \
    const char* JsonSchemaLookup::stem##Name() {                                                             \
        return name;                                                                                         \
    }                                                                                                        \
    const char* JsonSchemaLookup::stem##JsonName() {                                                         \
        return jsonName;                                                                                     \
    }                                                                                                        \
    const char* JsonSchemaLookup::stem##Schema() {                                                           \
        return QORLIB_SCHEMA_HOST_URL path;                                                                  \
    }

#define QORLIB_SCHEMA_ROW_NO_SCHEMA(stem, name, jsonName)                                                    \
    const char* JsonSchemaLookup::stem##Name() {                                                             \
        return name;                                                                                         \
    }                                                                                                        \
    const char* JsonSchemaLookup::stem##JsonName() {                                                         \
        return jsonName;                                                                                     \
    }                                                                                                        \
    const char* JsonSchemaLookup::stem##Schema() {                                                           \
        return "";                                                                                           \
    }

// clang-format off
QORLIB_SCHEMA_ROW(cameraDevice, "Camera Device", "cameraDevice", "/schema/json/camera/camera_device/v1-0-0")
QORLIB_SCHEMA_ROW(lensDevice, "Lens Device", "lensDevice", "/schema/json/camera/lens_device/v1-0-1")
QORLIB_SCHEMA_ROW(lensConverter, "Lens Converter", "lensConverter", "/schema/json/camera/lens_converter/v1-0-0")
QORLIB_SCHEMA_ROW(ancillaryDevice, "Ancillary Device", "ancillaryDevice", "/schema/json/camera/ancillary_device/v1-0-0")
QORLIB_SCHEMA_ROW(recordingMedium, "Recording Medium", "recordingMedium", "/schema/json/camera/recording_medium/v1-0-0")
QORLIB_SCHEMA_ROW(slateInfo, "Slate Info", "slateInfo", "/schema/json/camera/slate_info/v1-1-0")
QORLIB_SCHEMA_ROW(frameLine, "Frame Line", "frameline", "/schema/json/camera/monitoring/frameline/v1-0-0")
QORLIB_SCHEMA_ROW(custom3DLutDesignData, "Custom 3D LUT Design Data", "custom3dLutDesignData",
                  "/schema/json/camera/processing/custom_lut3d_design/v1-1-0")
QORLIB_SCHEMA_ROW(zorvVideoParamGen2, "ZORV Video Parameters Gen2", "zorvVideoParametersGen2",
                  "/schema/json/camera/processing/zorv2_video_params/v1-0-0")
QORLIB_SCHEMA_ROW(sensorDevice, "Sensor Device", "sensorDevice", "/schema/json/camera/sensor_device/v1-0-0")
QORLIB_SCHEMA_ROW(clipInfo, "Clip Info", "clipInfo", "/schema/json/camera/clip_info/v1-1-0")
QORLIB_SCHEMA_ROW(imageSize, "Image Size", "imageSize", "/schema/json/camera/image_size/v1-1-0")
QORLIB_SCHEMA_ROW(projectRate, "Project Rate", "projectRate", "/schema/json/camera/project_rate/v1-0-0")
QORLIB_SCHEMA_ROW(processing, "Processing", "processing", "/schema/json/camera/processing/v1-2-0")
QORLIB_SCHEMA_ROW(ptpTimestamp, "Precision Time Protocol (PTP) Timestamp", "ptpTimestamp",
                  "/schema/json/camera/recording/ptp_timestamp/v1-0-0")
QORLIB_SCHEMA_ROW(color, "Color", "color", "/schema/json/camera/processing/color/v1-0-1")
QORLIB_SCHEMA_ROW(texture, "Texture", "texture", "/schema/json/camera/processing/texture/v1-0-0")
QORLIB_SCHEMA_ROW(whiteBalance, "White Balance", "whiteBalance",
                  "/schema/json/camera/processing/white_balance_static/v1-1-1")
QORLIB_SCHEMA_ROW(audio, "Audio", "audio", "/schema/json/camera/audio/v1-0-0")
QORLIB_SCHEMA_ROW(positional, "Positional", "positional", "/schema/json/camera/positional/v1-0-0")
QORLIB_SCHEMA_ROW(lensState, "Lens State", "lensState", "/schema/json/camera/lens_state/v1-0-1")
QORLIB_SCHEMA_ROW(sensorStateDyn, "Sensor State", "sensorState", "/schema/json/camera/sensor_state_dynamic/v1-0-0")
QORLIB_SCHEMA_ROW(sensorStateStatic, "Sensor State", "sensorState", "/schema/json/camera/sensor_state_static/v1-0-0")
QORLIB_SCHEMA_ROW(opticalFilter, "Filter", "filter", "/schema/json/camera/filter/v1-2-0")
QORLIB_SCHEMA_ROW(whiteBalanceDyn, "White Balance", "whiteBalance",
                  "/schema/json/camera/processing/white_balance_dynamic/v1-1-1")
QORLIB_SCHEMA_ROW(checksumDyn, "Checksum Dynamic", "checksumDynamic",
                  "/schema/json/camera/recording_checksum_dynamic/v1-0-0")
QORLIB_SCHEMA_ROW(checksumStatic, "Checksum Static", "checksumStatic",
                  "/schema/json/camera/recording_checksum_static/v1-0-0")
QORLIB_SCHEMA_ROW_NO_SCHEMA(mxfGenericStatic, "MXF Generic Data", "mxfMetadata")
QORLIB_SCHEMA_ROW_NO_SCHEMA(application, "Application", "application")
QORLIB_SCHEMA_ROW(parameters, "Parameters", "parameters", "/schema/json/qor/parameters/v1-0-0")
QORLIB_SCHEMA_ROW(overrides, "Overrides", "overrides", "/schema/json/qor/overrides/v1-0-0")
// clang-format on

#undef QORLIB_SCHEMA_ROW
#undef QORLIB_SCHEMA_ROW_NO_SCHEMA

const char* JsonSchemaLookup::zorvMetadataExtractionFormat() {
    return "ZORV JSON metadata extraction";
}

const char* JsonSchemaLookup::zorvJsonHeaderJsonName() {
    return "zorvJsonHeader";
}

} // namespace QorLib
