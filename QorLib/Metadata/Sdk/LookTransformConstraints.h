// Constraints of a look: length bounds, numeric ranges and the supported colour spaces the look
// transform allows for each colour-space parameter.
#pragma once

#include "Metadata/ProcessingSets.h"
#include "Metadata/Sdk/Constraints.h"

#include <optional>

namespace QorLib::Sdk {

struct Lut3dConstraints {
    DefaultMinMax<std::uint32_t> meshPoints;
    DefaultMinMax<std::uint32_t> scalingFactor;
    MinMaxSize data;
    MinMaxBytes designKey;
    MinMaxBytes designData;
    MinMaxBytes lutFileName;
    DefaultMinMax<float> lutIntensity;
    bool operator==(const Lut3dConstraints&) const = default;
};

struct CustomLut3dConstraints {
    Lut3dConstraints lut3d;
    PossibleValues<Processing::ColorSpace> targetColorSpace;
    bool operator==(const CustomLut3dConstraints&) const = default;
};

struct CustomDrtLutsConstraints {
    CustomLut3dConstraints sdrLut;
    CustomLut3dConstraints hdrLut3d;
    bool operator==(const CustomDrtLutsConstraints&) const = default;
};

struct SopNodeConstraints {
    MinMaxSize slope;
    MinMaxSize offset;
    MinMaxSize power;
    bool operator==(const SopNodeConstraints&) const = default;
};

struct SatNodeConstraints {
    DefaultMinMax<float> saturation;
    bool operator==(const SatNodeConstraints&) const = default;
};

struct CdlConstraints {
    SopNodeConstraints sopNode;
    SatNodeConstraints satNode;
    bool operator==(const CdlConstraints&) const = default;
};

struct ColorSpaceTransformConstraints {
    std::optional<CustomDrtLutsConstraints> customDrtLuts;
    std::optional<PossibleValues<Processing::ColorSpace>> zorvColorSpace;
    bool operator==(const ColorSpaceTransformConstraints&) const = default;
};

struct OperatorListConstraints {
    CdlConstraints cdl;
    Lut3dConstraints lut3d;
    ColorSpaceTransformConstraints colorSpaceTransform;
    bool operator==(const OperatorListConstraints&) const = default;
};

struct LookTransformConstraints {
    MinMaxBytes descriptionLength;
    OperatorListConstraints operatorList;
    PossibleValues<Processing::ColorSpace> sourceColorSpace;
    PossibleValues<Processing::ColorSpace> targetColorSpace;
    bool operator==(const LookTransformConstraints&) const = default;
};

} // namespace QorLib::Sdk
