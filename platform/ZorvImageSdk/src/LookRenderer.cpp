// Compiling a look element into pixel operations, and applying them.
#include "LookRenderer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ZorvImageSdk/Look/Names.h"
#include "ZorvImageSdk/Metadata/PropertyCast.h"

namespace ZorvImageSdk::Look::detail {

namespace {

bool named(const Metadata::IMetaElement& e, const char* name) {
    return std::strcmp(e.name(), name) == 0;
}

std::string text(const ColorSpaceTexts& cs) {
    return std::string(cs.colorPrimaries) + "/" + std::string(cs.whitePoint) + "/" +
           std::string(cs.transferCurve);
}

bool isHdr(const ColorSpaceTexts& cs) {
    return cs.transferCurve == "PQ" || cs.transferCurve == "HLG";
}

constexpr ColorSpaceTexts kLogSpace{"GMX4", "D65", "Kurv4"};

} // namespace

Result LookRenderer::compile(const Metadata::IMetaElement& look, LookRenderer& out) {
    if (Result r = checkLook(look); !r)
        return r;
    const auto sourceElement = look.subElement(Elements::sourceColorSpace());
    const auto targetElement = look.subElement(Elements::targetColorSpace());
    const auto source = readColorSpace(*sourceElement);
    const auto target = readColorSpace(*targetElement);
    if (!source || !target)
        return Result(Result::MissingMetadata, "Look colour spaces need primaries, white point and curve.");

    LookRenderer renderer;
    ColorSpaceTexts current = *source;
    // Keeps the views of current valid: they point into elements of the look, which outlives this call.
    const auto convertTo = [&](const ColorSpaceTexts& to) -> Result {
        if (current == to)
            return Result::ok();
        auto conversion = ColorSpaceConversion::make(current, to);
        if (!conversion)
            return Result(Result::InvalidArgument,
                          "No colour space conversion from " + text(current) + " to " + text(to) + ".");
        Step step(Step::Conversion);
        step.conversion = conversion;
        renderer.steps_.push_back(std::move(step));
        current = to;
        return Result::ok();
    };
    const auto addLut = [&](const Metadata::IMetaElement& e) -> Result {
        Step step(Step::Lut3d);
        if (Result r = readLut3d(e, step.lut); !r)
            return r;
        Metadata::property_get(e, Properties::lutIntensity(), step.intensity);
        step.intensity = clampUnit(step.intensity);
        renderer.steps_.push_back(std::move(step));
        return Result::ok();
    };

    const auto operators = look.subElement(Elements::operatorList());
    for (std::size_t i = 0; i < operators->subElementCount(); ++i) {
        const auto op = operators->subElement(i);
        if (named(*op, Elements::cdl())) {
            Step step(Step::CdlStep);
            if (Result r = readCdl(*op, step.cdl); !r)
                return r;
            renderer.steps_.push_back(std::move(step));
        } else if (named(*op, Elements::matrix())) {
            Types::FloatArray m;
            if (!Metadata::property_get(*op, Properties::data(), m) || m.size() < 9)
                return Result(Result::MissingMetadata, "Matrix needs nine values.");
            Step step(Step::Matrix);
            std::copy_n(m.begin(), 9, step.matrix);
            renderer.steps_.push_back(std::move(step));
        } else if (named(*op, Elements::lut1d())) {
            Step step(Step::Lut1d);
            if (!Metadata::property_get(*op, Properties::data(), step.curve) || step.curve.size() < 6 ||
                step.curve.size() % 3 != 0)
                return Result(Result::MissingMetadata, "1D LUT needs at least two RGB entries.");
            renderer.steps_.push_back(std::move(step));
        } else if (named(*op, Elements::lut3d())) {
            if (Result r = addLut(*op); !r)
                return r;
            if (!(*source == kLogSpace))
                current = *target;
        } else if (named(*op, Elements::colorSpaceTransform())) {
            if (const auto pair = op->subElement(Elements::customDrtLuts())) {
                const auto sdr = pair->subElement(Elements::sdrLut3d());
                const auto hdr = pair->subElement(Elements::hdrLut3d());
                if (!sdr || !hdr)
                    return Result(Result::MissingMetadata, "Display rendering needs an SDR and an HDR LUT.");
                const auto spaceOf =
                    [](const Metadata::IMetaElement& half) -> std::optional<ColorSpaceTexts> {
                    const auto cs = half.subElement(Elements::targetColorSpace());
                    return cs ? readColorSpace(*cs) : std::nullopt;
                };
                const auto sdrSpace = spaceOf(*sdr), hdrSpace = spaceOf(*hdr);
                const auto sdrLut = sdr->subElement(Elements::lut3d()),
                           hdrLut = hdr->subElement(Elements::lut3d());
                if (!sdrSpace || !hdrSpace || !sdrLut || !hdrLut)
                    return Result(Result::MissingMetadata,
                                  "Display rendering LUT lacks its LUT or colour space.");
                const bool useHdr = *hdrSpace == *target || (!(*sdrSpace == *target) && isHdr(*target));
                if (Result r = addLut(useHdr ? *hdrLut : *sdrLut); !r)
                    return r;
                current = useHdr ? *hdrSpace : *sdrSpace;
            } else if (const auto builtIn = op->subElement(Elements::zorvColorSpace())) {
                const auto to = readColorSpace(*builtIn);
                if (!to)
                    return Result(Result::MissingMetadata, "Colour space conversion lacks its colour space.");
                if (Result r = convertTo(*to); !r)
                    return r;
            } else {
                return Result(Result::MissingMetadata, "Colour space transform names no colour space.");
            }
        } else {
            return Result(Result::InvalidArgument,
                          std::string("Unknown look operator '") + op->name() + "'.");
        }
    }
    if (Result r = convertTo(*target); !r)
        return r;
    out = std::move(renderer);
    return Result::ok();
}

void LookRenderer::apply(float* rgb) const noexcept {
    for (const Step& step : steps_) {
        switch (step.kind) {
        case Step::CdlStep:
            applyCdl(step.cdl, rgb);
            break;
        case Step::Matrix: {
            const float in[3] = {rgb[0], rgb[1], rgb[2]};
            for (int c = 0; c < 3; ++c)
                rgb[c] = step.matrix[c * 3] * in[0] + step.matrix[c * 3 + 1] * in[1] +
                         step.matrix[c * 3 + 2] * in[2];
            break;
        }
        case Step::Lut1d: {
            const std::size_t n = step.curve.size() / 3;
            for (int c = 0; c < 3; ++c) {
                const float x = clampUnit(rgb[c]) * static_cast<float>(n - 1);
                const std::size_t i = std::min(static_cast<std::size_t>(x), n - 2);
                const float f = x - static_cast<float>(i);
                rgb[c] = step.curve[i * 3 + c] * (1 - f) + step.curve[(i + 1) * 3 + c] * f;
            }
            break;
        }
        case Step::Lut3d: {
            float out[3];
            sampleLut(step.lut, rgb, out);
            for (int c = 0; c < 3; ++c)
                rgb[c] += step.intensity * (out[c] - rgb[c]);
            break;
        }
        case Step::Conversion:
            step.conversion->apply(rgb);
            break;
        }
    }
}

} // namespace ZorvImageSdk::Look::detail
