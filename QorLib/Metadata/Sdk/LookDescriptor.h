// The look record: an ordered list of colour operators between a source and a target colour space.
// Plain values; the element and JSON forms live beside them.
#pragma once

#include "Metadata/ProcessingSets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace QorLib::Sdk {

// ASC CDL; each triple in the order the SDK takes it.
struct Cdl {
    std::array<float, 3> slope{};
    std::array<float, 3> offset{};
    std::array<float, 3> power{};
    float saturation = 0.0f;
    bool operator==(const Cdl&) const = default;
};

struct RgbMatrix {
    std::array<float, 9> data{};
    bool operator==(const RgbMatrix&) const = default;
};

struct Lut1d {
    std::vector<float> data;
    bool operator==(const Lut1d&) const = default;
};

struct Lut3d {
    std::uint32_t meshPoints = 0;
    std::uint32_t scalingFactor = 0;
    std::vector<std::uint16_t> data;
    std::optional<std::string> designKey;
    std::vector<std::uint8_t> designData;
    std::optional<std::string> lutFileName;
    std::optional<float> lutIntensity;
    bool operator==(const Lut3d&) const = default;
};

// A LUT together with the colour space it renders to.
struct CustomLut3d {
    Lut3d lut3d;
    Processing::ColorSpace targetColorSpace;
    bool operator==(const CustomLut3d&) const = default;
};

// A custom display rendering: one LUT for standard and one for high dynamic range output.
struct CustomDrtLuts {
    CustomLut3d sdrLut;
    CustomLut3d hdrLut3d;
    bool operator==(const CustomDrtLuts&) const = default;
};

// Index 0 a custom rendering pair, 1 a conversion to a built-in target colour space.
using ColorSpaceTransform = std::variant<CustomDrtLuts, Processing::ColorSpace>;

// The variant index is the operator's tag.
using LookOperator = std::variant<Cdl, RgbMatrix, Lut1d, Lut3d, ColorSpaceTransform>;

struct LookDescriptor {
    std::optional<std::string> description;
    std::vector<LookOperator> operatorList;
    Processing::ColorSpace sourceColorSpace;
    Processing::ColorSpace targetColorSpace;
    std::optional<std::string> videoRenderingVersion;
    std::optional<std::string> lookFilename;
    bool operator==(const LookDescriptor&) const = default;
};

} // namespace QorLib::Sdk
