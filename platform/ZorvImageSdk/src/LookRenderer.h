// A look compiled for rendering: its operators in order as pixel operations on RGB float values.
#pragma once

#include <vector>

#include "LookColorSpaces.h"
#include "LookElements.h"
#include "ZorvImageSdk/Metadata/MetaElement.h"
#include "ZorvImageSdk/Result.h"

namespace ZorvImageSdk::Look::detail {

// The colour space travels with the operators: it starts at the look's source; a colour-space
// conversion moves it to its space; a display-rendering pair to the space of the LUT it uses (the one
// rendering the look's target, else the HDR LUT for an HDR target and the SDR LUT otherwise); a plain
// 3D LUT keeps it for a look from GMX4/D65/Kurv4 (a log-to-log LUT) and renders the look's target
// otherwise. Where the operators end in another space than the target, a conversion follows.
class LookRenderer {
public:
    // Fails with the reason when the look cannot be rendered: an unknown or incomplete operator, a
    // LUT that does not match its mesh, or a conversion between spaces that are not supported.
    static Result compile(const Metadata::IMetaElement& look, LookRenderer& out);

    void apply(float* rgb) const noexcept;

private:
    struct Step {
        enum Kind { CdlStep, Matrix, Lut1d, Lut3d, Conversion };
        explicit Step(Kind k) : kind(k) {}
        Kind kind;
        Cdl cdl{};
        float matrix[9]{};
        std::vector<float> curve; // entries of RGB triples
        Lut3dData lut;
        float intensity = 1.0f;
        std::optional<ColorSpaceConversion> conversion;
    };
    std::vector<Step> steps_;
};

} // namespace ZorvImageSdk::Look::detail
