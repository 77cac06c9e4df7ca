// The primer pack entry lists of written files and the writer of primer pack entries with their dynamic
// local tags.
#include "HeaderWriters.h"

#include <cstring>

// Primer pack lists, in entry order. Records with a tag in 0x0001..0x7FFF keep it; the others get dynamic
// tags in this order.
namespace {
// The records both lists start with, in this order.
#define ZW_PRIMER_COMMON_RECORDS                                                                             \
    &zorvmxf_key_instance_uid, &zorvmxf_key_last_modified_date, &zorvmxf_key_version,                        \
        &zorvmxf_key_identifications, &zorvmxf_key_content_storage, &zorvmxf_key_operational_pattern,        \
        &zorvmxf_key_essence_containers, &zorvmxf_key_dm_schemes, &zorvmxf_key_this_generation_uid,          \
        &zorvmxf_key_company_name, &zorvmxf_key_application_name, &zorvmxf_key_application_version_number,   \
        &zorvmxf_key_application_version_string, &zorvmxf_key_product_uid, &zorvmxf_key_toolkit_version,     \
        &zorvmxf_key_application_platform, &zorvmxf_key_modification_date, &zorvmxf_key_packages,            \
        &zorvmxf_key_essence_container_data, &zorvmxf_key_linked_package_uid, &zorvmxf_key_index_sid,        \
        &zorvmxf_key_body_sid, &zorvmxf_key_package_uid, &zorvmxf_key_package_creation_date,                 \
        &zorvmxf_key_package_modified_date, &zorvmxf_key_package_tracks, &zorvmxf_key_generic_track_id,      \
        &zorvmxf_key_generic_track_number, &zorvmxf_key_timeline_edit_rate, &zorvmxf_key_timeline_origin,    \
        &zorvmxf_key_generic_track_sequence, &zorvmxf_key_structural_component_data_definition,              \
        &zorvmxf_key_structural_component_duration, &zorvmxf_key_structural_components,                      \
        &zorvmxf_key_timecode_component_rounded_timecode_base,                                               \
        &zorvmxf_key_timecode_component_start_timecode, &zorvmxf_key_timecode_component_drop_frame_flag,     \
        &zorvmxf_key_source_clip_start_position, &zorvmxf_key_source_clip_source_package_id,                 \
        &zorvmxf_key_source_clip_source_track_id, &zorvmxf_key_source_package_descriptor,                    \
        &zorvmxf_key_file_descriptor_sample_rate, &zorvmxf_key_file_descriptor_essence_container,            \
        &zorvmxf_key_file_descriptors, &zorvmxf_key_file_descriptor_linked_track_id

const zorvmxf_match_key_t* const minimum_primerpack_entries_records[] = {
    ZW_PRIMER_COMMON_RECORDS,
    &zorvmxf_key_index_edit_rate,                    // Index Edit Rate (0x3f, 0x0b)
    &zorvmxf_key_index_start_position,               // Index Start Position (0x3f, 0x0c)
    &zorvmxf_key_index_duration,                     // Index Duration (0x3f, 0x0d)
    &zorvmxf_key_edit_unit_byte_count,               // Edit Unit Byte Count (0x3f, 0x05)
    &zorvmxf_key_slice_count,                        // Slice Count (0x3f, 0x08)
    &zorvmxf_key_delta_entry_array,                  // Delta Entry Array (0x3f, 0x09)
    &zorvmxf_key_index_entry_array,                  // Index Entry Array (0x3f, 0x0a)
    &zorvmxf_key_generic_sound_essence_coding,       // Generic Sound Essence Coding (0x3d, 0x06)
    &zorvmxf_key_file_descriptor_container_duration, // File Descriptor Container Duration (0x30, 0x02)
    &zorvmxf_key_is_rip_present,                     // isRipPresent
};
const zorvmxf_match_key_t* const standard_primerpack_entries_records[] = {
    ZW_PRIMER_COMMON_RECORDS,
    &zorvmxf_key_picture_essence_signal_standard,           // Picture Essence Signal Standard (0x32, 0x15)
    &zorvmxf_key_picture_essence_frame_layout,              // Picture Essence Frame Layout (0x32, 0x0c)
    &zorvmxf_key_picture_essence_stored_width,              // Picture Essence Stored Width (0x32, 0x03)
    &zorvmxf_key_picture_essence_stored_height,             // Picture Essence Stored Height (0x32, 0x02)
    &zorvmxf_key_picture_essence_stored_f2_offset,          // Picture Essence StoredF2Offset (0x32, 0x16)
    &zorvmxf_key_picture_essence_sampled_width,             // Picture Essence Sampled Width (0x32, 0x05)
    &zorvmxf_key_picture_essence_sampled_height,            // Picture Essence Sampled Height (0x32, 0x04)
    &zorvmxf_key_picture_essence_sampled_x_offset,          // Picture Essence SampledXOffset (0x32, 0x06)
    &zorvmxf_key_picture_essence_sampled_y_offset,          // Picture Essence SampledYOffset (0x32, 0x07)
    &zorvmxf_key_picture_essence_display_height,            // Picture Essence DisplayHeight (0x32, 0x08)
    &zorvmxf_key_picture_essence_display_width,             // Picture Essence DisplayWidth (0x32, 0x09)
    &zorvmxf_key_picture_essence_display_x_offset,          // Picture Essence DisplayXOffset (0x32, 0x0a)
    &zorvmxf_key_picture_essence_display_y_offset,          // Picture Essence DisplayYOffset (0x32, 0x0b)
    &zorvmxf_key_picture_essence_display_f2_offset,         // Picture Essence DisplayF2Offset (0x32, 0x17)
    &zorvmxf_key_picture_essence_aspect_ratio,              // Picture Essence Aspect Ratio (0x32, 0x0e)
    &zorvmxf_key_picture_essence_video_line_map,            // Picture Essence Video Line Map (0x32, 0x0d)
    &zorvmxf_key_picture_essence_transfer_characteristic,   // Picture Essence Transfer Characteristic (0x32,
                                                            // 0x10)
    &zorvmxf_key_picture_essence_image_alignment_offset,    // Picture Essence Image Alignment Offset (0x32,
                                                            // 0x11)
    &zorvmxf_key_picture_essence_image_start_offset,        // Picture Essence Image Start Offset (0x32, 0x13)
    &zorvmxf_key_picture_essence_image_end_offset,          // Picture Essence Image End Offset (0x32, 0x14)
    &zorvmxf_key_picture_essence_field_dominance,           // Picture Essence Field Dominance (0x32, 0x12)
    &zorvmxf_key_picture_essence_coding,                    // Picture Essence Coding (0x32, 0x01)
    &zorvmxf_key_cdci_component_depth,                      // CDCI Component Depth (0x33, 0x01)
    &zorvmxf_key_cdci_horizontal_subsampling,               // CDCI Horizontal Subsampling (0x33, 0x02)
    &zorvmxf_key_cdci_vertical_subsampling,                 // CDCI Vertical Subsampling (0x33, 0x08)
    &zorvmxf_key_cdci_color_siting,                         // CDCI Color Siting (0x33, 0x03)
    &zorvmxf_key_cdci_reversed_byte_order,                  // CDCI ReversedByteOrder (0x33, 0x0b)
    &zorvmxf_key_cdci_padding_bits,                         // CDCI PaddingBits (0x33, 0x07)
    &zorvmxf_key_cdci_black_ref_level,                      // CDCI Black Ref Level (0x33, 0x04)
    &zorvmxf_key_cdci_white_ref_level,                      // CDCI White Ref Level (0x33, 0x05)
    &zorvmxf_key_cdci_color_range,                          // CDCI Color Range (0x33, 0x06)
    &zorvmxf_key_mpeg_video_single_sequence_flag,           // Single MPEG Sequence Flag
    &zorvmxf_key_mpeg_video_constant_b_frame_flag,          // Constant B Frame Flag
    &zorvmxf_key_mpeg_video_coded_content_type,             // Coded Content Type
    &zorvmxf_key_mpeg_video_low_delay_flag,                 // Low Delay Flag
    &zorvmxf_key_mpeg_video_closed_gop_flag,                // Closed GOP Flag
    &zorvmxf_key_mpeg_video_identical_gop_flag,             // Identical GOP Flag
    &zorvmxf_key_mpeg_video_maximum_gop_size,               // MPEG Video Maximum GOP Size
    &zorvmxf_key_mpeg_video_b_picture_count,                // B Picture Count
    &zorvmxf_key_mpeg_video_bit_rate,                       // Bit Rate
    &zorvmxf_key_mpeg_video_profile_and_level,              // Profile and Level
    &zorvmxf_key_generic_sound_essence_audio_sampling_rate, // Generic Sound Essence Audio Sampling Rate
                                                            // (0x3d, 0x03)
    &zorvmxf_key_generic_sound_essence_locked_unlocked_flag, // Generic Sound Essence Locked/Unlocked (0x3d,
                                                             // 0x02)
    &zorvmxf_key_generic_sound_essence_audio_ref_level, // Generic Sound Essence Audio Ref Level (0x3d, 0x04)
    &zorvmxf_key_generic_sound_essence_channel_count,   // Generic Sound Essence ChannelCount (0x3d, 0x07)
    &zorvmxf_key_generic_sound_essence_quantization_bits,   // Generic Sound Essence Quantization Bits (0x3d,
                                                            // 0x01)
    &zorvmxf_key_wave_audio_essence_sample_block_alignment, // Sample Block Alignment (0x3d, 0x0a)
    &zorvmxf_key_wave_audio_essence_average_bytes_per_second,  // Average Bytes Per Second (0x3d, 0x09)
    &zorvmxf_key_aes3_audio_essence_channel_status_mode,       // Channel Status Mode (0x3d, 0x10)
    &zorvmxf_key_aes3_audio_essence_fixed_channel_status_data, // Fixed Channel Status Data (0x3d, 0x11)
    &zorvmxf_key_index_edit_rate,                              // Index Edit Rate (0x3f, 0x0b)
    &zorvmxf_key_index_start_position,                         // Index Start Position (0x3f, 0x0c)
    &zorvmxf_key_index_duration,                               // Index Duration (0x3f, 0x0d)
    &zorvmxf_key_edit_unit_byte_count,                         // Edit Unit Byte Count (0x3f, 0x05)
    &zorvmxf_key_slice_count,                                  // Slice Count (0x3f, 0x08)
    &zorvmxf_key_delta_entry_array,                            // Delta Entry Array (0x3f, 0x09)
    &zorvmxf_key_index_entry_array,                            // Index Entry Array (0x3f, 0x0a)
    &zorvmxf_key_generic_sound_essence_coding,                 // Generic Sound Essence Coding (0x3d, 0x06)
    &zorvmxf_key_file_descriptor_container_duration, // File Descriptor Container Duration (0x30, 0x02)
    &zorvmxf_key_is_rip_present,                     // isRipPresent
    &zorvmxf_key_sub_descriptors,                    // Sub-descriptors
};
const zorvmxf_match_key_t* const mpeg_additional_primerpack_entries_records[] = {
    &zorvmxf_key_picture_essence_active_format_descriptor, // Picture Essence Active Format Descriptor (0x32,
                                                           // 0x18)
};
const zorvmxf_match_key_t* const zorvraw_additional_primerpack_entries_rdd54_records[] = {
    &zorvmxf_key_cfa_layout,                 // CFA Layout
    &zorvmxf_key_unit_calibration_data,      // Unit Calibration Data
    &zorvmxf_key_unit_calibration_data_type, // Unit Calibration Data Type
};
const zorvmxf_match_key_t* const zorvraw_additional_primerpack_entries_old_records[] = {
    &zorvmxf_key_rgba_picture_essence_scanning_direction, // ScanningDirection (0x34, 0x05)
    &zorvmxf_key_zorvraw_bayer_pattern_descriptor,        // ZORVRAW Bayer Pattern Descriptor
    &zorvmxf_key_zorvraw_picture_essence_crc,             // ZORVRAW Picture Essence CRC
};
const zorvmxf_match_key_t* const prores_additional_primerpack_entries_records[] = {
    &zorvmxf_key_rgba_picture_essence_scanning_direction, // ScanningDirection (0x34, 0x05)
    &zorvmxf_key_picture_essence_coding_equations,        // Picture Essence Coding Equations (0x32, 0x1a)
    &zorvmxf_key_picture_essence_color_primaries,         // Picture Essence Color Primaries (0x32, 0x19)
};
const zorvmxf_match_key_t* const dli_additional_primerpack_entries_rdd61_records[] = {
    &zorvmxf_key_zorvcore_cbe_standard_profile,                // ZORVCORE CBE Standard Profile
    &zorvmxf_key_zorvcore_vbe_standard_profile,                // ZORVCORE VBE Standard Profile
    &zorvmxf_key_zorvcore_frame_wrapped_cbe_essence_container, // ZORVCORE Frame-Wrapped CBE Essence Container
    &zorvmxf_key_zorvcore_frame_wrapped_vbe_essence_container, // ZORVCORE Frame-Wrapped VBE Essence Container
    &zorvmxf_key_zorvcore_picture_element,                     // ZORVCORE Picture Element
    &zorvmxf_key_zorvcore_picture_essence_processing_subdescriptor, // ZORVCORE Picture Essence Processing
                                                                    // SubDescriptor
    &zorvmxf_key_base_image_stored_width,                           // Base Image Stored Width
    &zorvmxf_key_base_image_stored_height,                          // Base Image Stored Height
    &zorvmxf_key_base_image_sampled_width,                          // Base Image Sampled Width
    &zorvmxf_key_base_image_sampled_height,                         // Base Image Sampled Height
    &zorvmxf_key_base_image_sampled_x_offset,                       // Base Image Sampled X Offset
    &zorvmxf_key_base_image_sampled_y_offset,                       // Base Image Sampled Y Offset
    &zorvmxf_key_zorvcore_unit_calibration_data,                    // ZORVCORE Unit Calibration Data
    &zorvmxf_key_zorvcore_unit_calibration_data_type,               // ZORVCORE Unit Calibration Data Type
    &zorvmxf_key_zorvcore_black_level_offset,                       // ZORVCORE Black Level Offset
    &zorvmxf_key_zorvcore_max_sample_value,                         // ZORVCORE Max Sample Value
};
const zorvmxf_match_key_t* const zorv_metadata_primerpack_entries_old_records[] = {
    &zorvmxf_key_fill_item,                             // KLV Fill Item
    &zorvmxf_key_generation_uid,                        // Generation UID (0x01, 0x02)
    &zorvmxf_key_zorv_binary_metadata_wrapping,         // ZORV Binary Metadata Wrapping
    &zorvmxf_key_zorv_asc_cdl,                          // ZORV ASC CDL
    &zorvmxf_key_zorv_look_lut_design_data,             // ZORV Look LUT Design Data
    &zorvmxf_key_zorv_look_video_parameters_v2,         // ZORV Look Video Parameters V2
    &zorvmxf_key_zorv_look_user_lut,                    // ZORV Look User LUT
    &zorvmxf_key_zorv_look_lut_name,                    // ZORV Look LUT Name
    &zorvmxf_key_zorv_look_information,                 // ZORV Look Information
    &zorvmxf_key_zorv_dynamic_binary_metadata_wrapping, // ZORV Dynamic Binary Metadata Wrapping (0x82, 0x00)
};
const zorvmxf_match_key_t* const zorvraw_additional_primerpack_entries_rdd55_records[] = {
    &zorvmxf_key_image_processing_model,                     // Image Processing Model
    &zorvmxf_key_image_processing_version,                   // Image Processing Version
    &zorvmxf_key_minimum_required_image_processing_version,  // Minimum Required Image Processing Version
    &zorvmxf_key_image_processing_model_parameters_table,    // Image Processing Model Parameters Table
    &zorvmxf_key_image_processing_model_parameters_tables,   // Image Processing Model Parameters Tables
    &zorvmxf_key_image_processing_model_parameters_name,     // Image Processing Model Parameters Name
    &zorvmxf_key_image_processing_model_parameters_version,  // Image Processing Model Parameters Version
    &zorvmxf_key_image_processing_model_parameters_data,     // Image Processing Model Parameters Data
    &zorvmxf_key_black_level_offset,                         // Black Level Offset
    &zorvmxf_key_max_sample_value,                           // Max Sample Value
    &zorvmxf_key_colorimetric_data_set_identifier,           // Colorimetric Data Set Identifier
    &zorvmxf_key_flip,                                       // Flip
    &zorvmxf_key_flop,                                       // Flop
    &zorvmxf_key_texture_applied,                            // Texture Applied
    &zorvmxf_key_temporal_processing_applied,                // Temporal Processing Applied
    &zorvmxf_key_burst_noise_reduction_applied,              // Burst Noise Reduction Applied
    &zorvmxf_key_texture_noise_reduction_mode,               // Texture Noise Reduction Mode
    &zorvmxf_key_texture_image_sharpness,                    // Texture Image Sharpness
    &zorvmxf_key_texture_image_detail,                       // Texture Image Detail
    &zorvmxf_key_texture_noise_reduction_strength,           // Texture Noise Reduction Strength
    &zorvmxf_key_texture_data,                               // Texture Data
    &zorvmxf_key_texture_file_name,                          // Texture File Name
    &zorvmxf_key_sensor_width,                               // Sensor Width
    &zorvmxf_key_sensor_height,                              // Sensor Height
    &zorvmxf_key_rectangle_top_offset,                       // Rectangle Top Offset
    &zorvmxf_key_rectangle_left_offset,                      // Rectangle Left Offset
    &zorvmxf_key_rectangle_width,                            // Rectangle Width
    &zorvmxf_key_rectangle_height,                           // Rectangle Height
    &zorvmxf_key_sensor_name,                                // Sensor Name
    &zorvmxf_key_sensor_pixel_pitch,                         // Sensor Pixel Pitch
    &zorvmxf_key_overall_sensor_dimensions,                  // Overall Sensor Dimensions
    &zorvmxf_key_sensor_acquisition_rectangle,               // Sensor Acquisition Rectangle
    &zorvmxf_key_sensor_user_pixel_mask_active,              // Sensor User Pixel Mask Active
    &zorvmxf_key_sensor_user_pixel_mask_data,                // Sensor User Pixel Mask Data
    &zorvmxf_key_color_encoding_primaries_and_white_point,   // Color Encoding Primaries And White Point
    &zorvmxf_key_color_encoding_transfer_function,           // Color Encoding Transfer Function
    &zorvmxf_key_3d_lut_scaling_factor,                      // 3D LUT Scaling Factor
    &zorvmxf_key_3d_lut_normalization_gain,                  // 3D LUT Normalization Gain
    &zorvmxf_key_3d_lut_normalization_offset,                // 3D LUT Normalization Offset
    &zorvmxf_key_3d_lut_mesh_points_per_channel,             // 3D LUT Mesh Points Per Channel
    &zorvmxf_key_3d_lut_data,                                // 3D LUT Data
    &zorvmxf_key_3d_lut_data_layout,                         // 3D LUT Data Layout
    &zorvmxf_key_3d_lut_source_color_encoding,               // 3D LUT Source Color Encoding
    &zorvmxf_key_3d_lut_target_color_encoding,               // 3D LUT Target Color Encoding
    &zorvmxf_key_3d_lut_identifier,                          // 3D LUT Identifier
    &zorvmxf_key_white_balance_applied,                      // White Balance Applied
    &zorvmxf_key_scene_color_encoding,                       // Scene Color Encoding
    &zorvmxf_key_color_look_applied,                         // Color Look Applied
    &zorvmxf_key_3d_luts,                                    // 3D LUTs
    &zorvmxf_key_look_modified,                              // Look Modified
    &zorvmxf_key_cdl_slope,                                  // CDL Slope
    &zorvmxf_key_cdl_offset,                                 // CDL Offset
    &zorvmxf_key_cdl_power,                                  // CDL Power
    &zorvmxf_key_cdl_saturation,                             // CDL Saturation
    &zorvmxf_key_look_intensity,                             // Look Intensity
    &zorvmxf_key_look_file_name,                             // Look File Name
    &zorvmxf_key_look_note,                                  // Look Note
    &zorvmxf_key_forward_color_correction,                   // Forward Color Correction
    &zorvmxf_key_inverse_color_correction,                   // Inverse Color Correction
    &zorvmxf_key_forward_color_correction_tables,            // Forward Color Correction Tables
    &zorvmxf_key_inverse_color_correction_tables,            // Inverse Color Correction Tables
    &zorvmxf_key_forward_color_correction_map,               // Forward Color Correction Map
    &zorvmxf_key_inverse_color_correction_map,               // Inverse Color Correction Map
    &zorvmxf_key_color_correction_table_data,                // Color Correction Table Data
    &zorvmxf_key_video_rendering_version,                    // Video Rendering Version
    &zorvmxf_key_image_sensor_characteristics,               // Image Sensor Characteristics
    &zorvmxf_key_clip_color_processing,                      // Clip Color Processing
    &zorvmxf_key_image_checksum_type,                        // Image Checksum Type
    &zorvmxf_key_video_codec_version,                        // Video Codec Version
    &zorvmxf_key_x_coordinate,                               // X Coordinate
    &zorvmxf_key_y_coordinate,                               // Y Coordinate
    &zorvmxf_key_tilt,                                       // Tilt
    &zorvmxf_key_roll,                                       // Roll
    &zorvmxf_key_z_coordinate,                               // Z Coordinate
    &zorvmxf_key_coordinate_reference_system,                // Coordinate Reference System
    &zorvmxf_key_pan,                                        // Pan
    &zorvmxf_key_focus_distance_metric,                      // Focus Distance Metric
    &zorvmxf_key_focus_distance_imperial,                    // Focus Distance Imperial
    &zorvmxf_key_linear_iris,                                // Linear Iris
    &zorvmxf_key_entrance_pupil_offset,                      // Entrance Pupil Offset
    &zorvmxf_key_axial_nominal_focal_length,                 // Axial Nominal Focal Length
    &zorvmxf_key_axial_effective_focal_length,               // Axial Effective Focal Length
    &zorvmxf_key_lens_raw_encoder_value_focus,               // Lens Raw Encoder Value Focus
    &zorvmxf_key_motor_raw_encoder_value_focus,              // Motor Raw Encoder Value Focus
    &zorvmxf_key_lens_raw_encoder_value_iris,                // Lens Raw Encoder Value Iris
    &zorvmxf_key_motor_raw_encoder_value_iris,               // Motor Raw Encoder Value Iris
    &zorvmxf_key_lens_raw_encoder_value_focal_length,        // Lens Raw Encoder Value Focal Length
    &zorvmxf_key_motor_raw_encoder_value_focal_length,       // Motor Raw Encoder Value Focal Length
    &zorvmxf_key_optical_image_stabilization,                // Optical Image Stabilization
    &zorvmxf_key_uncompensated_focus_distance_metric,        // Uncompensated Focus Distance Metric
    &zorvmxf_key_uncompensated_focus_distance_imperial,      // Uncompensated Focus Distance Imperial
    &zorvmxf_key_uncompensated_linear_iris,                  // Uncompensated Linear Iris
    &zorvmxf_key_uncompensated_entrance_pupil_offset,        // Uncompensated Entrance Pupil Offset
    &zorvmxf_key_uncompensated_axial_nominal_focal_length,   // Uncompensated Axial Nominal Focal Length
    &zorvmxf_key_uncompensated_axial_effective_focal_length, // Uncompensated Axial Effective Focal Length
    &zorvmxf_key_exposure_time,                              // Exposure Time
    &zorvmxf_key_averaged_frames,                            // Averaged Frames
    &zorvmxf_key_exposure_index,                             // Exposure Index
    &zorvmxf_key_nd_filter_index,                            // ND Filter Index
    &zorvmxf_key_color_temperature,                          // Color Temperature
    &zorvmxf_key_tint,                                       // Tint
    &zorvmxf_key_sensor_sample_rate,                         // Sensor Sample Rate
    &zorvmxf_key_nd_filter_density,                          // ND Filter Density
    &zorvmxf_key_image_checksum,                             // Image Checksum
    &zorvmxf_key_secondary_image_checksum,                   // Secondary Image Checksum
    &zorvmxf_key_descriptive_metadata,                       // Descriptive Metadata
    &zorvmxf_key_descriptive_metadata_framework,             // Descriptive Metadata Framework (0x61, 0x01)
    &zorvmxf_key_descriptive_metadata_name,                  // Descriptive Metadata Name
    &zorvmxf_key_descriptive_metadata_media_type,            // Descriptive Metadata Media Type
    &zorvmxf_key_descriptive_metadata_payload,               // Descriptive Metadata Payload
    &zorvmxf_key_descriptive_metadata_schema_uri,            // Descriptive Metadata Schema URI
    &zorvmxf_key_data_stream_scheme_uri,                     // Data Stream Scheme URI
    &zorvmxf_key_data_stream_id,                             // Data Stream ID
    &zorvmxf_key_data_stream_sample_rate,                    // Data Stream Sample Rate
    &zorvmxf_key_device_creator_name,                        // Device Creator Name
    &zorvmxf_key_device_product_name,                        // Device Product Name
    &zorvmxf_key_device_version,                             // Device Version
    &zorvmxf_key_device_instance_identifier,                 // Device Instance Identifier
    &zorvmxf_key_linked_data_stream_id,                      // Linked Data Stream ID
    &zorvmxf_key_creation_timestamp,                         // Creation Timestamp
};
const zorvmxf_match_key_t* const mxf_live_metadata_primerpack_entries_records[] = {
    &zorvmxf_key_mxf_live_segment_of_interest_flag, // (ZORV) MXF-Live Segment Of Interest Flag
    &zorvmxf_key_mxf_live_stream_generation_index,  // (ZORV) MXF-Live Stream Generation Index
    &zorvmxf_key_mxf_live_primary_stream_flag,      // (ZORV) MXF-Live Primary Stream Flag
    &zorvmxf_key_mxf_live_streaming_mode,           // (ZORV) MXF-Live Streaming Mode
    &zorvmxf_key_descriptive_metadata_framework,    // Descriptive Metadata Framework (0x61, 0x01)
};
} // namespace

extern "C" {
const zw_primer_list zorvmxf_minimum_primerpack_entries = {minimum_primerpack_entries_records,
                                                           sizeof minimum_primerpack_entries_records /
                                                               sizeof minimum_primerpack_entries_records[0]};
const zw_primer_list zorvmxf_standard_primerpack_entries = {
    standard_primerpack_entries_records,
    sizeof standard_primerpack_entries_records / sizeof standard_primerpack_entries_records[0]};
const zw_primer_list zorvmxf_mpeg_additional_primerpack_entries = {
    mpeg_additional_primerpack_entries_records,
    sizeof mpeg_additional_primerpack_entries_records / sizeof mpeg_additional_primerpack_entries_records[0]};
const zw_primer_list zorvmxf_zorvraw_additional_primerpack_entries_rdd54 = {
    zorvraw_additional_primerpack_entries_rdd54_records,
    sizeof zorvraw_additional_primerpack_entries_rdd54_records /
        sizeof zorvraw_additional_primerpack_entries_rdd54_records[0]};
const zw_primer_list zorvmxf_zorvraw_additional_primerpack_entries_old = {
    zorvraw_additional_primerpack_entries_old_records,
    sizeof zorvraw_additional_primerpack_entries_old_records /
        sizeof zorvraw_additional_primerpack_entries_old_records[0]};
const zw_primer_list zorvmxf_prores_additional_primerpack_entries = {
    prores_additional_primerpack_entries_records, sizeof prores_additional_primerpack_entries_records /
                                                      sizeof prores_additional_primerpack_entries_records[0]};
const zw_primer_list zorvmxf_dli_additional_primerpack_entries_rdd61 = {
    dli_additional_primerpack_entries_rdd61_records,
    sizeof dli_additional_primerpack_entries_rdd61_records /
        sizeof dli_additional_primerpack_entries_rdd61_records[0]};
const zw_primer_list zorvmxf_zorv_metadata_primerpack_entries_old = {
    zorv_metadata_primerpack_entries_old_records, sizeof zorv_metadata_primerpack_entries_old_records /
                                                      sizeof zorv_metadata_primerpack_entries_old_records[0]};
const zw_primer_list zorvmxf_zorvraw_additional_primerpack_entries_rdd55 = {
    zorvraw_additional_primerpack_entries_rdd55_records,
    sizeof zorvraw_additional_primerpack_entries_rdd55_records /
        sizeof zorvraw_additional_primerpack_entries_rdd55_records[0]};
const zw_primer_list zorvmxf_mxf_live_metadata_primerpack_entries = {
    mxf_live_metadata_primerpack_entries_records, sizeof mxf_live_metadata_primerpack_entries_records /
                                                      sizeof mxf_live_metadata_primerpack_entries_records[0]};
} // extern "C"

namespace {

// Hands out the next dynamic tag: the low byte counts up and carries into the high byte.
void next_dynamic(uint16_t* counter, uint8_t tag[2], const char* fn) {
    tag[0] = static_cast<uint8_t>(*counter >> 8);
    tag[1] = static_cast<uint8_t>(*counter);
    if ((*counter & 0xFF) == 0xFF && (*counter >> 8) == 0xDF)
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: too many local tags for primer pack", fn);
    ++*counter;
}

} // namespace

extern "C" {

int64_t zorvmxf_add_primer_pack_entry(zorvmxf_byte_range_t* out, const uint8_t* ul, uint16_t tag,
                                      uint16_t* next_dynamic_tag) {
    static const char* fn = "zorvmxf_add_primer_pack_entry";
    if (out == nullptr || out->data == nullptr || ul == nullptr || next_dynamic_tag == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (out->length < 18) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: total length %lu > available length %lu", fn, 18ul,
                    static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    uint8_t* e = out->data;
    if (tag >= 0x0001 && tag <= 0x7FFF) {
        e[0] = static_cast<uint8_t>(tag >> 8);
        e[1] = static_cast<uint8_t>(tag);
    } else {
        next_dynamic(next_dynamic_tag, e, fn);
    }
    std::memcpy(e + 2, ul, 16);
    out->data += 18;
    out->length -= 18;
    return 18;
}

int64_t zorvmxf_add_primer_pack_list(zorvmxf_byte_range_t* out, const zorvmxf_match_key_t* const* list,
                                     uint32_t count, uint16_t* next_dynamic_tag) {
    static const char* fn = "zorvmxf_add_primer_pack_list";
    if (out == nullptr || out->data == nullptr || (list == nullptr && count != 0) ||
        next_dynamic_tag == nullptr) {
        ZORVMXF_NULL_ARG(fn);
        return ZORVMXF_ERR_PARAM;
    }
    if (uint64_t{count} * 18 > out->length) {
        zorvmxf_log(ZORVMXF_LOG_ERROR, "%s: total length %lu > available length %lu", fn,
                    static_cast<unsigned long>(uint64_t{count} * 18),
                    static_cast<unsigned long>(out->length));
        return ZORVMXF_ERR_NO_SPACE;
    }
    int64_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == nullptr) {
            ZORVMXF_NULL_ARG(fn);
            return ZORVMXF_ERR_PARAM;
        }
        const uint16_t tag = static_cast<uint16_t>((list[i]->local_tag[0] << 8) | list[i]->local_tag[1]);
        const int64_t r = zorvmxf_add_primer_pack_entry(out, list[i]->ul, tag, next_dynamic_tag);
        if (r < 0)
            return r;
        written += r;
    }
    return written;
}

} // extern "C"
