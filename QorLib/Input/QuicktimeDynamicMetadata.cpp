// Per-frame camera state of camera QuickTime clips: layout choice, the per-clip template, and the
// conversion of each record layout into the dynamic metadata model.
#include "Input/QuicktimeBytes.h"
#include "Input/QuicktimeMetadataConverter.h"
#include "Result.h"

#include <limits>

namespace QorLib::Input {
namespace {

using Converter = QuicktimeMetadataConverter;

// The offset counts from the start of the 256-byte record. It must be at most 252 so that all four
// bytes lie inside the array; the highest one used here is 228.
std::uint32_t u32(const std::array<std::uint8_t, 256>& raw, std::size_t pos) {
    return readBe32(raw.data() + pos);
}
// Two-byte counterpart of u32, used for the encoder values; pos must be at most 254.
std::uint16_t u16(const std::array<std::uint8_t, 256>& raw, std::size_t pos) {
    return readBe16(raw.data() + pos);
}

// A value equal to none leaves the field as it came from the template. The comparison is made in
// 64 bits, so an unsigned 0xFFFFFFFF arrives as 4294967295 and does not equal -1. A caller that
// uses -1 as its marker has to cast to a signed 32-bit integer first.
void setUnlessNone(std::optional<std::int64_t>& field, std::int64_t value, std::int64_t none) {
    if (value != none)
        field = value;
}

// Only the field of the chosen unit is written, and the other keeps its template value. The number
// itself is not converted, so imperial must match the unit the clip was recorded with.
void setFocusDistance(Optic::LensState& lens, std::int64_t value, std::int64_t none, bool imperial) {
    setUnlessNone(imperial ? lens.lensFocusDistanceImperial : lens.lensFocusDistanceMetric, value, none);
}

// Position x, y, z and pan, tilt, roll of versions 1 to 3 are always set.
void setPositionAndOrientation(const std::array<std::uint8_t, 256>& raw, DynamicMetadata& target) {
    // emplace replaces any position already in the target with a fresh one. Zero is stored here as
    // a real coordinate, unlike the lens values, where it means absent.
    auto& position = target.positional.position.emplace();
    position.posXCoordinate = u32(raw, 208);
    position.posYCoordinate = u32(raw, 212);
    position.posZCoordinate = u32(raw, 216);
    auto& orientation = target.positional.orientation.emplace();
    orientation.pan = u32(raw, 220);
    orientation.tilt = u32(raw, 224);
    orientation.roll = u32(raw, 228);
}

// Versions 2 and 3 share one layout, the lens-data-system value first in each encoder pair.
void convertLinkedLayout(const std::array<std::uint8_t, 256>& raw, DynamicMetadata& target, bool imperial) {
    auto& lens = target.lensState;
    // Zero marks an absent value for every lens field of this layout, so a reading of 0 leaves the
    // field as it was.
    setFocusDistance(lens, u32(raw, 164), 0, imperial);
    setUnlessNone(lens.lensFocalLength, u32(raw, 168), 0);
    setUnlessNone(lens.lensIris, u32(raw, 172), 0);
    setUnlessNone(lens.lensScaleRawEncoderValueFocus, u16(raw, 176), 0);
    setUnlessNone(lens.lensMotorRawEncoderValueFocus, u16(raw, 178), 0);
    setUnlessNone(lens.lensScaleRawEncoderValueFL, u16(raw, 180), 0);
    setUnlessNone(lens.lensMotorRawEncoderValueFL, u16(raw, 182), 0);
    setUnlessNone(lens.lensScaleRawEncoderValueIris, u16(raw, 184), 0);
    setUnlessNone(lens.lensMotorRawEncoderValueIris, u16(raw, 186), 0);
    setPositionAndOrientation(raw, target);
}

} // namespace

// The match is exact and case-sensitive, so only these four spellings select the family. The
// answer steers parseMetadataVersion, which treats version numbers differently for the family.
bool QuicktimeMetadataConverter::isTaloraFamily(std::string_view cameraModel) {
    return cameraModel == "ZORV CORVEN NURO" || cameraModel == "ZORV CORVEN Nuro" ||
           cameraModel == "ZORV TALORA" || cameraModel == "ZORV Talora";
}

// Reading removes the version item from the map. A second call on the same map would therefore
// find nothing and return 1, so the result has to be kept for the whole clip.
std::int32_t QuicktimeMetadataConverter::parseMetadataVersion(QtMetadataMap& map, bool taloraFamily) {
    const auto version =
        asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.DynamicMetadataVersion"));
    if (!version)
        return 1;
    // For the family, 3 and 65536 both count as version 1, and other numbers are returned without
    // a range check. For other cameras 65536 raises an error and 3 stays 3.
    if (taloraFamily)
        return *version == 3 || *version == 65536 ? 1 : *version;
    if (*version < 1 || *version > 3)
        QORLIB_THROW(ErrorCode::QUICKTIME_ERROR, "Quicktime reader: unexpected dynamic metadata version");
    return *version;
}

// Builds the values that hold for the whole clip, and the record converters then write each
// frame's values over a copy. Absent items leave their fields unset, and every item read here is
// removed from the map, so this runs once per clip.
DynamicMetadata QuicktimeMetadataConverter::createDynamicMetadataTemplate(QtMetadataMap& map) {
    DynamicMetadata dynamic;
    // This has to come first, because the lines below dereference the white balance, filter and
    // sensor state sets.
    addEmptyCaptureSets(dynamic); // a camera's QuickTime clip describes the capture of every frame
    if (const auto kelvin =
            asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.WhiteBalanceKelvin")))
        dynamic.whiteBalance->colorTemperature = *kelvin;
    if (const auto tint = asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.WhiteBalanceTintCc")))
        dynamic.whiteBalance->whiteBalanceTint = *tint;
    // The item holds thousandths, so 600 becomes a density of 0.6.
    if (const auto density = asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.NdFilterDensity")))
        dynamic.filter->ndFilterDensity = static_cast<float>(*density) / 1000.0f;
    if (const auto type = asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.NdFilterType")))
        dynamic.filter->ndFilterIndex = *type;
    const auto fps = asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.SensorFps"));
    // Exposure time cannot be worked out without a rate, so the function ends here and the shutter
    // angle item stays in the map.
    if (!fps)
        return dynamic;
    // The rate is in thousandths of a frame per second: 24000 over 1000 is 24.
    dynamic.sensorState->sensorSampleRate = Rational(*fps, 1000).asString();
    if (const auto angle = asInt32(extractOptionalMetadataWithName(map, "com.zorv.camera.ShutterAngle"))) {
        // Worked out in 64 bits: in 32 bits a large rate or angle would overflow into a wrong time.
        const std::int64_t num = std::int64_t(*angle) * 10;
        // Exposure time is angle / 360 / rate, with the angle in tenths of a degree and the rate
        // in thousandths. An angle of 1800 at 24000 gives 18000 / 864000, which is 1/48 second.
        const std::int64_t den = std::int64_t(*fps) * 36;
        // The numerator has to fit a signed and the denominator an unsigned 32-bit integer, since
        // both are narrowed below. A negative rate is refused through den < 0.
        if (num < std::numeric_limits<std::int32_t>::min() ||
            num > std::numeric_limits<std::int32_t>::max() || den < 0 ||
            den > std::numeric_limits<std::uint32_t>::max())
            QORLIB_THROW(ErrorCode::INVALID_VALUE, "Quicktime reader: shutter angle "
                                                       << *angle << " at sensor rate " << *fps
                                                       << " out of range");
        dynamic.sensorState->exposureTime =
            Rational(static_cast<std::int32_t>(num), static_cast<std::uint32_t>(den)).asString();
    }
    return dynamic;
}

// This layout keeps focus, focal length and iris at 180, 184 and 188, where the linked layout has
// its encoder values from 176 on. It sets no encoder fields, so those keep what the template
// holds.
void QuicktimeMetadataConverter::convertDynamicMetadataStandard(const t_admd_atom& record,
                                                                DynamicMetadata& target, bool imperial) {
    auto& lens = target.lensState;
    setFocusDistance(lens, u32(record.raw, 180), 0, imperial);
    setUnlessNone(lens.lensFocalLength, u32(record.raw, 184), 0);
    setUnlessNone(lens.lensIris, u32(record.raw, 188), 0);
    setPositionAndOrientation(record.raw, target);
}

// The record type differs from the version 3 one, but both hand their raw bytes to the same
// helper, so a change to the offsets there affects both.
void QuicktimeMetadataConverter::convertDynamicMetadataNewLnk(const t_admd_atom_new_lnk& record,
                                                              DynamicMetadata& target, bool imperial) {
    convertLinkedLayout(record.raw, target, imperial);
}

void QuicktimeMetadataConverter::convertDynamicMetadataV3(const t_admd_atom_v3& record,
                                                          DynamicMetadata& target, bool imperial) {
    convertLinkedLayout(record.raw, target, imperial);
}

// The family layout has no position and no pan; the motor value comes first in each encoder pair.
void QuicktimeMetadataConverter::convertDynamicMetadataTalora(const t_admd_atom_talora& record,
                                                              DynamicMetadata& target, bool imperial) {
    const auto& raw = record.raw;
    auto& lens = target.lensState;
    // The cast turns 0xFFFFFFFF into -1, the marker for no value in this layout. A focus distance
    // of 0 is therefore stored here, while the other layouts skip it. Iris works the same way, but
    // focal length still uses 0.
    setFocusDistance(lens, static_cast<std::int32_t>(u32(raw, 164)), -1, imperial);
    setUnlessNone(lens.lensFocalLength, u32(raw, 168), 0);
    setUnlessNone(lens.lensIris, static_cast<std::int32_t>(u32(raw, 172)), -1);
    setUnlessNone(lens.lensMotorRawEncoderValueFocus, u16(raw, 176), 0);
    setUnlessNone(lens.lensScaleRawEncoderValueFocus, u16(raw, 178), 0);
    setUnlessNone(lens.lensMotorRawEncoderValueFL, u16(raw, 180), 0);
    setUnlessNone(lens.lensScaleRawEncoderValueFL, u16(raw, 182), 0);
    setUnlessNone(lens.lensMotorRawEncoderValueIris, u16(raw, 184), 0);
    setUnlessNone(lens.lensScaleRawEncoderValueIris, u16(raw, 186), 0);
    // The orientation exists even when both angles are absent; its pan is not written here.
    auto& orientation = target.positional.orientation.emplace();
    // The marker is compared in unsigned form, before the value is stored, so an angle of 0 counts
    // as a real reading.
    if (u32(raw, 224) != 0xFFFFFFFFu)
        orientation.tilt = u32(raw, 224);
    if (u32(raw, 228) != 0xFFFFFFFFu)
        orientation.roll = u32(raw, 228);
}

} // namespace QorLib::Input
