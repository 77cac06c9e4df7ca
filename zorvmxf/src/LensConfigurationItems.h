// The optional values of a frame's lens configuration by their universal-set item names, in the order the set
// lists them: twelve lens values, then, behind "Optical Image Stabilization", the six uncompensated values.
// The per-frame metadata reader and writer both walk this one table.
#pragma once

#include "zorvmxf/zorvmxf.h"

#include <cstddef>
#include <iterator>

struct zorvmxf_lens_item {
    const char* name;
    zorvmxf_optional_u32_t zorvmxf_lens_configuration_t::*field;
};

inline constexpr zorvmxf_lens_item kLensConfigurationItems[] = {
    {"Focus Distance Metric", &zorvmxf_lens_configuration_t::focus_distance_metric},
    {"Focus Distance Imperial", &zorvmxf_lens_configuration_t::focus_distance_imperial},
    {"Linear Iris", &zorvmxf_lens_configuration_t::linear_iris},
    {"Entrance Pupil Offset", &zorvmxf_lens_configuration_t::entrance_pupil_offset},
    {"Axial Nominal Focal Length", &zorvmxf_lens_configuration_t::axial_nominal_focal_length},
    {"Axial Effective Focal Length", &zorvmxf_lens_configuration_t::axial_effective_focal_length},
    {"Lens Raw Encoder Value Focus", &zorvmxf_lens_configuration_t::lens_raw_encoder_value_focus},
    {"Motor Raw Encoder Value Focus", &zorvmxf_lens_configuration_t::motor_raw_encoder_value_focus},
    {"Lens Raw Encoder Value Iris", &zorvmxf_lens_configuration_t::lens_raw_encoder_value_iris},
    {"Motor Raw Encoder Value Iris", &zorvmxf_lens_configuration_t::motor_raw_encoder_value_iris},
    {"Lens Raw Encoder Value Focal Length",
     &zorvmxf_lens_configuration_t::lens_raw_encoder_value_focal_length},
    {"Motor Raw Encoder Value Focal Length",
     &zorvmxf_lens_configuration_t::motor_raw_encoder_value_focal_length},
    {"Uncompensated Focus Distance Metric",
     &zorvmxf_lens_configuration_t::uncompensated_focus_distance_metric},
    {"Uncompensated Focus Distance Imperial",
     &zorvmxf_lens_configuration_t::uncompensated_focus_distance_imperial},
    {"Uncompensated Linear Iris", &zorvmxf_lens_configuration_t::uncompensated_linear_iris},
    {"Uncompensated Entrance Pupil Offset",
     &zorvmxf_lens_configuration_t::uncompensated_entrance_pupil_offset},
    {"Uncompensated Axial Nominal Focal Length",
     &zorvmxf_lens_configuration_t::uncompensated_axial_nominal_focal_length},
    {"Uncompensated Axial Effective Focal Length",
     &zorvmxf_lens_configuration_t::uncompensated_axial_effective_focal_length},
};

// Items listed before "Optical Image Stabilization".
inline constexpr std::size_t kLensItemsBeforeStabilisation = 12;
