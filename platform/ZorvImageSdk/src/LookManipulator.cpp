// CDL and colour-space conversion burnt into a look's 3D LUT.
#include "ZorvImageSdk/Look/Manipulator.h"

#include <algorithm>
#include <cmath>

#include "LookElements.h"
#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"

namespace ZorvImageSdk::Look::Manipulator {

namespace {

using namespace detail;

// Bakes a colour operation into the entries of a look's 3D LUT, keeping its mesh size and scaling.
// Both public functions check the look, work on a copy, read the LUT, pass a per-entry function to
// rebuild and store the new data in the copy. The CDL is applied to the grid input before the LUT
// is sampled, while the colour-space conversion acts on the stored output. Results return to
// integer codes by clamping to 0..1, scaling and rounding, so 0.5 at scaling 65535 becomes 32768.
uint16_t toCode(float v, uint32_t scaling) {
    return static_cast<uint16_t>(std::lround(clampUnit(v) * static_cast<float>(scaling)));
}

// Rewrites every LUT entry through f(grid input, current output) -> new output.
template <class F> Types::UInt16Array rebuild(const Lut3dData& lut, F&& f) {
    const uint32_t n = lut.meshPoints;
    // The new entries go into a separate array because f may sample the old LUT around any point
    // while the new one is being filled.
    Types::UInt16Array data(lut.data.size());
    // readLut3d has refused meshes under 2 points, so n - 1 is not 0. For 33 points the step is
    // 1/32, and grid index 16 stands for 0.5.
    const float step = 1.0f / static_cast<float>(n - 1);
    std::size_t i = 0;
    for (uint32_t b = 0; b < n; ++b)
        for (uint32_t g = 0; g < n; ++g)
            for (uint32_t r = 0; r < n; ++r, i += 3) {
                // in is made afresh for every entry, so f may change it in place. Red runs
                // innermost to match the storage order: with 33 points, r = 1, g = 2, b = 0 has i
                // = 3 * (1 + 2 * 33) = 201.
                float in[3] = {r * step, g * step, b * step};
                float out[3];
                f(in, &lut.data[i], out);
                for (int c = 0; c < 3; ++c)
                    data[i + c] = toCode(out[c], lut.scalingFactor);
            }
    return data;
}

} // namespace

Result burnCdlInto3dLut(const SharedPtr<const Metadata::IMetaElement>& look,
                        SharedPtr<Metadata::IMetaElement>& out) {
    if (!look)
        return Result(Result::InvalidArgument, "No look given.");
    if (Result r = checkLook(*look); !r)
        return r;
    SharedPtr<Metadata::IMetaElement> copy = look->copy();
    std::size_t cdlIndex = 0;
    const auto cdlElement = findOperator(*copy, Elements::cdl(), &cdlIndex);
    if (!cdlElement)
        return Result(Result::MissingMetadata, "Look has no CDL to burn in.");
    const auto operators = copy->subElement(Elements::operatorList());
    SharedPtr<Metadata::IMetaElement> lutElement;
    // The search starts behind the CDL because its effect can only move into the input of a LUT
    // that follows it. For the list lut3d, cdl, lut3d the CDL is at index 1 and the LUT at index 2
    // is taken.
    for (std::size_t i = cdlIndex + 1; i < operators->subElementCount() && !lutElement; ++i)
        if (std::string_view(operators->subElement(i)->name()) == Elements::lut3d())
            lutElement = operators->subElement(i);
    if (!lutElement)
        return Result(Result::MissingMetadata, "Look has no 3D LUT after its CDL.");
    Cdl cdl;
    Lut3dData lut;
    if (Result r = readCdl(*cdlElement, cdl); !r)
        return r;
    if (Result r = readLut3d(*lutElement, lut); !r)
        return r;
    // Each new entry is the old LUT's output for the graded grid point. sampleLut clamps its
    // input, so with slope 2 and otherwise neutral values a grid value of 0.75 becomes 1.5 and
    // samples at 1.0.
    Types::UInt16Array data = rebuild(lut, [&](float* in, const uint16_t*, float* result) {
        applyCdl(cdl, in);
        sampleLut(lut, in, result);
    });
    lutElement->setProperty(Properties::data(), Metadata::makePropertyValue(std::move(data)));
    // The CDL is now part of the LUT and would act twice if it stayed. cdlIndex still fits, as the
    // list has not changed since the search.
    operators->removeSubElement(cdlIndex);
    out = std::move(copy);
    return Result::ok();
}

Result burnColorSpaceConversionInto3dLut(const SharedPtr<const Metadata::IMetaElement>& look,
                                         const Metadata::Structural::ColorSpaceRef& target,
                                         SharedPtr<Metadata::IMetaElement>& out) {
    if (!look)
        return Result(Result::InvalidArgument, "No look given.");
    if (Result r = checkLook(*look); !r)
        return r;
    SharedPtr<Metadata::IMetaElement> copy = look->copy();
    const auto lutElement = findOperator(*copy, Elements::lut3d());
    if (!lutElement)
        return Result(Result::MissingMetadata, "Look has no 3D LUT to burn the conversion into.");
    const auto sourceElement = copy->subElement(Elements::sourceColorSpace());
    const auto source = readColorSpace(*sourceElement);
    const auto to = toTexts(target);
    const auto conversion =
        source && to ? ColorSpaceConversion::make(*source, *to) : std::optional<ColorSpaceConversion>();
    if (!conversion)
        return Result(Result::InvalidArgument, "Colour space conversion of the look is not supported.");
    Lut3dData lut;
    if (Result r = readLut3d(*lutElement, lut); !r)
        return r;
    // Turns stored codes back into 0..1 for the conversion; readLut3d has ruled out a scaling of
    // 0.
    const float scale = 1.0f / static_cast<float>(lut.scalingFactor);
    Types::UInt16Array data = rebuild(lut, [&](float*, const uint16_t* current, float* result) {
        for (int c = 0; c < 3; ++c)
            result[c] = current[c] * scale;
        conversion->apply(result);
    });
    lutElement->setProperty(Properties::data(), Metadata::makePropertyValue(std::move(data)));
    const auto targetElement = copy->subElement(Elements::targetColorSpace());
    // The existing element is updated property by property, so it keeps its place in the look. to
    // is known to be set, because conversion would be empty without it.
    const auto replacement = colorSpaceElement(Elements::targetColorSpace(), *to);
    for (std::size_t p = 0; p < replacement->propertyCount(); ++p)
        targetElement->setProperty(replacement->propertyName(p), replacement->propertyValue(p));
    out = std::move(copy);
    return Result::ok();
}

} // namespace ZorvImageSdk::Look::Manipulator
