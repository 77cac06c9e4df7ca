// Schemas of the processing and colour sets.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

QORLIB_EMBEDDED_SCHEMA(processing_zorv2_video_params, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/zorv2_video_params/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "ZORV Video Parameters Gen2",
    "description": "LUT design for KLK-2 parametric video looks",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(processing_custom_lut3d_design, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/custom_lut3d_design/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Custom 3D LUT Design Data",
    "description": "Description of custom design data for a 3D LUT",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(processing_color, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/color/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Color",
    "description": "Information about log-based color processing",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(processing, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/v1-1-2",
    "$comment": "Due to technical reasons this schema is not auto generated but maintained manually",
    "title": "Processing",
    "description": "Information about processing",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(processing_texture, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/texture/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Texture",
    "description": "Texture",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(processing_white_balance_static, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/white_balance_static/v1-1-2",
    "$comment": "Auto-generated - please do not edit",
    "title": "White Balance",
    "description": "Information about global color balance",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(processing_white_balance_dynamic, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/processing/white_balance_dynamic/v1-1-1",
    "$comment": "Auto-generated - please do not edit",
    "title": "White Balance",
    "description": "Information about global color balance",
    "type": "object",
    "properties": {}
})json")

} // namespace QorLib::EmbeddedResource
