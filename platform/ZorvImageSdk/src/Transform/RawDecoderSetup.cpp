// Raw decoder parameters: reading, entries and ranges, constraint descriptors, output description.
#include "RawDecoderSetup.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "ZorvImageSdk/Metadata/PropertyCast.h"
#include "ZorvImageSdk/Metadata/Structural.h"
#include "ZorvImageSdk/Transform/Names.h"

namespace ZorvImageSdk::Transform::RawDecoderSetup {

namespace {

namespace S = Metadata::Structural;
namespace RP = ZorvRawDecoder::Properties;
namespace RE = ZorvRawDecoder::Elements;
namespace Mode = ZorvRawDecoder::DebayerMode;
namespace Binning = ZorvRawDecoder::InputBinning;
using DecoderSetup::optionalText;
using Metadata::IMetaElement;
using Metadata::makePropertyValue;
using Metadata::property_get;

// The third noise-reduction mode's text, which the host also reads.
constexpr const char* dnz2 = "DNZ-2";

// The same list feeds the check in resolveRaw and the entries in rawConstraints, so what is
// offered and what is accepted cannot drift apart. The other entry lists below work the same way.
std::vector<std::string> debayerModes() {
    return {Mode::dbq5_hw(), Mode::dbq5_sw(), Mode::dbq7_hw(), Mode::dbq7_sw(), Mode::proxy4x4()};
}
std::vector<std::string> noiseReductionModes() {
    return {S::NoiseReductionMode::off(), S::NoiseReductionMode::dnz1(), dnz2};
}
std::vector<std::string> binnings() {
    return {Binning::off(), Binning::bin2x2(), Binning::bin4x4()};
}
// The scene curve the picture was recorded with, or linear light.
std::vector<std::string> curvesFor(const RawInput& in) {
    // Both texts must be known to encodingCurveFor, because resolveRaw dereferences its answer for
    // an accepted override without a test. A Kurv3 clip cannot be switched to Kurv4 or the other
    // way round.
    return {Pixel::encodingCurveText(in.curve), S::TransferCurve::linear()};
}

// Only absence becomes nullopt. A property that is present goes through property_get, so a
// conversion problem there is not mistaken for a missing value.
template <class T> std::optional<T> optionalValue(const IMetaElement& e, const char* name) {
    if (!e.property(name))
        return std::nullopt;
    return property_get<T>(e, name);
}

bool among(const std::vector<std::string>& entries, const std::string& value) {
    return std::find(entries.begin(), entries.end(), value) != entries.end();
}

Result notAmong(const char* name, const std::string& value) {
    return Result(Result::InvalidArgument, std::string("Parameter '") + name + "' value '" + value +
                                               "' is not supported for this clip");
}

// Counts halvings, not the factor: 4x4 gives 2, and a shift by 2 divides by four. An absent text
// equals none of the entries and gives 0, as does an unknown one. That matters in rawConstraints,
// which calls this without checking the text first.
unsigned binningSteps(const std::optional<std::string>& text) {
    if (text == Binning::bin2x2())
        return 1;
    if (text == Binning::bin4x4())
        return 2;
    return 0;
}

// Sharpness and detail run from 0 to 2, noise-reduction strength from 0 to 1.
constexpr float maxTexture = 2.0f;

// For values from the clip, which are pulled into range where an override would be refused: a
// strength of 1.4 becomes 1.0. The self-comparison is false only for NaN, which clamp would pass
// through, so NaN counts as absent.
std::optional<float> clampedDefault(std::optional<float> v, float high = 1.0f) {
    if (!v || !(*v == *v))
        return std::nullopt;
    return std::clamp(*v, 0.0f, high);
}

} // namespace

// Goes through binnedSize once per step instead of shifting, so the result follows the same
// rounding as the row width in binBayerRows.
uint32_t binnedMosaicSize(uint32_t size, unsigned steps) {
    for (unsigned i = 0; i < steps; ++i)
        size = Pixel::binnedSize(size);
    return size;
}

// Needs s.binning to be set already. Position and size are each rounded down on their own: x 8 and
// width 1922 at two steps become x 2 and width 480.
DecoderSetup::Rect binnedCrop(const RawSettings& s) {
    const auto& c = s.common.crop;
    return {c.x >> s.binning, c.y >> s.binning, c.width >> s.binning, c.height >> s.binning};
}

// Refuses the input at the first thing the decoder cannot handle, so a returned RawInput has a
// known packing, filter layout and scene curve. Texture values are stored as found and are only
// brought into range later by clampedDefault.
RawInput readRawInput(const IMetaElement& input) {
    if (std::strcmp(input.name(), S::Elements::zorvRawPictureTrackDescriptor()) != 0)
        throw Result(Result::InvalidFormat,
                     std::string("ZorvRawDecoder cannot decode a '") + input.name() + "'");
    RawInput in;
    in.geometry = DecoderSetup::readGeometry(input);
    const auto coding = property_get<std::string>(input, S::Properties::pictureEssenceCoding());
    // A missing bit packing type is passed on as an empty text. rawPackingFor only looks for the
    // 16-bit unpacked text, so the packed form of the coding is then chosen.
    const auto packing =
        Pixel::rawPackingFor(coding, optionalText(input, S::Properties::bitPackingType()).value_or(""));
    if (!packing)
        throw Result(Result::InvalidFormat,
                     "ZorvRawDecoder cannot decode the essence coding '" + coding + "'");
    in.packing = *packing;
    // Taken from the coding and not from the packing: 13-bit samples in 16-bit words have the
    // packing Unpacked16, which no longer tells 12 from 13 bits.
    in.maxValue = coding == S::PictureEssenceCoding::zorvraw_uncompressed_13bit() ? 8191 : 4095;
    const auto layoutText = property_get<std::string>(input, S::Properties::colorFilterArrayLayout());
    const auto layout = Pixel::cfaLayoutFor(layoutText);
    if (!layout)
        throw Result(Result::InvalidFormat,
                     "ZorvRawDecoder cannot decode the filter layout '" + layoutText + "'");
    in.layout = *layout;
    const auto curve = Pixel::encodingCurveFor(in.geometry.transferCurve);
    // Linear is a known curve but is refused as a recording curve, so the two entries of curvesFor
    // always differ.
    if (!curve || *curve == Pixel::EncodingCurve::Linear)
        throw Result(Result::InvalidFormat, "ZorvRawDecoder needs a Kurv3 or Kurv4 scene encoding, not '" +
                                                in.geometry.transferCurve + "'");
    in.curve = *curve;
    in.exposureIndex = optionalValue<uint32_t>(input, S::Properties::exposureIndex());
    // The texture element is optional. hasTexture records its presence separately, because an
    // element without a mode reads as "off" and would otherwise look the same as no element.
    if (const auto texture = input.subElement(S::Elements::textureGen1())) {
        in.hasTexture = true;
        in.noiseReductionMode = optionalText(*texture, S::Properties::noiseReductionMode())
                                    .value_or(S::NoiseReductionMode::off());
        in.noiseReductionStrength = optionalValue<float>(*texture, S::Properties::noiseReductionStrength());
        in.sharpness = optionalValue<float>(*texture, S::Properties::imageSharpness());
        in.detail = optionalValue<float>(*texture, S::Properties::imageDetail());
    }
    return in;
}

// Only reads and converts. Ranges and entries are checked in resolveRaw, which also has the clip
// to check against. Absent overrides stay empty so that resolveRaw can fall back to the clip's own
// values.
RawParameters readRawParameters(const IMetaElement& e) {
    if (std::strcmp(e.name(), RE::zorvRawDecoderParameters()) != 0)
        throw Result(Result::InvalidArgument, std::string("ZorvRawDecoder takes '") +
                                                  RE::zorvRawDecoderParameters() + "', not '" + e.name() +
                                                  "'");
    RawParameters p;
    p.common = DecoderSetup::readCommonParameters(e);
    if (const auto debayer = e.subElement(RE::debayer())) {
        // Read as a required property: a debayer element has to say which mode it wants, while
        // leaving out the whole element means no choice.
        p.debayerMode = property_get<std::string>(*debayer, RP::debayerMode());
        // All three values are read once the element exists, in the order red, green, blue.
        if (const auto tune = debayer->subElement(RE::dbq5SwParams()))
            p.finetune = std::array<uint32_t, 3>{property_get<uint32_t>(*tune, RP::finetuneRed()),
                                                 property_get<uint32_t>(*tune, RP::finetuneGreen()),
                                                 property_get<uint32_t>(*tune, RP::finetuneBlue())};
    }
    if (const auto texture = e.subElement(RE::textureGen1Override())) {
        p.noiseReductionMode = optionalText(*texture, RP::noiseReductionModeOverride());
        p.noiseReductionStrength = optionalValue<float>(*texture, RP::noiseReductionStrengthOverride());
        p.sharpness = optionalValue<float>(*texture, RP::sharpnessOverride());
        p.detail = optionalValue<float>(*texture, RP::detailOverride());
    }
    p.transferCurve = optionalText(e, RP::transferCurveOverride());
    p.inputBinning = optionalText(e, RP::inputBinning());
    // Coordinates are collected in document order with duplicates kept. Their bounds are checked
    // in resolveRaw, where the stored size is known.
    if (const auto mask = e.subElement(RE::userPixelMask()))
        for (std::size_t i = 0; i < mask->subElementCount(RE::pixelCoordinate()); ++i) {
            const auto pixel = mask->subElement(RE::pixelCoordinate(), i);
            p.maskedPixels.emplace_back(property_get<uint32_t>(*pixel, RP::xPos()),
                                        property_get<uint32_t>(*pixel, RP::yPos()));
        }
    return p;
}

// Runs in two stages. The parameters read here are checked first, and a failure there leaves out
// untouched. Then out is filled, so a failure from resolveCommon or from the final window check
// leaves it partly written, and callers must not use it unless the result is ok.
Result resolveRaw(const RawInput& in, const RawParameters& p, RawSettings& out) {
    if (p.debayerMode && !among(debayerModes(), *p.debayerMode))
        return notAmong(RP::debayerMode(), *p.debayerMode);
    if (p.inputBinning && !among(binnings(), *p.inputBinning))
        return notAmong(RP::inputBinning(), *p.inputBinning);
    if (p.transferCurve && !among(curvesFor(in), *p.transferCurve))
        return notAmong(RP::transferCurveOverride(), *p.transferCurve);
    if (p.noiseReductionMode && !among(noiseReductionModes(), *p.noiseReductionMode))
        return notAmong(RP::noiseReductionModeOverride(), *p.noiseReductionMode);
    // The values are unsigned, so only the upper bound needs a test.
    if (p.finetune)
        for (uint32_t v : *p.finetune)
            if (v > 100)
                return Result(Result::InvalidArgument,
                              "Parameter 'dbq5SwParams' value " + std::to_string(v) + " is outside 0..100");
    // Written as "not inside the range" so that NaN is refused too. A test for below 0 or above 1
    // would be false for NaN and let it through.
    if (p.noiseReductionStrength && !(*p.noiseReductionStrength >= 0.0f && *p.noiseReductionStrength <= 1.0f))
        return Result(Result::InvalidArgument, "Parameter 'noiseReductionStrengthOverride' value " +
                                                   std::to_string(*p.noiseReductionStrength) +
                                                   " is outside 0..1");
    for (const auto* v : {&p.sharpness, &p.detail})
        if (*v && !(**v >= 0.0f && **v <= maxTexture))
            return Result(Result::InvalidArgument,
                          "Texture override value " + std::to_string(**v) + " is outside 0..2");
    const auto& g = in.geometry;
    // Masked pixels are given in stored, unbinned coordinates and may lie outside the crop. With a
    // stored width of 4000 the last valid x is 3999.
    for (const auto& [x, y] : p.maskedPixels)
        if (x >= g.storedWidth || y >= g.storedHeight)
            return Result(Result::InvalidArgument, "Masked pixel " + std::to_string(x) + "," +
                                                       std::to_string(y) +
                                                       " lies outside the stored picture");

    // Must come before resolveCommon, which takes the step count, and before binnedCrop, which
    // reads it from out.
    out.binning = binningSteps(p.inputBinning);
    if (const Result r = DecoderSetup::resolveCommon(g, p.common, out.binning, out.common); !r)
        return r;
    // An absent mode never equals a text, so the proxy path is taken only on request. The other
    // debayer modes all leave quad false.
    out.quad = p.debayerMode == Mode::proxy4x4();
    out.curve = p.transferCurve ? *Pixel::encodingCurveFor(*p.transferCurve) : in.curve;
    // The override wins over the clip's mode. A mode from the clip is not checked against the
    // entries: a text that matches neither branch below ends as Off instead of failing the decode.
    const std::string mode = p.noiseReductionMode.value_or(in.hasTexture ? in.noiseReductionMode : "");
    out.noiseReduction = mode == S::NoiseReductionMode::dnz1() ? NoiseReduction::Temporal
                         : mode == dnz2                        ? NoiseReduction::Spatial
                                                               : NoiseReduction::Off;
    // Override first, then the clip's clamped strength, then 0.5. A clip strength of 1.7 gives
    // 1.0, and NaN gives 0.5.
    out.noiseReductionStrength =
        p.noiseReductionStrength.value_or(clampedDefault(in.noiseReductionStrength).value_or(0.5f));
    out.maskedPixels = p.maskedPixels;
    // The binned mosaic must still hold the crop.
    const DecoderSetup::Rect window = binnedCrop(out);
    // Less than 2 x 2 would not hold one full Bayer group. A crop 6 wide passes with 2x2 binning
    // (3 columns) but fails with 4x4, since 6 >> 2 is 1.
    if (window.width < 2 || window.height < 2 ||
        window.x + window.width > binnedMosaicSize(g.storedWidth, out.binning) ||
        window.y + window.height > binnedMosaicSize(g.storedHeight, out.binning))
        return Result(Result::InvalidArgument, "Parameter 'inputBinning' does not fit the cropped picture");
    return Result::ok();
}

// Describes what resolveRaw will accept for this clip. The parameters in p are not checked here;
// they only decide what depends on a choice already made, such as the binning and the availability
// of the fine-tuning.
SharedPtr<Metadata::Reflect::IMetaDescriptor> rawConstraints(const RawInput& in, const RawParameters& p) {
    auto root = Metadata::Reflect::makeMetaDescriptor(RE::zorvRawDecoderParameters());
    DecoderSetup::addCommonConstraints(*root, in.geometry, binningSteps(p.inputBinning));

    auto debayer = root->addSubDescriptor(RE::debayer());
    DecoderSetup::addEnumConstraint(*debayer, RP::debayerMode(), debayerModes(),
                                    std::string(Mode::dbq5_hw()));
    // The fine-tuning applies to the software DBQ5 mode only.
    auto tune = debayer->addSubDescriptor(RE::dbq5SwParams());
    // With no debayer mode set the comparison is false, so the fine-tuning opens up only once the
    // software mode is chosen explicitly.
    tune->setAvailable(p.debayerMode == Mode::dbq5_sw());
    // Same limits as the check in resolveRaw; change both together.
    for (const char* name : {RP::finetuneRed(), RP::finetuneGreen(), RP::finetuneBlue()}) {
        auto d = tune->addSubDescriptor(name);
        d->addNumericRange(makePropertyValue(uint32_t(0)), makePropertyValue(uint32_t(100)));
        d->setDefaultValue(makePropertyValue(uint32_t(50)));
    }

    auto texture = root->addSubDescriptor(RE::textureGen1Override());
    texture->setAvailable(in.hasTexture);
    // The default is the clip's own mode, so leaving the override alone keeps the recorded look.
    // Without texture there is nothing to default to.
    DecoderSetup::addEnumConstraint(*texture, RP::noiseReductionModeOverride(), noiseReductionModes(),
                                    in.hasTexture ? std::optional<std::string>(in.noiseReductionMode)
                                                  : std::nullopt);
    // Name, default and upper limit. Defaults are clamped to the same limit as the range, so a
    // clip value of 2.6 for sharpness is shown as 2.0. An absent or NaN value leaves the entry
    // without a default.
    const std::tuple<const char*, std::optional<float>, float> textureValues[] = {
        {RP::noiseReductionStrengthOverride(), clampedDefault(in.noiseReductionStrength), 1.0f},
        {RP::sharpnessOverride(), clampedDefault(in.sharpness, maxTexture), maxTexture},
        {RP::detailOverride(), clampedDefault(in.detail, maxTexture), maxTexture}};
    for (const auto& [name, def, high] : textureValues) {
        auto d = texture->addSubDescriptor(name);
        d->addNumericRange(makePropertyValue(0.0f), makePropertyValue(high));
        if (def)
            d->setDefaultValue(makePropertyValue(*def));
    }

    DecoderSetup::addEnumConstraint(*root, RP::transferCurveOverride(), curvesFor(in),
                                    std::string(Pixel::encodingCurveText(in.curve)));
    DecoderSetup::addEnumConstraint(*root, RP::inputBinning(), binnings(), std::string(Binning::off()));

    auto mask = root->addSubDescriptor(RE::userPixelMask());
    auto pixel = mask->addSubDescriptor(RE::pixelCoordinate());
    // Ranges include their upper end, hence the last index and not the size: this matches
    // resolveRaw, which refuses x equal to the stored width.
    const std::pair<const char*, uint32_t> axes[] = {{RP::xPos(), in.geometry.storedWidth - 1},
                                                     {RP::yPos(), in.geometry.storedHeight - 1}};
    for (const auto& [name, last] : axes)
        pixel->addSubDescriptor(name)->addNumericRange(makePropertyValue(uint32_t(0)),
                                                       makePropertyValue(last));
    return root;
}

SharedPtr<IMetaElement> rawOutputDescription(const IMetaElement& input, const RawInput& in,
                                             const RawSettings& s) {
    // Works on a copy because the output carries the resolved curve, which an override may have
    // changed, while in must keep the curve of the recording.
    DecoderSetup::PictureGeometry colour = in.geometry;
    colour.transferCurve = Pixel::encodingCurveText(s.curve);
    auto out = DecoderSetup::uncompressedDescription(input, s.common.outWidth, s.common.outHeight, colour,
                                                     "rgb/float/interleaved");
    // Writes the resolved exposure index, so the description states the value chosen for this
    // decode and not simply the one in the clip.
    if (s.common.exposureIndex)
        Metadata::property_set(*out, S::Properties::exposureIndex(), *s.common.exposureIndex);
    return out;
}

} // namespace ZorvImageSdk::Transform::RawDecoderSetup
