// Schemas of the camera, sensor, clip and recording sets.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

QORLIB_EMBEDDED_SCHEMA(audio, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/audio/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Audio",
    "description": "Information about the recorded audio",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(camera_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/camera_device/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Camera Device",
    "description": "Information about the camera device",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(clip_info, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/clip_info/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Clip Info",
    "description": "Technical properties of the clip",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(image_size, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/image_size/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Image Size",
    "description": "Information about the image size",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(project_rate, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/project_rate/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Project Rate",
    "description": "Information about the project rate",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(recording_checksum_static, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording_checksum_static/v1-0-0",
    "$comment": "Due to technical reasons this schema is not auto generated but maintained manually",
    "title": "Checksum Static",
    "description": "Facility to detect data integrity errors",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(recording_checksum_dynamic, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording_checksum_dynamic/v1-0-0",
    "$comment": "Due to technical reasons this schema is not auto generated but maintained manually",
    "title": "Checksum Dynamic",
    "description": "Facility to detect data integrity errors",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(recording_ptp_timestamp, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording/ptp_timestamp/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Precision Time Protocol (PTP) Timestamp",
    "description": "Acquisition time of the frame as elapsed nanoseconds since the SMPTE epoch (1 January 1970 00:00:00 TAI). Its relation to exposure and read-out is still to be specified.",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(sensor_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/sensor_device/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Sensor Device",
    "description": "Description of the static parameters of the imaging sensor",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(sensor_state_static, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/sensor_state_static/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Sensor State",
    "description": "Description of the dynamic parameters of the imaging sensor",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(sensor_state_dynamic, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/sensor_state_dynamic/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Sensor State",
    "description": "Description of the dynamic parameters of the imaging sensor",
    "type": "object",
    "properties": {}
})json")

} // namespace QorLib::EmbeddedResource
