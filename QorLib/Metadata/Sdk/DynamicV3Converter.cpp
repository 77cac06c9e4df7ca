// Raw frame-file header to one frame's dynamic metadata.
#include "Metadata/Sdk/DynamicV3Converter.h"

#include "Utils/Rational.h"

#include <cmath>
#include <optional>

namespace QorLib::DynamicV3Converter {

namespace {

using ZorvRawMeta::ZorvFileHeaderV3;

constexpr std::uint32_t kUnset32 = 0xFFFFFFFF;
constexpr std::uint16_t kUnset16 = 0xFFFF;

std::optional<std::int64_t> set32(const ZorvFileHeaderV3& h, std::size_t offset) {
    const std::uint32_t value = h.u32(offset);
    if (value == kUnset32)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> set16(const ZorvFileHeaderV3& h, std::size_t offset) {
    const std::uint16_t value = h.u16(offset);
    if (value == kUnset16)
        return std::nullopt;
    return value;
}

// The ND filter wheel's code means different filters on different camera types.
std::int64_t ndFilterIndex(std::uint16_t code, std::uint32_t cameraType, std::uint16_t ndWheel) {
    const bool type459 = cameraType == 4 || cameraType == 5 || cameraType == 9;
    switch (code) {
    case 1:
        return cameraType == 2 && (ndWheel == 4 || ndWheel == kUnset16) ? 1 : 0;
    case 2:
        return type459 ? 1 : 0;
    case 3:
        return type459 ? 2 : 0;
    case 4:
        return cameraType == 4 || cameraType == 5 ? 3 : 0;
    case 5:
        return cameraType == 9 ? 3 : 0;
    default:
        return 0;
    }
}

void readFilter(const ZorvFileHeaderV3& h, Optic::Filter& filter) {
    filter.ndFilterIndex = ndFilterIndex(h.u16(0x388), h.u32(0x164), h.u16(0x30C));
    const auto density = set16(h, 0x38A);
    filter.ndFilterDensity = density ? static_cast<double>(*density) / 1000.0 : 0.0;
}

void readPosition(const ZorvFileHeaderV3& h, Positional::Position& positional) {
    const auto pan = set16(h, 0x458);
    const auto tilt = set16(h, 0x45C);
    const auto roll = set16(h, 0x460);
    if (pan || tilt || roll) {
        auto& orientation = positional.orientation.emplace();
        if (pan)
            orientation.pan = h.i16(0x458) / 10.0;
        if (tilt)
            orientation.tilt = h.i16(0x45C) / 10.0;
        if (roll)
            orientation.roll = h.i16(0x460) / 10.0;
    }
    const auto x = set32(h, 0x44C);
    const auto y = set32(h, 0x450);
    const auto z = set32(h, 0x454);
    if (x || y || z) {
        auto& position = positional.position.emplace();
        position.posXCoordinate = x ? static_cast<double>(*x) / 1000.0 : 0.0;
        position.posYCoordinate = y ? static_cast<double>(*y) / 1000.0 : 0.0;
        if (z)
            position.posZCoordinate = static_cast<double>(*z) / 1000.0;
    }
}

void readChecksums(const ZorvFileHeaderV3& h, DynamicMetadata& m) {
    if (h.u32(0x134) == 1)
        m.checksumDynamic.emplace().checksumValue = h.u32(0x138);
    const std::uint32_t secondary = h.u32(0x154);
    if (secondary != kUnset32 && secondary != 0) {
        if (!m.checksumDynamic)
            m.checksumDynamic.emplace();
        m.checksumDynamic->secondaryChecksumValue = h.u32(0x150);
    }
}

void readLens(const ZorvFileHeaderV3& h, Optic::LensState& lens) {
    const std::uint32_t unit = h.u32(0x374);
    const std::uint32_t distance = h.u32(0x378);
    // An unset distance is no distance, like 0.
    if (unit != kUnset32 && distance != 0 && distance != kUnset32) {
        if (unit != 0)
            lens.lensFocusDistanceMetric = distance;
        else
            lens.lensFocusDistanceImperial = distance;
    }
    if (const auto focal = set32(h, 0x37C); focal && *focal != 0)
        lens.lensFocalLength = focal;
    lens.lensIris = set32(h, 0x384);
    lens.lensScaleRawEncoderValueFocus = set16(h, 0x3B8);
    lens.lensMotorRawEncoderValueFocus = set16(h, 0x3BA);
    lens.lensScaleRawEncoderValueFL = set16(h, 0x3BC);
    lens.lensMotorRawEncoderValueFL = set16(h, 0x3BE);
    lens.lensScaleRawEncoderValueIris = set16(h, 0x3C0);
    lens.lensMotorRawEncoderValueIris = set16(h, 0x3C2);
    if (const auto ois = set32(h, 0x3E0))
        lens.lensOISActive = *ois != 0;
}

// Microseconds or thousandths as a reduced fraction; an unset field reads as zero.
std::string fractionText(const ZorvFileHeaderV3& h, std::size_t offset, std::uint32_t denominator) {
    const std::uint32_t value = h.u32(offset);
    const std::int32_t numerator = value == kUnset32 ? 0 : static_cast<std::int32_t>(value);
    return Rational(numerator, denominator).asString();
}

} // namespace

void toDynamicMetadata(std::uint64_t frameIndex, const ZorvFileHeaderV3& h, DynamicMetadata& m) {
    m = DynamicMetadata();
    addEmptyCaptureSets(m); // every raw frame header holds the capture values
    readFilter(h, *m.filter);
    readPosition(h, m.positional);
    m.whiteBalance->colorTemperature = set32(h, 0x05C).value_or(0);
    const float tint = h.f32(0x060);
    m.whiteBalance->whiteBalanceTint = std::isnan(tint) ? 0.0 : static_cast<double>(tint);
    readChecksums(h, m);
    readLens(h, m.lensState);
    m.sensorState->averagedFrames = 1;
    m.sensorState->exposureIndex = set32(h, 0x074).value_or(0);
    m.sensorState->exposureTime = fractionText(h, 0x18C, 1000000);
    m.sensorState->sensorSampleRate = fractionText(h, 0x1A0, 1000);
    const std::uint32_t seconds = h.u32(0x23A);
    const std::uint32_t nanoSeconds = h.u32(0x23E);
    if (seconds != 0 && nanoSeconds != 0 && seconds != kUnset32 && nanoSeconds != kUnset32)
        m.ptpTimestamp = Recording::PtpTimestamp{nanoSeconds, seconds};
    m.frameNo = static_cast<std::int64_t>(frameIndex);
}

} // namespace QorLib::DynamicV3Converter
