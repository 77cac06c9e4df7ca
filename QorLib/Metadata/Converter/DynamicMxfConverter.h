// Conversion of one frame's camera system state (MXF frame metadata) to and from the model's dynamic
// metadata.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/OpticSets.h"
#include "Metadata/PositionalSets.h"
#include "Metadata/ProcessingSets.h"
#include "Metadata/RecordingSets.h"
#include "Metadata/SensorSets.h"

#include "zorvmxf/zorvmxf.h"

#include <cstdint>
#include <optional>

namespace QorLib {

// The orientation and position halves of a position-and-orientation set. They do not decide whether
// the half is present; toPosition does.
Positional::Orientation toOrientation(const zorvmxf_camera_position_and_orientation_t& set);
Positional::PositionClass toPositionClass(const zorvmxf_camera_position_and_orientation_t& set);

class DynamicMxfConverter {
public:
    // Writing (one call per frame written). Throws INVALID_VALUE for inconsistent ancillary arrays and
    // passes the rational and UTF-16 conversion errors through; no partial state is returned.
    static zorvmxf_camera_system_state_t toCameraSystemState(const DynamicMetadata& metadata);
    static zorvmxf_camera_position_and_orientation_t
    toPositionAndOrientationSet(const DynamicMetadata& metadata);
    static zorvmxf_lens_configuration_t toLensConfigurationSet(const DynamicMetadata& metadata);
    static zorvmxf_frame_capture_t toFrameCaptureSet(const DynamicMetadata& metadata);

    // Reading. The PTP timestamp, the timecode and the pitch stay unset: the reader fills them.
    static DynamicMetadata toDynamicMetadata(const zorvmxf_camera_system_state_t& state,
                                             std::uint64_t frameNo);
    static Positional::Position toPosition(const zorvmxf_camera_position_and_orientation_t& set);
    static Optic::LensState toLensState(const zorvmxf_lens_configuration_t& set);
    static std::optional<Recording::ChecksumDynamic> toChecksum(const zorvmxf_frame_capture_t& set);
    static Sensor::SensorStateDynamic toSensorState(const zorvmxf_frame_capture_t& set);
    static Processing::WhiteBalanceDynamic toWhiteBalance(const zorvmxf_frame_capture_t& set);
    static Optic::Filter toOpticFilter(const zorvmxf_frame_capture_t& set);
};

} // namespace QorLib
