// Optics sets of the camera metadata model: lens, lens converter, ancillary devices,
// the built-in filter and the per-frame lens state.
#pragma once

#include "Metadata/OptionalJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace QorLib::Optic {

enum class LensScaleRawEncoderSource : std::uint8_t {
    Eng = 0,
    Lnk = 1,
};

enum class AncillaryDeviceType : std::uint8_t {
    LensFrontElement = 0,
    LensRearElement = 1,
    NdInternal = 2,
    NdSlotInSingle = 3,
    SlotInSingle = 4,
};

enum class Unit : std::uint8_t {
    Bit = 0,
    Hertz = 1,
    Kelvin = 2,
    Meter = 3,
    None = 4,
    Radian = 5,
    Second = 6,
    Volt = 7,
};

struct LensLimits {
    std::int64_t max = 0;
    std::int64_t min = 0;
    bool operator==(const LensLimits&) const = default;
};

struct LensDevice {
    std::optional<double> circleOfConfusion;
    std::optional<std::string> lensFirmware;
    std::optional<LensLimits> lensLimitsFocusImperial;
    std::optional<LensLimits> lensLimitsFocusMetric;
    std::optional<LensLimits> lensLimitsIris;
    std::optional<LensLimits> lensLimitsZoom;
    std::optional<std::string> lensMake;
    std::optional<std::string> lensModel;
    std::optional<LensLimits> lensMotorRawEncoderLimitsFL;
    std::optional<LensLimits> lensMotorRawEncoderLimitsFocus;
    std::optional<LensLimits> lensMotorRawEncoderLimitsIris;
    std::optional<std::string> lensProtocol;
    std::optional<LensLimits> lensScaleRawEncoderLimitsFL;
    std::optional<LensLimits> lensScaleRawEncoderLimitsFocus;
    std::optional<LensLimits> lensScaleRawEncoderLimitsIris;
    std::optional<LensScaleRawEncoderSource> lensScaleRawEncoderSource;
    std::optional<std::string> lensSerialNumber;
    std::optional<std::string> lensSqueezeFactor;
    std::optional<std::string> lensType;
    std::optional<double> shimThickness;
    bool operator==(const LensDevice&) const = default;
};

struct LensConverter {
    double converterFocalLenMultiplier = 0.0;
    double converterLightLossFactor = 0.0;
    std::string converterModel;
    std::int64_t converterPhysicalLength = 0;
    std::string converterSerialNumber;
    bool operator==(const LensConverter&) const = default;
};

struct DistinguishedValue {
    std::string signal;
    double value = 0.0;
    bool operator==(const DistinguishedValue&) const = default;
};

struct AncillaryDeviceDynamicValueType {
    std::optional<std::vector<DistinguishedValue>> distinguishedValue;
    std::uint32_t index = 0;
    std::optional<double> maxValue;
    std::optional<double> minValue;
    std::string name;
    std::optional<std::string> ratio;
    Unit unit = Unit::Bit;
    bool operator==(const AncillaryDeviceDynamicValueType&) const = default;
};

struct AncillaryDevice {
    std::optional<std::string> ancDeviceDescription;
    std::optional<double> ancDeviceDiopterValue;
    std::optional<std::string> ancDeviceDisplayName;
    std::optional<double> ancDeviceFilterDensity;
    std::string ancDeviceID;
    std::optional<std::string> ancDeviceManufacturer;
    std::optional<std::string> ancDeviceName;
    std::optional<std::string> ancDeviceSerialNumber;
    AncillaryDeviceType ancDeviceType = AncillaryDeviceType::LensFrontElement;
    std::optional<std::vector<AncillaryDeviceDynamicValueType>> ancDeviceValueType;
    bool operator==(const AncillaryDevice&) const = default;
};

struct Filter {
    double ndFilterDensity = 0.0;
    std::int64_t ndFilterIndex = 0;
    std::optional<std::vector<double>> dynAncDataValue;
    std::optional<std::vector<std::int64_t>> linkedAncDeviceID;
    bool operator==(const Filter&) const = default;
};

struct LensState {
    std::optional<std::int64_t> lensEffectiveFocalLength;
    std::optional<std::int64_t> lensEntrancePupilOffset;
    std::optional<std::int64_t> lensFarFocusDistanceImperial;
    std::optional<std::int64_t> lensFarFocusDistanceMetric;
    std::optional<std::int64_t> lensFocalLength;
    std::optional<std::int64_t> lensFocusDistanceImperial;
    std::optional<std::int64_t> lensFocusDistanceMetric;
    std::optional<double> lensHorizontalFOV;
    std::optional<std::int64_t> lensHyperfocalDistanceImperial;
    std::optional<std::int64_t> lensHyperfocalDistanceMetric;
    std::optional<std::int64_t> lensIris;
    std::optional<std::int64_t> lensMotorRawEncoderValueFL;
    std::optional<std::int64_t> lensMotorRawEncoderValueFocus;
    std::optional<std::int64_t> lensMotorRawEncoderValueIris;
    std::optional<std::int64_t> lensNearFocusDistanceImperial;
    std::optional<std::int64_t> lensNearFocusDistanceMetric;
    std::optional<bool> lensOISActive;
    std::optional<std::int64_t> lensScaleRawEncoderValueFL;
    std::optional<std::int64_t> lensScaleRawEncoderValueFocus;
    std::optional<std::int64_t> lensScaleRawEncoderValueIris;
    std::optional<std::int64_t> lensUncompensatedEffectiveFocalLength;
    std::optional<std::int64_t> lensUncompensatedEntrancePupilOffset;
    std::optional<std::int64_t> lensUncompensatedFocalLength;
    std::optional<std::int64_t> lensUncompensatedFocusDistanceImperial;
    std::optional<std::int64_t> lensUncompensatedFocusDistanceMetric;
    std::optional<std::int64_t> lensUncompensatedIris;
    bool operator==(const LensState&) const = default;
};

void to_json(nlohmann::json& j, const LensScaleRawEncoderSource& value);
void from_json(const nlohmann::json& j, LensScaleRawEncoderSource& value);
void to_json(nlohmann::json& j, const AncillaryDeviceType& value);
void from_json(const nlohmann::json& j, AncillaryDeviceType& value);
void to_json(nlohmann::json& j, const Unit& value);
void from_json(const nlohmann::json& j, Unit& value);

void to_json(nlohmann::json& j, const LensLimits& value);
void from_json(const nlohmann::json& j, LensLimits& value);
void to_json(nlohmann::json& j, const LensDevice& value);
void from_json(const nlohmann::json& j, LensDevice& value);
void to_json(nlohmann::json& j, const LensConverter& value);
void from_json(const nlohmann::json& j, LensConverter& value);
void to_json(nlohmann::json& j, const DistinguishedValue& value);
void from_json(const nlohmann::json& j, DistinguishedValue& value);
void to_json(nlohmann::json& j, const AncillaryDeviceDynamicValueType& value);
void from_json(const nlohmann::json& j, AncillaryDeviceDynamicValueType& value);
void to_json(nlohmann::json& j, const AncillaryDevice& value);
void from_json(const nlohmann::json& j, AncillaryDevice& value);
void to_json(nlohmann::json& j, const Filter& value);
void from_json(const nlohmann::json& j, Filter& value);
void to_json(nlohmann::json& j, const LensState& value);
void from_json(const nlohmann::json& j, LensState& value);

} // namespace QorLib::Optic
