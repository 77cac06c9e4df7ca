// The JSON schemas compiled into the library: thirty draft-07 texts, each a constant resource that
// lives for the whole run, and the catalogue in the order the schema store registers them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace QorLib::EmbeddedResource {

// One compiled-in text: `buffer` holds `size` bytes of UTF-8 JSON (a terminating NUL follows them but is
// not counted). Never modified, never freed.
struct Resource {
    const char* buffer;
    std::size_t size;

    std::string_view view() const { return {buffer, size}; }
};

// Static schemas: data holding for the whole clip, the document envelope and the two input files.
extern const Resource ancillary_device_schema_json;
extern const Resource audio_schema_json;
extern const Resource camera_device_schema_json;
extern const Resource clip_info_schema_json;
extern const Resource image_size_schema_json;
extern const Resource lens_converter_schema_json;
extern const Resource lens_device_schema_json;
extern const Resource metadata_extraction_format_schema_json;
extern const Resource monitoring_frameline_schema_json;
extern const Resource processing_zorv2_video_params_schema_json;
extern const Resource processing_custom_lut3d_design_schema_json;
extern const Resource processing_color_schema_json;
extern const Resource processing_schema_json;
extern const Resource processing_texture_schema_json;
extern const Resource processing_white_balance_static_schema_json;
extern const Resource project_rate_schema_json;
extern const Resource recording_checksum_static_schema_json;
extern const Resource recording_medium_schema_json;
extern const Resource sensor_device_schema_json;
extern const Resource sensor_state_static_schema_json;
extern const Resource slate_info_schema_json;
extern const Resource parameters_schema_json;
extern const Resource overrides_schema_json;

// Dynamic schemas: data of one frame.
extern const Resource lens_state_schema_json;
extern const Resource recording_checksum_dynamic_schema_json;
extern const Resource recording_ptp_timestamp_schema_json;
extern const Resource sensor_state_dynamic_schema_json;
extern const Resource processing_white_balance_dynamic_schema_json;
extern const Resource filter_schema_json;
extern const Resource positional_schema_json;

enum class SchemaKind { Static, Dynamic };

struct CatalogueEntry {
    const char* name; // the resource name before "_schema_json"
    const Resource* resource;
    SchemaKind kind;
};

inline constexpr std::size_t kSchemaCount = 30;

// All thirty schemas in registration order (static ones first, then the dynamic ones).
extern const std::array<CatalogueEntry, kSchemaCount> catalogue;

} // namespace QorLib::EmbeddedResource
