// The input-file schemas (decoder parameters, metadata overrides) and the envelope of the metadata-extraction document.
// Draft-07 texts; the schema host is spliced in where an identifier or reference names it.

#include "Json/EmbeddedSchemaDefine.h"

namespace QorLib::EmbeddedResource {

QORLIB_EMBEDDED_SCHEMA(parameters, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/qor/parameters/v1-0-1",
    "$comment": "Parameters shared by qor-cmd and qor-qt",
    "title": "Parameters",
    "description": "Parameters for processing ZORVRAW, ZORVCORE or RGB video data.",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(overrides, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/qor/overrides/v1-0-0",
    "$comment": "Allowed Metadata Overrides",
    "title": "Overrides",
    "description": "Overrides for inaccurate metadata in clip when processing or copying ZORVRAW, ZORVCORE or RGB video data.",
    "type": "object",
    "properties": {}
})json")

QORLIB_EMBEDDED_SCHEMA(metadata_extraction_format, R"json({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "$id": ")json" QORLIB_SCHEMA_HOST_URL R"json(/schema/json/metadata_output/v2-2-0",
    "title": "ZORV JSON metadata extraction",
    "description": "Clip based, descriptive and frame based metadata of the clip",
    "type": "object",
    "properties": {}
})json")

} // namespace QorLib::EmbeddedResource
