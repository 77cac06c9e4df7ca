// Schemas of the optics, position, monitoring, slate and medium sets.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

QORLIB_EMBEDDED_SCHEMA(ancillary_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/ancillary_device/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Ancillary Device",
    "description": "Information about an optical Ancillary Device",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(lens_converter, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/lens_converter/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Lens Converter",
    "description": "Description of the static properties of the attached lens converter, if any",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(lens_device, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/lens_device/v1-0-1",
    "$comment": "Auto-generated - please do not edit",
    "title": "Lens Device",
    "description": "Description of the static parameters of the lens",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(monitoring_frameline, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/monitoring/frameline/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Frame Line",
    "description": "Rectangle(s) identifying the image region(s) of interest",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(recording_medium, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/recording_medium/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Recording Medium",
    "description": "Information about the recording medium",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(slate_info, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/slate_info/v1-1-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Slate Info",
    "description": "Descriptive metadata of the clip",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(lens_state, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/lens_state/v1-0-1",
    "$comment": "Auto-generated - please do not edit",
    "title": "Lens State",
    "description": "Description of the dynamic parameters of the lens",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(filter, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/filter/v1-2-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Filter",
    "description": "Information about the built-in optical filter",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(positional, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/camera/positional/v1-0-0",
    "$comment": "Auto-generated - please do not edit",
    "title": "Positional",
    "description": "Information about position in space and associated vectors",
    "type": "object",
    "properties": {}
})json")

} // namespace QorLib::EmbeddedResource
