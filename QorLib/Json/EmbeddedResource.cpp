// The catalogue of the compiled-in schemas, in the order the schema store registers them.

#include "Json/EmbeddedResource.h"

namespace QorLib::EmbeddedResource {

// Lists each compiled-in schema by name, text and kind, so that code can walk all of them without
// naming each resource. An entry holds the address of its resource, not a copy of the text. The 23
// static schemas stand before the 7 dynamic ones, and a new entry has to keep that grouping. The
// array length is kSchemaCount: one entry too many does not compile, but one too few does, and
// leaves a last entry with null name and null resource. Therefore change the constant together
// with the list. The name must stay the resource's identifier without "_schema_json", as with
// "audio" and audio_schema_json.
const std::array<CatalogueEntry, kSchemaCount> catalogue{{
    {"ancillary_device", &ancillary_device_schema_json, SchemaKind::Static},
    {"audio", &audio_schema_json, SchemaKind::Static},
    {"camera_device", &camera_device_schema_json, SchemaKind::Static},
    {"clip_info", &clip_info_schema_json, SchemaKind::Static},
    {"image_size", &image_size_schema_json, SchemaKind::Static},
    {"lens_converter", &lens_converter_schema_json, SchemaKind::Static},
    {"lens_device", &lens_device_schema_json, SchemaKind::Static},
    {"metadata_extraction_format", &metadata_extraction_format_schema_json, SchemaKind::Static},
    {"monitoring_frameline", &monitoring_frameline_schema_json, SchemaKind::Static},
    {"processing_zorv2_video_params", &processing_zorv2_video_params_schema_json, SchemaKind::Static},
    {"processing_custom_lut3d_design", &processing_custom_lut3d_design_schema_json, SchemaKind::Static},
    {"processing_color", &processing_color_schema_json, SchemaKind::Static},
    {"processing", &processing_schema_json, SchemaKind::Static},
    {"processing_texture", &processing_texture_schema_json, SchemaKind::Static},
    {"processing_white_balance_static", &processing_white_balance_static_schema_json, SchemaKind::Static},
    {"project_rate", &project_rate_schema_json, SchemaKind::Static},
    {"recording_checksum_static", &recording_checksum_static_schema_json, SchemaKind::Static},
    {"recording_medium", &recording_medium_schema_json, SchemaKind::Static},
    {"sensor_device", &sensor_device_schema_json, SchemaKind::Static},
    {"sensor_state_static", &sensor_state_static_schema_json, SchemaKind::Static},
    {"slate_info", &slate_info_schema_json, SchemaKind::Static},
    {"parameters", &parameters_schema_json, SchemaKind::Static},
    {"overrides", &overrides_schema_json, SchemaKind::Static},
    {"lens_state", &lens_state_schema_json, SchemaKind::Dynamic},
    {"recording_checksum_dynamic", &recording_checksum_dynamic_schema_json, SchemaKind::Dynamic},
    {"recording_ptp_timestamp", &recording_ptp_timestamp_schema_json, SchemaKind::Dynamic},
    {"sensor_state_dynamic", &sensor_state_dynamic_schema_json, SchemaKind::Dynamic},
    {"processing_white_balance_dynamic", &processing_white_balance_dynamic_schema_json, SchemaKind::Dynamic},
    {"filter", &filter_schema_json, SchemaKind::Dynamic},
    {"positional", &positional_schema_json, SchemaKind::Dynamic},
}};

} // namespace QorLib::EmbeddedResource
