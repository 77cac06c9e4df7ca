// Field-by-field mapping between the three frame-metadata sets of an MXF frame and the model's dynamic
// metadata.
#include "Metadata/Converter/DynamicMxfConverter.h"

#include "Metadata/Converter/MxfConverterUtils.h"
#include "Result.h"

#include <array>
#include <cstring>
#include <string>

namespace QorLib {

namespace {

// Capacity of the linked_anc_device_id and anc_device_dynamic_data arrays in the capture set.
// Writing rejects longer lists with an exception, while reading clamps the count to it, so both
// directions have to use the same value.
constexpr std::size_t kMaxAncElements = 10;

// One row ties a model member to its library item, and the same table drives
// toLensConfigurationSet and toLensState, so a row added here is both written and read. The array
// size must equal the number of rows: a spare element would hold null member pointers, which both
// loops would dereference.
struct LensItem {
    std::optional<std::int64_t> Optic::LensState::*member;
    zorvmxf_optional_u32_t zorvmxf_lens_configuration_t::*item;
    // Matters only when reading. Writing keeps the low 32 bits either way, so the reader has to be
    // told whether the top bit is a sign.
    bool isSigned;
};

// Optical Image Stabilization is a byte item and is handled apart.
constexpr std::array<LensItem, 18> kLensItems{{
    {&Optic::LensState::lensFocusDistanceMetric, &zorvmxf_lens_configuration_t::focus_distance_metric, true},
    {&Optic::LensState::lensFocusDistanceImperial, &zorvmxf_lens_configuration_t::focus_distance_imperial,
     true},
    {&Optic::LensState::lensIris, &zorvmxf_lens_configuration_t::linear_iris, true},
    {&Optic::LensState::lensEntrancePupilOffset, &zorvmxf_lens_configuration_t::entrance_pupil_offset, true},
    {&Optic::LensState::lensFocalLength, &zorvmxf_lens_configuration_t::axial_nominal_focal_length, true},
    {&Optic::LensState::lensEffectiveFocalLength, &zorvmxf_lens_configuration_t::axial_effective_focal_length,
     true},
    {&Optic::LensState::lensScaleRawEncoderValueFocus,
     &zorvmxf_lens_configuration_t::lens_raw_encoder_value_focus, false},
    {&Optic::LensState::lensMotorRawEncoderValueFocus,
     &zorvmxf_lens_configuration_t::motor_raw_encoder_value_focus, false},
    {&Optic::LensState::lensScaleRawEncoderValueIris,
     &zorvmxf_lens_configuration_t::lens_raw_encoder_value_iris, false},
    {&Optic::LensState::lensMotorRawEncoderValueIris,
     &zorvmxf_lens_configuration_t::motor_raw_encoder_value_iris, false},
    {&Optic::LensState::lensScaleRawEncoderValueFL,
     &zorvmxf_lens_configuration_t::lens_raw_encoder_value_focal_length, false},
    {&Optic::LensState::lensMotorRawEncoderValueFL,
     &zorvmxf_lens_configuration_t::motor_raw_encoder_value_focal_length, false},
    {&Optic::LensState::lensUncompensatedFocusDistanceMetric,
     &zorvmxf_lens_configuration_t::uncompensated_focus_distance_metric, true},
    {&Optic::LensState::lensUncompensatedFocusDistanceImperial,
     &zorvmxf_lens_configuration_t::uncompensated_focus_distance_imperial, true},
    {&Optic::LensState::lensUncompensatedIris, &zorvmxf_lens_configuration_t::uncompensated_linear_iris,
     true},
    {&Optic::LensState::lensUncompensatedEntrancePupilOffset,
     &zorvmxf_lens_configuration_t::uncompensated_entrance_pupil_offset, true},
    {&Optic::LensState::lensUncompensatedFocalLength,
     &zorvmxf_lens_configuration_t::uncompensated_axial_nominal_focal_length, true},
    {&Optic::LensState::lensUncompensatedEffectiveFocalLength,
     &zorvmxf_lens_configuration_t::uncompensated_axial_effective_focal_length, true},
}};

// The flag decides, not the value: a present 0.0 stays a real zero and an absent item becomes an
// empty optional. Widening float to double is exact.
std::optional<double> widenedIf(std::uint8_t present, float value) {
    if (!present)
        return std::nullopt;
    return static_cast<double>(value);
}

// Counterpart of widenedIf. An empty value touches neither the item nor its flag, so the caller
// must have zeroed the set beforehand. Narrowing to float can round: 0.1 reads back as about
// 0.1000000015.
void writeFloat(const std::optional<double>& value, std::uint8_t& present, float& item) {
    if (!value)
        return;
    item = static_cast<float>(*value);
    present = 1;
}

// The numerator's sign survives as a bit pattern: -1 is stored as 4294967295, and pairToString
// casts it back to -1. The denominator is passed on unchanged.
zorvmxf_u32_pair_t toPair(const zorvmxf_rational& rational) {
    return {static_cast<std::uint32_t>(rational.num), rational.den};
}

std::string pairToString(const zorvmxf_u32_pair_t& pair) {
    return rationalToString(zorvmxf_rational{static_cast<std::int32_t>(pair.num), pair.den});
}

// A frame whose source gave no exposure time or sample rate (a clip recorded without them) is written
// with the rational 0/0, the value that reads back as "0/0", instead of failing every frame of the clip.
zorvmxf_u32_pair_t rationalItem(const std::string& text) {
    // An empty text never reaches the parser; any other text does, and an error raised there
    // passes through to the caller.
    if (text.empty())
        return {0, 0};
    return toPair(stringToZorvmxfRational(text));
}

} // namespace

// Each angle is carried over on its own, so an orientation may hold pan without roll or tilt.
// toPosition calls this only when at least one of the three is present.
Positional::Orientation toOrientation(const zorvmxf_camera_position_and_orientation_t& set) {
    Positional::Orientation orientation;
    orientation.pan = widenedIf(set.pan_present, set.pan);
    orientation.roll = widenedIf(set.roll_present, set.roll);
    orientation.tilt = widenedIf(set.tilt_present, set.tilt);
    return orientation;
}

Positional::PositionClass toPositionClass(const zorvmxf_camera_position_and_orientation_t& set) {
    Positional::PositionClass position;
    if (set.coordinate_reference_system_present)
        position.posCRS = utf16ToString(set.coordinate_reference_system);
    // X and Y are plain numbers in the model and cannot be empty, so a missing one becomes 0.0. Z
    // is optional and stays empty. A set with only Z = 2.5 therefore gives (0.0, 0.0, 2.5).
    position.posXCoordinate = set.x_present ? static_cast<double>(set.x) : 0.0;
    position.posYCoordinate = set.y_present ? static_cast<double>(set.y) : 0.0;
    position.posZCoordinate = widenedIf(set.z_present, set.z);
    return position;
}

zorvmxf_camera_position_and_orientation_t
DynamicMxfConverter::toPositionAndOrientationSet(const DynamicMetadata& metadata) {
    zorvmxf_camera_position_and_orientation_t set;
    // Zeroing puts every presence flag at 0. The code below only ever raises flags, so whatever
    // the metadata lacks stays marked as absent.
    std::memset(&set, 0, sizeof set);
    if (const auto& position = metadata.positional.position) {
        if (position->posCRS) {
            // A reference system the library cannot hold (not ASCII, over 128 characters) is left out.
            zorvmxf_utf16_string_t probe;
            std::memset(&probe, 0, sizeof probe);
            // The trial conversion into the probe runs first, so a refused name leaves the real
            // field zeroed and its flag at 0 while the coordinates are still written.
            if (zorvmxf_cstr_ascii_to_utf16(position->posCRS->c_str(), &probe) == ZORVMXF_OK) {
                set.coordinate_reference_system = stringToUtf16(*position->posCRS);
                set.coordinate_reference_system_present = 1;
            }
        }
        // A position record always has X and Y, so both are flagged without a test, even when they
        // are 0.0. Z goes through writeFloat because it may be empty.
        set.x = static_cast<float>(position->posXCoordinate);
        set.x_present = 1;
        set.y = static_cast<float>(position->posYCoordinate);
        set.y_present = 1;
        writeFloat(position->posZCoordinate, set.z_present, set.z);
    }
    if (const auto& orientation = metadata.positional.orientation) {
        writeFloat(orientation->pan, set.pan_present, set.pan);
        writeFloat(orientation->roll, set.roll_present, set.roll);
        writeFloat(orientation->tilt, set.tilt_present, set.tilt);
    }
    return set;
}

zorvmxf_lens_configuration_t DynamicMxfConverter::toLensConfigurationSet(const DynamicMetadata& metadata) {
    zorvmxf_lens_configuration_t set;
    std::memset(&set, 0, sizeof set);
    const Optic::LensState& lens = metadata.lensState;
    // Negative values are stored as their 32-bit two's complement pattern: -10 becomes 4294967286.
    // toLensState undoes this for the rows marked as signed.
    for (const LensItem& row : kLensItems) {
        if (const auto& value = lens.*row.member) {
            (set.*row.item).value = static_cast<std::uint32_t>(*value);
            (set.*row.item).present = 1;
        }
    }
    if (lens.lensOISActive) {
        // The flag set next to this byte keeps three states apart: on, off, and not known. Without
        // it, off and not known would both read as 0.
        set.optical_image_stabilization = *lens.lensOISActive ? 1 : 0;
        set.optical_image_stabilization_present = 1;
    }
    return set;
}

zorvmxf_frame_capture_t DynamicMxfConverter::toFrameCaptureSet(const DynamicMetadata& metadata) {
    zorvmxf_frame_capture_t set;
    std::memset(&set, 0, sizeof set);
    // A frame that came without capture values is written without them; a set of the capture that is absent
    // beside one that is there takes the least the capture requires (zeros).
    if (!metadata.filter && !metadata.whiteBalance && !metadata.sensorState &&
        !(metadata.checksumDynamic &&
          (metadata.checksumDynamic->checksumValue || metadata.checksumDynamic->secondaryChecksumValue))) {
        // A checksum record with neither value filled does not count as capture data. The flag
        // makes toDynamicMetadata skip the whole capture, so such a frame reads back with empty
        // optionals instead of zeros posing as measurements.
        set.absent = 1;
        return set;
    }
    if (const auto& checksum = metadata.checksumDynamic) {
        if (checksum->checksumValue) {
            set.image_checksum = *checksum->checksumValue;
            set.image_checksum_present = 1;
        }
        if (checksum->secondaryChecksumValue) {
            set.secondary_image_checksum = *checksum->secondaryChecksumValue;
            set.secondary_image_checksum_present = 1;
        }
    }
    const Sensor::SensorStateDynamic& sensor = orEmpty(metadata.sensorState);
    set.averaged_frames = static_cast<std::uint32_t>(sensor.averagedFrames);
    set.exposure_index = static_cast<std::uint32_t>(sensor.exposureIndex);
    set.exposure_time = rationalItem(sensor.exposureTime);
    set.sensor_sample_rate = rationalItem(sensor.sensorSampleRate);
    const auto& whiteBalance = orEmpty(metadata.whiteBalance);
    set.color_temperature = static_cast<std::uint16_t>(whiteBalance.colorTemperature);
    set.tint = static_cast<float>(whiteBalance.whiteBalanceTint);

    // Leaving here keeps the density flag, the filter index and anc_count at 0. If the capture is
    // read back, toOpticFilter still builds a filter from that, with density -1.0, index 0 and no
    // lists.
    if (!metadata.filter)
        return set;
    const Optic::Filter& filter = *metadata.filter;
    set.nd_filter_density = static_cast<float>(filter.ndFilterDensity);
    set.nd_filter_density_present = filter.ndFilterDensity == -1.0 ? 0 : 1; // -1.0 stands for absent
    set.nd_filter_index = static_cast<std::uint16_t>(filter.ndFilterIndex);

    const auto& values = filter.dynAncDataValue;
    const auto& ids = filter.linkedAncDeviceID;
    // The two lists are parallel: entry i of one belongs to entry i of the other. One without the
    // other cannot be paired, so the frame is rejected. Both missing is fine and leaves anc_count
    // at 0.
    if (values.has_value() != ids.has_value())
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Both dynAncDataValue and linkedAncDeviceId must be present.");
    if (values) {
        if (values->size() != ids->size())
            QORLIB_THROW(ErrorCode::INVALID_VALUE,
                         "The size of dynAncDataValue and linkedAncDeviceId do not match.");
        // This has to precede the copy loop, which writes into fixed arrays without a bound of its
        // own. Ten entries pass, eleven throw.
        if (values->size() > kMaxAncElements)
            QORLIB_THROW(ErrorCode::INVALID_VALUE,
                         "The size of dynAncDataValue and linkedAncDeviceId need to be smaller or equal than "
                             << kMaxAncElements);
        for (std::size_t i = 0; i < values->size(); ++i) {
            set.linked_anc_device_id[i] = static_cast<std::uint32_t>((*ids)[i]);
            set.anc_device_dynamic_data[i] = static_cast<float>((*values)[i]);
        }
        // The count is what tells a reader which array elements are valid. Two empty lists store 0
        // and so read back as missing lists, not as empty ones.
        set.anc_count = static_cast<std::uint16_t>(values->size());
    }
    return set;
}

// The three sets are built independently from the same metadata, so their order is free. An
// exception from one of them leaves the caller with no state at all, not a partly filled one.
zorvmxf_camera_system_state_t DynamicMxfConverter::toCameraSystemState(const DynamicMetadata& metadata) {
    zorvmxf_camera_system_state_t state;
    std::memset(&state, 0, sizeof state);
    state.position = toPositionAndOrientationSet(metadata);
    state.capture = toFrameCaptureSet(metadata);
    state.lens = toLensConfigurationSet(metadata);
    return state;
}

Positional::Position DynamicMxfConverter::toPosition(const zorvmxf_camera_position_and_orientation_t& set) {
    Positional::Position result;
    if (set.pan_present || set.roll_present || set.tilt_present)
        result.orientation = toOrientation(set);
    // A coordinate reference system alone does not create a position, since X and Y would then
    // have to be invented as 0.0. The name is read only alongside at least one coordinate.
    if (set.x_present || set.y_present || set.z_present)
        result.position = toPositionClass(set);
    return result;
}

Optic::LensState DynamicMxfConverter::toLensState(const zorvmxf_lens_configuration_t& set) {
    Optic::LensState lens;
    for (const LensItem& row : kLensItems) {
        const zorvmxf_optional_u32_t& item = set.*row.item;
        if (!item.present)
            continue;
        // The stored bits 0xFFFFFFF6 read as -10 in a signed row and as 4294967286 in an unsigned
        // one. The 64-bit model member holds either without loss.
        lens.*row.member =
            row.isSigned ? std::int64_t{static_cast<std::int32_t>(item.value)} : std::int64_t{item.value};
    }
    if (set.optical_image_stabilization_present)
        lens.lensOISActive = set.optical_image_stabilization != 0;
    return lens;
}

std::optional<Recording::ChecksumDynamic>
DynamicMxfConverter::toChecksum(const zorvmxf_frame_capture_t& set) {
    // Returning nothing here keeps an empty checksum record out of the model. With one checksum
    // present, the record exists and the other value stays empty.
    if (!set.image_checksum_present && !set.secondary_image_checksum_present)
        return std::nullopt;
    Recording::ChecksumDynamic checksum;
    if (set.image_checksum_present)
        checksum.checksumValue = set.image_checksum;
    if (set.secondary_image_checksum_present)
        checksum.secondaryChecksumValue = set.secondary_image_checksum;
    return checksum;
}

// These items carry no presence flags, so zeros are taken as values. Only the capture's absent
// flag, tested in toDynamicMetadata, keeps placeholders from arriving here.
Sensor::SensorStateDynamic DynamicMxfConverter::toSensorState(const zorvmxf_frame_capture_t& set) {
    Sensor::SensorStateDynamic sensor;
    sensor.averagedFrames = set.averaged_frames;
    sensor.exposureIndex = set.exposure_index;
    sensor.exposureTime = pairToString(set.exposure_time);
    sensor.sensorSampleRate = pairToString(set.sensor_sample_rate);
    return sensor;
}

Processing::WhiteBalanceDynamic DynamicMxfConverter::toWhiteBalance(const zorvmxf_frame_capture_t& set) {
    Processing::WhiteBalanceDynamic whiteBalance;
    whiteBalance.colorTemperature = set.color_temperature;
    whiteBalance.whiteBalanceTint = static_cast<double>(set.tint);
    return whiteBalance;
}

Optic::Filter DynamicMxfConverter::toOpticFilter(const zorvmxf_frame_capture_t& set) {
    Optic::Filter filter;
    // The model has no optional density, so -1.0 marks a missing one. toFrameCaptureSet tests for
    // exactly this value and clears the flag again.
    filter.ndFilterDensity =
        set.nd_filter_density_present ? static_cast<double>(set.nd_filter_density) : -1.0;
    filter.ndFilterIndex = set.nd_filter_index;
    // The count comes from the file: never read past the ten elements the record holds.
    const std::size_t count = std::min<std::size_t>(set.anc_count, kMaxAncElements);
    if (count != 0) {
        // Both lists are filled with the same clamped count, so their sizes match and the result
        // passes the checks in toFrameCaptureSet when written again.
        filter.linkedAncDeviceID.emplace(set.linked_anc_device_id, set.linked_anc_device_id + count);
        filter.dynAncDataValue.emplace(set.anc_device_dynamic_data, set.anc_device_dynamic_data + count);
    }
    return filter;
}

DynamicMetadata DynamicMxfConverter::toDynamicMetadata(const zorvmxf_camera_system_state_t& state,
                                                       std::uint64_t frameNo) {
    DynamicMetadata metadata{};
    metadata.frameNo = static_cast<std::int64_t>(frameNo);
    // Position and lens are converted before the capture is tested, so a frame without a capture
    // still keeps them along with its number.
    metadata.positional = toPosition(state.position);
    metadata.lensState = toLensState(state.lens);
    // Without a capture (another writer's frame) its placeholders stand for nothing the frame says.
    if (state.capture.absent)
        return metadata;
    metadata.checksumDynamic = toChecksum(state.capture);
    metadata.sensorState = toSensorState(state.capture);
    metadata.whiteBalance = toWhiteBalance(state.capture);
    metadata.filter = toOpticFilter(state.capture);
    return metadata;
}

} // namespace QorLib
