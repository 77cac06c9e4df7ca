/* zorvmxf: members of the records that reading fills and writing takes back (descriptors, content-package
 * views, index data, timecode and sample sequence, XML metadata). Included by zorvmxf.h. */
#ifndef ZORVMXF_ZORVMXF_RECORDS_H
#define ZORVMXF_ZORVMXF_RECORDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Optional members are preceded by a presence byte (1 = present). */

struct zorvmxf_image_processing_model_parameters_table {
    zorvmxf_utf16_string_t name;
    zorvmxf_utf16_string_t version;
    zorvmxf_data_block_t data;
};

struct zorvmxf_image_processing_model_parameters_tables {
    uint32_t count;
    zorvmxf_image_processing_model_parameters_table_t tables[16];
};

struct zorvmxf_picture_essence_processing_subdescriptor {
    uint8_t subdescriptor_ul[16];
    uint8_t image_processing_model[16];
    uint8_t colorimetric_data_set_identifier[16];
    uint8_t flip_present;
    uint8_t flip;
    uint8_t flop_present;
    uint8_t flop;
    uint8_t cfa_layout_present;
    uint8_t cfa_layout[16];
    uint8_t unit_calibration_data_present;
    zorvmxf_data_block_t unit_calibration_data;
    uint8_t unit_calibration_data_type_present;
    uint8_t unit_calibration_data_type[16];
    uint8_t image_processing_version_present;
    zorvmxf_utf16_string_t image_processing_version;
    uint8_t minimum_required_image_processing_version_present;
    zorvmxf_utf16_string_t minimum_required_image_processing_version;
    zorvmxf_image_processing_model_parameters_tables_t model_parameter_tables;
    uint8_t video_codec_version_present;
    zorvmxf_utf16_string_t video_codec_version;
    uint8_t black_level_offset_present;
    uint32_t black_level_offset;
    uint8_t max_sample_value_present;
    uint32_t max_sample_value;
    uint8_t base_image_stored_width_present;
    uint32_t base_image_stored_width;
    uint8_t base_image_stored_height_present;
    uint32_t base_image_stored_height;
    uint8_t base_image_sampled_width_present;
    uint32_t base_image_sampled_width;
    uint8_t base_image_sampled_height_present;
    uint32_t base_image_sampled_height;
    uint8_t base_image_sampled_x_offset_present;
    uint32_t base_image_sampled_x_offset;
    uint8_t base_image_sampled_y_offset_present;
    uint32_t base_image_sampled_y_offset;
};

struct zorvmxf_texture_gen1_processing_subdescriptor {
    uint8_t noise_reduction_mode;
    uint8_t noise_reduction_strength_present;
    float noise_reduction_strength;
    float image_sharpness;
    float image_detail;
};

struct zorvmxf_texture_gen2_processing_subdescriptor {
    uint8_t texture_file_name_present;
    zorvmxf_utf16_string_t texture_file_name;
    zorvmxf_data_block_t texture_data;
};

struct zorvmxf_texture_processing_subdescriptor {
    uint8_t subdescriptor_ul[16];
    uint8_t texture_applied;
    uint8_t temporal_processing_applied;
    uint8_t burst_noise_reduction_applied;
    union {
        zorvmxf_texture_gen1_processing_subdescriptor_t gen1;
        zorvmxf_texture_gen2_processing_subdescriptor_t gen2;
    };
};

struct zorvmxf_sensor_dimensions {
    float width;
    float height;
};

struct zorvmxf_rectangle {
    uint16_t top_offset;
    uint16_t left_offset;
    uint16_t width;
    uint16_t height;
};

struct zorvmxf_sensor_characteristics {
    zorvmxf_utf16_string_t sensor_name;
    float pixel_pitch;
    zorvmxf_sensor_dimensions_t dimensions;
    zorvmxf_rectangle_t acquisition_rectangle;
    uint8_t sensor_user_pixel_mask_active;
    uint8_t sensor_user_pixel_mask_data_present;
    zorvmxf_data_block_t sensor_user_pixel_mask_data;
};

struct zorvmxf_color_encoding {
    uint8_t primaries_and_white_point[16];
    uint8_t transfer_function[16];
};

struct zorvmxf_3d_lut {
    uint32_t scaling_factor;
    float normalization_gain;
    float normalization_offset;
    uint16_t mesh_points_per_channel;
    zorvmxf_data_block_t lut_3d_data;
    uint8_t data_layout[16];
    zorvmxf_color_encoding_t source_color_encoding;
    zorvmxf_color_encoding_t target_color_encoding;
    uint8_t identifier_present;
    zorvmxf_utf16_string_t identifier;
};

struct zorvmxf_tbcc_data_sets {
    uint32_t count;
    zorvmxf_data_block_t data[16];
    uint8_t map[16];
};

struct zorvmxf_color_processing {
    uint8_t white_balance_applied;
    zorvmxf_color_encoding_t scene_color_encoding;
    uint8_t color_look_applied;
    uint8_t look_modified;
    float cdl_slope[3];
    float cdl_offset[3];
    float cdl_power[3];
    float cdl_saturation;
    uint8_t look_intensity_present;
    uint32_t look_intensity;
    uint8_t look_file_name_present;
    zorvmxf_utf16_string_t look_file_name;
    uint8_t look_note_present;
    zorvmxf_utf16_string_t look_note;
    uint8_t video_rendering_version_present;
    zorvmxf_utf16_string_t video_rendering_version;
    uint32_t lut3d_count;
    zorvmxf_3d_lut_t lut_3ds[8];
    uint32_t nd_filter_count;
    zorvmxf_tbcc_data_sets_t forward_tbcc;
    zorvmxf_tbcc_data_sets_t inverse_tbcc;
};

struct zorvmxf_clip_subdescriptor {
    uint8_t subdescriptor_ul[16];
    zorvmxf_sensor_characteristics_t sensor_characteristics;
    zorvmxf_color_processing_t color_processing;
    uint8_t image_checksum_type_present;
    uint8_t image_checksum_type;
};

struct zorvmxf_picture_essence_descriptor {
    uint8_t descriptor_ul[16];
    uint32_t linked_track_id;
    uint8_t essence_container[16];
    zorvmxf_rational sample_rate;
    uint8_t frame_layout;
    uint32_t stored_height;
    uint32_t stored_width;
    uint8_t stored_f2_offset_present;
    int32_t stored_f2_offset;
    uint32_t sampled_width;
    uint32_t sampled_height;
    int32_t sampled_x_offset;
    int32_t sampled_y_offset;
    uint32_t display_height;
    uint32_t display_width;
    int32_t display_x_offset;
    int32_t display_y_offset;
    uint8_t display_f2_offset_present;
    int32_t display_f2_offset;
    zorvmxf_rational aspect_ratio;
    uint8_t transfer_characteristic[16];
    uint8_t picture_essence_coding[16];
    uint8_t color_primaries[16];
    uint32_t video_line_map[2];
    uint8_t image_start_offset_present;
    uint32_t image_start_offset;
    uint8_t image_end_offset_present;
    uint32_t image_end_offset;
    uint32_t component_depth;
    uint8_t signal_standard;
    uint8_t horizontal_subsampling;
    uint8_t vertical_subsampling;
    uint8_t coding_equations_present;
    uint8_t coding_equations[16];
    uint8_t active_format_descriptor_present;
    uint8_t active_format_descriptor;
    uint8_t image_alignment_offset_present;
    uint8_t image_alignment_offset;
    uint8_t field_dominance_present;
    uint8_t field_dominance;
    uint8_t color_siting_present;
    uint8_t color_siting;
    uint8_t reversed_byte_order_present;
    uint8_t reversed_byte_order;
    uint8_t padding_bits_present;
    uint16_t padding_bits;
    uint8_t black_ref_level_present;
    uint32_t black_ref_level;
    uint8_t white_ref_level_present;
    uint32_t white_ref_level;
    uint8_t color_range_present;
    uint32_t color_range;
    uint8_t alpha_sample_depth_present;
    uint32_t alpha_sample_depth;
    uint8_t single_sequence_present;
    uint8_t single_sequence;
    uint8_t constant_b_frames_present;
    uint8_t constant_b_frames;
    uint8_t coded_content_type_present;
    uint8_t coded_content_type;
    uint8_t low_delay_present;
    uint8_t low_delay;
    uint8_t closed_gop_present;
    uint8_t closed_gop;
    uint8_t identical_gop_present;
    uint8_t identical_gop;
    uint8_t max_gop_present;
    uint16_t max_gop;
    uint8_t b_picture_count_present;
    uint16_t b_picture_count;
    uint8_t bit_rate_present;
    uint32_t bit_rate;
    uint8_t profile_and_level_present;
    uint8_t profile_and_level;
    zorvmxf_picture_essence_processing_subdescriptor_t* image_essence_processing_subdescriptor;
    zorvmxf_texture_processing_subdescriptor_t* texture_processing_subdescriptor;
    zorvmxf_clip_subdescriptor_t* clip_subdescriptor;
    uint32_t picture_type; /* 0 ZORVRAW, 1 coded (ProRes, MPEG), 2 ZORVCORE */
};

struct zorvmxf_aes3_sound_essence_descriptor {
    uint8_t descriptor_ul[16];
    uint32_t linked_track_id;
    uint8_t essence_container[16];
    zorvmxf_rational sample_rate;
    uint8_t locked_unlocked;
    int8_t audio_ref_level;
    uint32_t quantization_bits;
    uint16_t block_align;
    uint32_t average_bytes_per_second;
    uint8_t channel_status_mode;
    uint8_t fixed_channel_status_data[24];
};

/* Essence tracks a file's multiple descriptor names that the reading calls do not serve: pictures besides the
   one read (the first of its essence container's descriptor kind), sound that is not an AES3 stream the
   reader takes (another kind of sound descriptor, or an AES3 descriptor that does not parse), data other than
   the maker's metadata stream, and tracks of any other public descriptor kind. The maker's own descriptors
   are not counted. A caller that rewraps a clip learns here what it would leave out. */
struct zorvmxf_unread_tracks {
    uint32_t picture;
    uint32_t sound;
    uint32_t data;
    uint32_t other;
};

#pragma pack(push, 1)
struct zorvmxf_data_stream_subdescriptor {
    uint8_t subdescriptor_ul[16];
    zorvmxf_utf16_string_t scheme_uri;
    uint8_t linked_data_stream_id[16];
    uint8_t sample_rate_present;
    uint32_t sample_rate[2];
    /* Device sub-descriptors only. */
    zorvmxf_utf16_string_t device_creator_name;
    zorvmxf_utf16_string_t device_product_name;
    zorvmxf_utf16_string_t device_version;
    zorvmxf_utf16_string_t device_instance_identifier;
};
#pragma pack(pop)

struct zorvmxf_data_essence_descriptor {
    uint8_t descriptor_ul[16];
    uint32_t linked_track_id;
    uint8_t essence_container[16];
    zorvmxf_rational sample_rate;
    zorvmxf_data_stream_subdescriptor_t subdescriptor;
};

struct zorvmxf_timecode_descriptor {
    zorvmxf_rational rate;
    uint32_t rounded_timecode_base;
    uint8_t drop_frame;
};

/* Frame j of a cycle holds base + 1 samples when bit j of pattern is set. */
struct zorvmxf_audio_sample_sequence {
    uint32_t base;
    uint32_t cycle_length; /* 0 or 5 */
    uint32_t pattern;
};

/* One frame's content package and the views into it. */
struct zorvmxf_cp_data {
    zorvmxf_media_buffer_t cp;
    zorvmxf_media_buffer_t picture;
    uint32_t picture_size;
    zorvmxf_media_buffer_t sound;
    uint32_t samples_per_channel;
    uint32_t channel_stride;
    uint32_t picture_end;
    zorvmxf_media_buffer_t data;
    uint32_t slice_offset;
    uint32_t data_size;
    uint32_t total_length;
    int8_t temporal_offset;
    int8_t key_frame_offset;
    uint8_t index_flags;
};

/* The layout of a written content package: byte counts and offsets from the package start. */
struct zorvmxf_cp_sizes {
    uint32_t cp_length;           /* whole package for constant-size essence, else 0 */
    uint32_t system_length;       /* system item; the picture item starts here */
    uint32_t picture_length_size; /* bytes of the picture item's BER length */
    uint32_t video_hdr;           /* picture key, length and any padding before the payload */
    uint32_t picture_length;      /* payload of constant-size essence, else 0 */
    uint32_t sound_offset;        /* first sound element (0 without sound) */
    uint32_t sound_header_length; /* 20 with sound, else 0 */
    uint32_t sound_slot_length;   /* bytes per sound element, header included */
    uint32_t sound_length;        /* all sound elements */
    uint32_t data_length;         /* data item */
    uint32_t picture_start; /* first picture payload byte when the payload is aligned, else system_length */
};

/* Writing: content-package structure, sound element headers, sub-descriptor copies. */
int32_t zorvmxf_essence_subdescriptors_copy(const zorvmxf_picture_essence_descriptor_t* source,
                                            zorvmxf_picture_essence_descriptor_t* target, uint8_t* buffer,
                                            uint64_t* length);
/* buffer: data and room on entry; its length becomes 20. */
int32_t zorvmxfb_get_audio_header(zorvmxf_builder_t* builder, zorvmxf_byte_range_t* buffer,
                                  uint32_t element_index, int32_t long_frame);
int32_t zorvmxfb_get_audio_trailer(zorvmxf_builder_t* builder, zorvmxf_byte_range_t* buffer,
                                   uint32_t element_index, int32_t long_frame);
int32_t zorvmxf_frame_audio_offset(zorvmxf_file_t* file, zorvmxf_cp_data_t* frame);
int64_t zorvmxf_cpyout(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t offset,
                       const void* source, uint64_t count);

struct zorvmxf_index_data {
    uint64_t cp_offset;
    uint32_t cp_length;
    uint32_t first_slice_offset;
    uint32_t sound_element_delta;
    uint8_t index_flags;
    int8_t temporal_offset;
    int8_t key_frame_offset;
    uint32_t data_element_delta;
};

struct zorvmxf_clip_xml_metadata {
    uint8_t present;
    uint32_t length;
    const uint8_t* document;
};

struct zorvmxf_lut_design_data {
    uint32_t design_key_length;
    char design_key[128];
    uint32_t design_value_length;
    uint8_t* design_value;
    uint32_t file_name_length;
    char file_name[128];
    uint32_t lut_identifier_length;
    char lut_identifier[128];
    uint32_t drt_type; /* 0 none, 1 the maker's, 2 custom */
    uint8_t cdl_applied;
    uint8_t cdl_applied_present;
};

struct zorvmxf_frameline_rect {
    uint32_t usage; /* 0 inactive, 1 master, 2 aux */
    char name[128];
    uint16_t left;
    uint16_t top;
    uint16_t width;
    uint16_t height;
};

/* Descriptive metadata sets and their JSON payloads. */
typedef struct zorvmxf_u32_pair {
    uint32_t num;
    uint32_t den;
} zorvmxf_u32_pair_t;
typedef struct zorvmxf_i32_range {
    int32_t min;
    int32_t max;
} zorvmxf_i32_range_t;
typedef struct zorvmxf_u32_range {
    uint32_t min;
    uint32_t max;
} zorvmxf_u32_range_t;

struct zorvmxf_camera_device_info {
    char camera_model[32];
    uint32_t camera_serial_number;
    char camera_software_package_name[32];
};

struct zorvmxf_lens_data {
    char lens_model[128];
    uint8_t lens_model_valid;
    char lens_serial_number[128];
    uint8_t lens_serial_number_valid;
    zorvmxf_u32_pair_t lens_squeeze_factor;
    uint8_t lens_squeeze_factor_valid;
    zorvmxf_i32_range_t focus_limits_metric;
    uint8_t focus_limits_metric_valid;
    zorvmxf_i32_range_t focus_limits_imperial;
    uint8_t focus_limits_imperial_valid;
    zorvmxf_i32_range_t iris_limits;
    uint8_t iris_limits_valid;
    zorvmxf_u32_range_t zoom_limits;
    uint8_t zoom_limits_valid;
    char scale_raw_encoder_source[128];
    uint8_t scale_raw_encoder_source_valid;
    zorvmxf_i32_range_t scale_raw_encoder_limits_focus;
    uint8_t scale_raw_encoder_limits_focus_valid;
    zorvmxf_i32_range_t scale_raw_encoder_limits_iris;
    uint8_t scale_raw_encoder_limits_iris_valid;
    zorvmxf_i32_range_t scale_raw_encoder_limits_focal_length;
    uint8_t scale_raw_encoder_limits_focal_length_valid;
    zorvmxf_i32_range_t motor_raw_encoder_limits_focus;
    uint8_t motor_raw_encoder_limits_focus_valid;
    zorvmxf_i32_range_t motor_raw_encoder_limits_iris;
    uint8_t motor_raw_encoder_limits_iris_valid;
    zorvmxf_i32_range_t motor_raw_encoder_limits_focal_length;
    uint8_t motor_raw_encoder_limits_focal_length_valid;
    float circle_of_confusion;
    uint8_t circle_of_confusion_valid;
    float shim_thickness;
    uint8_t shim_thickness_valid;
};

struct zorvmxf_lens_converter {
    char model[128];
    char serial_number[128];
    uint32_t focal_length_multiplier; /* thousandths */
    uint32_t light_loss_factor;       /* thousandths */
    int32_t physical_length;
};

struct zorvmxf_rec_slate {
    char camera_index[128];
    char cinematographer[128];
    uint8_t circle_take;
    char clip_name[128];
    int32_t clip_number;
    char director[128];
    char episode[128];
    char location[128];
    char production[128];
    char production_company[128];
    char reel_name[128];
    int32_t reel_number;
    char scene[128];
    char season[128];
    int32_t shooting_day;
    char take[128];
    char user_info[2][256];
};

struct zorvmxf_rec_medium {
    char medium_type[128];
    char manufacturer[128];
    char model_name[128];
    char serial_number[128];
    int32_t capacity;
    char firmware_version[128];
};

/* The byte layout of the maker's look video parameters item: numbers are big-endian floats. */
struct zorvmxf_look_video_param {
    uint8_t leading[8];
    uint8_t knee[4];
    uint8_t black_gamma[4];
    uint8_t gamma[4];
    uint8_t saturation[4];
    uint8_t saturation_by_hue[6][4]; /* red, yellow, green, cyan, blue, magenta */
    uint8_t video_slope[3][4];       /* r, g, b */
    uint8_t video_gamma[3][4];
    uint8_t video_pedestal[3][4];
};

typedef struct zorvmxf_anc_distinguished_value {
    char signal[16];
    float value;
} zorvmxf_anc_distinguished_value_t;

typedef struct zorvmxf_anc_value_type {
    uint32_t index;
    char name[128];
    zorvmxf_u32_pair_t ratio;
    uint8_t ratio_present;
    uint32_t unit;
    float max_value;
    uint8_t max_value_present;
    float min_value;
    uint8_t min_value_present;
    zorvmxf_anc_distinguished_value_t distinguished[4];
    uint16_t distinguished_count;
} zorvmxf_anc_value_type_t;

typedef struct zorvmxf_anc_value_types {
    uint16_t count;
    zorvmxf_anc_value_type_t types[4];
} zorvmxf_anc_value_types_t;

struct zorvmxf_ancillary_device {
    char device_id[128];
    char serial_number[128];
    uint8_t serial_number_valid;
    char name[128];
    uint8_t name_valid;
    char display_name[128];
    uint8_t display_name_valid;
    char description[128];
    uint8_t description_valid;
    char manufacturer[128];
    uint8_t manufacturer_valid;
    float filter_density;
    uint8_t filter_density_valid;
    float diopter_value;
    uint8_t diopter_value_valid;
    uint32_t ancillary_type;
    zorvmxf_anc_value_types_t value_types;
};

struct zorvmxf_json_field {
    const char* name;
    size_t member; /* offset inside the record */
    size_t size;   /* text capacity, or distance to the validity byte */
    uint32_t type;
    uint32_t flags;
};

struct zorvmxf_dm_set {
    uint8_t generation_uid_set;
    uint8_t generation_uid[16];
    zorvmxf_utf16_string_t name;
    zorvmxf_utf16_string_t media_type;
    uint32_t payload_length;
    const uint8_t* payload;
    uint8_t schema_uri_present;
    zorvmxf_utf16_string_t schema_uri;
};

struct zorvmxf_descriptive_metadata {
    uint32_t count; /* at most 12 */
    zorvmxf_dm_set_t sets[12];
};

int32_t zorvmxf_json_serialize(const void* record, char* buffer, size_t size,
                               const zorvmxf_json_field_t* table, uint32_t entries);
int32_t zorvmxf_json_deserialize(const char* json, size_t length, void* record,
                                 const zorvmxf_json_field_t* table, uint32_t entries);

/* One frame's dynamic metadata. */
struct zorvmxf_camera_position_and_orientation {
    uint8_t x_present;
    float x;
    uint8_t y_present;
    float y;
    uint8_t tilt_present;
    float tilt;
    uint8_t roll_present;
    float roll;
    uint8_t z_present;
    float z;
    uint8_t coordinate_reference_system_present;
    zorvmxf_utf16_string_t coordinate_reference_system;
    uint8_t pan_present;
    float pan;
};

typedef struct zorvmxf_optional_u32 {
    uint8_t present;
    uint32_t value;
} zorvmxf_optional_u32_t;

struct zorvmxf_lens_configuration {
    zorvmxf_optional_u32_t focus_distance_metric;
    zorvmxf_optional_u32_t focus_distance_imperial;
    zorvmxf_optional_u32_t linear_iris;
    zorvmxf_optional_u32_t entrance_pupil_offset;
    zorvmxf_optional_u32_t axial_nominal_focal_length;
    zorvmxf_optional_u32_t axial_effective_focal_length;
    zorvmxf_optional_u32_t lens_raw_encoder_value_focus;
    zorvmxf_optional_u32_t motor_raw_encoder_value_focus;
    zorvmxf_optional_u32_t lens_raw_encoder_value_iris;
    zorvmxf_optional_u32_t motor_raw_encoder_value_iris;
    zorvmxf_optional_u32_t lens_raw_encoder_value_focal_length;
    zorvmxf_optional_u32_t motor_raw_encoder_value_focal_length;
    uint8_t optical_image_stabilization_present;
    uint8_t optical_image_stabilization;
    zorvmxf_optional_u32_t uncompensated_focus_distance_metric;
    zorvmxf_optional_u32_t uncompensated_focus_distance_imperial;
    zorvmxf_optional_u32_t uncompensated_linear_iris;
    zorvmxf_optional_u32_t uncompensated_entrance_pupil_offset;
    zorvmxf_optional_u32_t uncompensated_axial_nominal_focal_length;
    zorvmxf_optional_u32_t uncompensated_axial_effective_focal_length;
};

struct zorvmxf_frame_capture {
    zorvmxf_u32_pair_t exposure_time;
    uint32_t averaged_frames;
    uint32_t exposure_index;
    uint16_t nd_filter_index;
    uint16_t color_temperature;
    float tint;
    zorvmxf_u32_pair_t sensor_sample_rate;
    uint8_t nd_filter_density_present;
    float nd_filter_density;
    uint8_t image_checksum_present;
    uint32_t image_checksum;
    uint8_t secondary_image_checksum_present;
    uint32_t secondary_image_checksum;
    uint32_t linked_anc_device_id[10];
    float anc_device_dynamic_data[10];
    uint16_t anc_count;
    /* 1 when the frame has no capture values at all (another writer's frame, an invalidated state): the
       values above are placeholders then, and writing the state writes no Frame Capture set for them. */
    uint8_t absent;
};

struct zorvmxf_camera_system_state {
    zorvmxf_camera_position_and_orientation_t position;
    zorvmxf_lens_configuration_t lens;
    zorvmxf_frame_capture_t capture;
    float legacy_value_a;
    uint8_t legacy_byte_b;
    uint8_t legacy_byte_c;
    uint32_t legacy_value_d;
    uint32_t legacy_value_e;
    uint32_t legacy_version;
};

int32_t zorvmxf_parse_frame_capture(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                    zorvmxf_frame_capture_t* out);
int32_t zorvmxf_read_universal_set_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                        const zorvmxf_match_key_t* key, void* out);
int32_t zorvmxf_read_universal_set_array_item(zorvmxf_file_t* file, const zorvmxf_byte_range_t* set,
                                              const zorvmxf_match_key_t* key, uint32_t* out,
                                              uint32_t capacity, uint32_t* count);
int32_t zorvmxf_read_item(const zorvmxf_byte_range_t* item, const zorvmxf_match_key_t* key, void* out);
int32_t zorvmxf_read_array_items(const uint8_t* values, const zorvmxf_match_key_t* key, uint32_t* out,
                                 uint32_t count);
int32_t zorvmxf_dynmeta_legacy_invalidate_all(uint8_t* block);
int32_t zorvmxf_dynmeta_legacy_to_dynmeta(const uint8_t* block, zorvmxf_camera_system_state_t* state,
                                          int32_t with_checksums, int32_t with_lens_unit);
int32_t zorvmxf_dynmeta_to_dynmeta_legacy(const zorvmxf_camera_system_state_t* state, uint8_t* block);
int32_t zorvmxf_add_4k_legacy_to_dynmeta(const uint8_t* header, zorvmxf_camera_system_state_t* state);
int32_t zorvmxf_add_dynmeta_to_4k_legacy(const zorvmxf_camera_system_state_t* state, uint8_t* header);
int32_t zorvmxf_overlay_dynamic_metadata(uint8_t* header, const uint8_t* block);

/* Reading functions beyond the ones declared with the library interface. */
int64_t zorvmxf_file_read(zorvmxf_file_t* file, zorvmxf_media_buffer_t* buffer, uint64_t buffer_offset,
                          int64_t file_offset, int64_t length);
int64_t zorvmxf_cpyin(zorvmxf_file_t* file, void* destination, zorvmxf_media_buffer_t* buffer,
                      uint64_t offset, uint64_t length);
int32_t zorvmxf_static_metadata_buffer_reserve(zorvmxf_file_t* file, uint32_t size, void** out);
int32_t zorvmxf_get_index_data(zorvmxf_file_t* file, uint64_t frame, zorvmxf_index_data_t* record_out);
int32_t zorvmxf_partition_index_of_frame_get(zorvmxf_file_t* file, uint64_t frame, uint64_t* index_out);
int32_t zorvmxf_compare_package_umid_with_file_umid(const uint8_t* file_umid, const uint8_t* package_umid);
int32_t zorvmxf_check_smp_cont_count(zorvmxf_file_t* file, uint64_t frame, const zorvmxf_byte_range_t* cp);
int32_t zorvmxf_check_pms_umid(zorvmxf_file_t* file, uint64_t frame, const zorvmxf_byte_range_t* cp);
int32_t zorvmxf_count_frames(zorvmxf_file_t* file, uint64_t* count_out);
bool zorvmxf_layout_is_segmented(int32_t layout);
bool zorvmxf_layout_has_index_repetition(int32_t layout);
int32_t zorvmxf_init_cp_internals(zorvmxf_file_t* file);
int32_t zorvmxf_get_cp_offset_nocheck(zorvmxf_file_t* file, uint64_t frame, uint64_t* offset);
int32_t zorvmxf_prepare_index_entry(zorvmxf_file_t* file, uint64_t frame);
int32_t zorvmxf_umid_get(zorvmxf_file_t* file, const zorvmxf_byte_range_t* buffer, uint8_t* umid_out,
                         uint16_t* umid_length, uint64_t* pack_length);
int32_t zorvmxf_max_cp_size(zorvmxf_file_t* file, uint64_t* size_out);
int32_t zorvmxf_get_last_frame_before_offset(zorvmxf_file_t* file, uint64_t offset, uint64_t* frame_out);
void zorvmxf_metadata_convert_bayer_pattern_to_cfa_layout(uint32_t code, uint8_t* label_out);
int32_t zorvmxf_metadata_convert_cfa_layout_to_bayer_pattern(const uint8_t* label, uint32_t* code_out);

int32_t zorvmxf_color_space_index_to_color_encoding(uint32_t index, zorvmxf_color_encoding_t* encoding);
int32_t zorvmxf_color_encoding_to_color_space_index(const zorvmxf_color_encoding_t* encoding,
                                                    uint32_t* index);
int32_t zorvmxf_color_space_name_to_color_encoding(const char* name, size_t length,
                                                   zorvmxf_color_encoding_t* encoding);
int32_t zorvmxf_color_encoding_to_color_space_name(const zorvmxf_color_encoding_t* encoding, char* out,
                                                   uint32_t* length_out);
uint32_t zorvmxf_zorv_lut_data_offset_get(const uint8_t* item);
/* item_length bounds every read of the legacy item. */
int32_t zorvmxf_lut3d_legacy_to_rdd55(const uint8_t* item, uint64_t item_length, uint32_t lut_index,
                                      const zorvmxf_color_encoding_t* source, zorvmxf_3d_lut_t* lut);
int32_t zorvmxf_lut3d_rdd55_to_legacy(const zorvmxf_3d_lut_t* lut, uint32_t* lut_index, uint8_t* item,
                                      uint64_t item_size);
int32_t zorvmxf_look_file_information_to_rdd55(const uint8_t* item, uint64_t length,
                                               zorvmxf_color_processing_t* cp);
int32_t zorvmxf_rdd55_to_look_file_information(const zorvmxf_color_processing_t* cp, uint8_t* item,
                                               uint64_t size);
int32_t zorvmxf_aspect_ratio_from_4k_legacy(const uint8_t* header, zorvmxf_rational* out);

/* Legacy camera header (4096 bytes) against the picture essence descriptor's sub-descriptors; the
 * descriptor's processing, texture and clip sub-descriptor records must be attached. */
int32_t zorvmxf_4k_to_rdd55_descriptor(const uint8_t* header, int32_t prores,
                                       zorvmxf_picture_essence_descriptor_t* descriptor);
int32_t zorvmxf_rdd55_descriptor_to_4k(const zorvmxf_picture_essence_descriptor_t* descriptor,
                                       uint8_t* header);
const uint8_t* zorvmxf_4k_camera_clip_name_ptr(const uint8_t* header);
uint32_t zorvmxf_4k_camera_clip_name_size(const uint8_t* header);
const uint8_t* zorvmxf_4k_reel_name_ptr(const uint8_t* header);
uint32_t zorvmxf_4k_reel_name_size(const uint8_t* header);

/* Legacy maker metadata on reading. */
int32_t zorvmxf_legacy_metadata_convert(zorvmxf_file_t* file);
int32_t zorvmxf_legacy_metadata_convert_3dlut_design(const uint8_t* item, uint64_t item_length,
                                                     const zorvmxf_3d_lut_t* lut, char* out, uint64_t room,
                                                     uint32_t* length_out, uint32_t lut_index);
int32_t zorvmxf_legacy_metadata_convert_framelines(const uint8_t* header, char* out, uint64_t room,
                                                   uint32_t* length_out, uint32_t set);
int32_t medium_type_convert(const char* text, char* out);
int32_t medium_manufacturer_convert(const char* text, char* out);

/* What the size of a written index table segment depends on: the delta entries (picture, each sound
 * stream, the system item unless left out, the data element) and the slice offsets of each entry. */
typedef struct zorvmxf_index_layout {
    uint32_t sound_streams;
    uint8_t has_data;
    uint8_t without_system_item;
    uint8_t without_slice_offsets;
    uint32_t slice_count;
} zorvmxf_index_layout_t;
/* Bytes of one index table segment of `segment_duration` entries (0: no entry array); 0 for no layout. */
uint64_t zorvmxf_calc_its_length(const zorvmxf_index_layout_t* layout, uint64_t segment_duration);
/* Index entry, partition and segment buffers for a file of up to `frame_count` frames: 0, -1 or -3. */
int32_t zorvmxf_index_buffer_init(zorvmxf_file_t* file, uint64_t frame_count);
/* Triad files: offset of the essence partition holding `frame` (relative to the header partition) and the
 * bytes of the metadata and index partitions between the essence partitions up to it. */
int32_t zorvmxf_get_essence_partition_offset(zorvmxf_file_t* file, uint64_t frame, uint64_t* partition_offset,
                                             uint64_t* accumulated);

/* Structural metadata of an opened file: a track, its sequence and the one component of that sequence.
 * Durations, positions and origins are MXF Length / Position values (signed 64-bit). */
struct zorvmxf_track {
    uint8_t instance_uid[16];
    uint8_t generation_uid[16]; /* zero when absent */
    uint32_t track_id;
    uint32_t track_number;
    uint8_t edit_rate_present;
    zorvmxf_rational edit_rate;
    uint8_t origin_present;
    int64_t origin;
    uint8_t sequence_uid[16];
};

struct zorvmxf_sequence {
    uint8_t instance_uid[16];
    uint8_t generation_uid[16]; /* zero when absent */
    uint8_t data_definition[16];
    uint8_t duration_present;
    int64_t duration;
    uint8_t component_uid[16];
};

/* A source clip, a timecode component or (flag only) a descriptive metadata segment. */
struct zorvmxf_source_clip {
    uint8_t instance_uid[16];
    uint8_t generation_uid[16]; /* zero when absent */
    uint8_t data_definition[16];
    uint8_t duration_present;
    int64_t duration;
    uint8_t start_position_present;
    int64_t start_position;
    uint8_t source_package_id_present;
    uint8_t source_package_id[32];
    uint8_t source_track_id_present;
    uint32_t source_track_id;
    uint8_t start_timecode_present;
    int64_t start_timecode;
    uint8_t rounded_timecode_base_present;
    uint16_t rounded_timecode_base;
    uint8_t drop_frame_present;
    uint8_t drop_frame;
    uint8_t descriptive_segment;
};

enum { ZORVMXF_PACKAGE_TRACK_CAPACITY = 9 };

/* Element i of each array belongs to track i. */
struct zorvmxf_package_tracks {
    zorvmxf_track_t tracks[ZORVMXF_PACKAGE_TRACK_CAPACITY];
    zorvmxf_sequence_t sequences[ZORVMXF_PACKAGE_TRACK_CAPACITY];
    zorvmxf_source_clip_t components[ZORVMXF_PACKAGE_TRACK_CAPACITY];
    uint32_t track_count;
};

/* Streaming parser: the header partition from the first fed buffer (`length` bytes; nothing beyond them is
 * read), and the content-package layout from the first fed package (called by zorvmxf_get_cp_data for
 * streaming handles). */
int32_t zorvmxf_parse_init_header(zorvmxf_file_t* stream, zorvmxf_media_buffer_t* buffer, uint64_t length);
int32_t zorvmxf_stream_init_cp_internals(zorvmxf_file_t* stream, zorvmxf_cp_data_t* data);

/* Result of recovering an unfinished file: the clip it belongs to and its complete frames. */
struct zorvmxf_recovery_info {
    uint8_t umid[32];
    uint64_t frame_count;
};

#ifdef __cplusplus
}
#endif

#endif /* ZORVMXF_ZORVMXF_RECORDS_H */
