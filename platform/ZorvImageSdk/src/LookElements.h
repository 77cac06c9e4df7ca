// Reading and writing the parts of look elements that the look functions share: the look's shape,
// colour spaces and 3D LUT data, and trilinear sampling of a LUT.
#pragma once

#include <cstdint>
#include <optional>

#include "LookColorSpaces.h"
#include "ZorvImageSdk/Look/Cdl.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Metadata/Structural/ColorSpaceRef.h"
#include "ZorvImageSdk/Result.h"
#include "ZorvImageSdk/SharedPtr.h"
#include "ZorvImageSdk/Types.h"

namespace ZorvImageSdk::Look::detail {

// The LUT scaling every writer uses: 16-bit entries, 65535 is 1.0.
constexpr uint32_t kLutScaling = 65535;

// A look element: named lookDescriptor with an operatorList and both colour spaces.
Result checkLook(const Metadata::IMetaElement& look);

// The three texts of a colour-space element; empty when one is missing.
std::optional<ColorSpaceTexts> readColorSpace(const Metadata::IMetaElement& element);
// Empty when a text pointer is null.
std::optional<ColorSpaceTexts> toTexts(const Metadata::Structural::ColorSpaceRef& ref);
SharedPtr<Metadata::IMetaElement> colorSpaceElement(const char* name, const ColorSpaceTexts& colorSpace);

// The first operator of that name in the look's operator list, or empty.
SharedPtr<Metadata::IMetaElement> findOperator(const Metadata::IMetaElement& look, const char* name,
                                               std::size_t* index = nullptr);

struct Lut3dData {
    uint32_t meshPoints = 0;
    uint32_t scalingFactor = 0;
    Types::UInt16Array data; // meshPoints^3 RGB triples, red fastest
};
// Fails unless the mesh is 2..256 points, the scaling is not 0 and the data holds mesh^3 triples.
Result readLut3d(const Metadata::IMetaElement& lut, Lut3dData& out);

struct Cdl {
    float slope[3], offset[3], power[3], saturation;
};
// Needs slope, offset and power of three values each, and the saturation, every one a finite number
// within its range (checkCdl); the message of a failure names the value and the range.
Result readCdl(const Metadata::IMetaElement& cdl, Cdl& out);
// Every CDL anywhere in the element's tree reads (readCdl).
Result checkCdls(const Metadata::IMetaElement& element);
// ASC CDL: slope, offset, power (negative values held at 0 before the power), then saturation with
// Rec.709 luma weights.
void applyCdl(const Cdl& cdl, float* rgb) noexcept;

// v held to 0..1, NaN as 0: a NaN converted to a LUT index or code would be undefined.
inline float clampUnit(float v) noexcept {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The LUT's output for an input in 0..1 (clamped, see clampUnit), by trilinear interpolation, as 0..1
// values.
void sampleLut(const Lut3dData& lut, const float* in, float* out) noexcept;

} // namespace ZorvImageSdk::Look::detail
