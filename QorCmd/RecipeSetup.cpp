// Decoder parameters, picture size, target colour space and look from a recipe.
#include "QorCmd/RecipeSetup.h"

#include "Input/ReadFile.h"
#include "Look/LookFile.h"
#include "Metadata/Converter/MxfConverterUtils.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/StaticSdkConverterLook.h"
#include "Metadata/Sdk/ToStringSdk.h"
#include "QorCmd/ClipRun.h"
#include "Result.h"
#include "Transform/ImageSdkRenderer.h"
#include "Utils/IoUtils.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

namespace QorCmd {

namespace {

using QorLib::ErrorCode;
using QorLib::Processing::ColorSpace;
using QorLib::Processing::TransferCurve;
using QorLib::Sdk::DecoderParameters;
using QorLib::Sdk::LookDescriptor;
namespace Supported = QorLib::Sdk::SupportedColorSpaces;

// Turns a recipe and a clip's static metadata into decoder parameters and, where one is needed, a
// look, and hands both to a renderer. setupParamsAndLook does this in stages over one parameters
// object: flips, picture size, target colour space, then the look. The target stage decides
// whether the decoder can reach the colour space by itself or a look has to convert, and the look
// stage acts on that. refuseUnprocessable is a separate check of the clip alone. The helpers keep
// no state between calls; what they refuse leaves as a thrown library error.
enum class ClipKind { raw, compressed, prores };

// The kind selects the parameter class, the JSON parser and the way a target colour space is
// reached. A codec that is neither one of the two raw ones nor of ProRes essence falls through to
// compressed.
ClipKind kindOf(const QorLib::StaticMetadata& metadata) {
    const auto codec = metadata.clipInfo.videoCodec;
    if (codec == QorLib::Clip::VideoCodec::ZorvrawHde ||
        codec == QorLib::Clip::VideoCodec::ZorvrawUncompressed)
        return ClipKind::raw;
    if (QorLib::imageEssenceType(codec) == QorLib::ImageEssenceType::ProRes)
        return ClipKind::prores;
    return ClipKind::compressed;
}

// lround takes halves away from zero whatever the floating-point rounding mode, so 804.5 becomes
// 805 where a plain cast would give 804.
std::uint32_t roundAway(double value) {
    return static_cast<std::uint32_t>(std::lround(value));
}

// Callers compare the result with a default ColorSpace{} to find a clip that has no scene
// encoding.
ColorSpace encodingOf(const QorLib::StaticMetadata& metadata) {
    const auto& e = QorLib::orEmpty(metadata.color).sceneColorEncoding;
    return {e.sceneColorEncodingPrimaries, e.sceneColorEncodingWhitePoint, e.sceneColorEncodingTransferCurve};
}

std::string text(const ColorSpace& colorSpace) {
    return QorLib::toString(colorSpace);
}

ColorSpace parse(const char* text) {
    return QorLib::fromString<ColorSpace>(text);
}

// The colour a clip records: its scene encoding, or for another writer's clip, which has none, the colour
// of its picture descriptor; unset when it records neither.
ColorSpace recordedColor(const QorLib::StaticMetadata& metadata) {
    const ColorSpace encoding = encodingOf(metadata);
    // The descriptor's colour stands in only for an encoding equal to the default one. Any other
    // encoding is returned as it is, even if the descriptor disagrees.
    if (encoding == ColorSpace{} && metadata.mxfMetadata &&
        metadata.mxfMetadata->nativePictureEssenceDescriptor.colorSpace)
        return *metadata.mxfMetadata->nativePictureEssenceDescriptor.colorSpace;
    return encoding;
}

// The recorded colour as a sentence gives it. Labels the model has no colour for (another writer's SMPTE 170M
// primaries, a linear curve) are named as the file records them: by the MXF key table's name, or as dotted
// text where that table does not hold them either.
std::string recordedColorText(const QorLib::StaticMetadata& metadata, const ColorSpace& recorded) {
    // Stays null when the clip has a scene encoding of its own or no MXF metadata. Otherwise it
    // points into metadata, which outlives this call.
    const QorLib::Mxf::RawColorLabels* raw =
        metadata.mxfMetadata && encodingOf(metadata) == ColorSpace{}
            ? &metadata.mxfMetadata->nativePictureEssenceDescriptor.rawColorLabels
            : nullptr;
    // One label is enough to prefer the file's own labels over the recorded colour; the one that
    // is absent is then spelled out, as in "no colour primaries with <curve name>".
    if (raw == nullptr || (!raw->colorPrimaries && !raw->transferCharacteristic))
        return recorded == ColorSpace{} ? "not set" : text(recorded);
    const auto named = [](const auto& label, const char* none) {
        return label ? QorLib::ulDisplayText(*label) : std::string(none);
    };
    return named(raw->colorPrimaries, "no colour primaries") + " with " +
           named(raw->transferCharacteristic, "no transfer characteristic");
}

// A clip that is neither Kurv3 nor Kurv4 has no conversion to the target. The message names the colour the
// clip records rather than an empty scene encoding ("//"), and for a clip without any colour it says so,
// with the clip and the options that ask for the conversion.
[[noreturn]] void refuseConversion(const QorLib::StaticMetadata& metadata, const ColorSpace& target,
                                   std::string_view clip) {
    const ColorSpace source = recordedColor(metadata);
    if (source == ColorSpace{})
        QORLIB_THROW(
            ErrorCode::INVALID_VALUE,
            "Clip " << clip << " has no colour space set, so its pictures cannot be converted to "
                    << text(target)
                    << ": --target-colorspace and EXR output (AP0/D60/linear) need a clip in "
                       "GMX3/D65/Kurv3 or GMX4/D65/Kurv4. Without --target-colorspace, TIFF and ProRes "
                       "outputs keep its pictures as they are.");
    // Reached when a colour is recorded but has no conversion here. Both paths of this function
    // must end in a throw, because it is declared noreturn and its caller goes on without a source
    // space otherwise.
    QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid input colorspace " << text(source)
                                                                       << " for desired target colorspace "
                                                                       << text(target));
}

// "<width>x<height>", both above zero; blanks allowed before each number.
QorLib::Sdk::OutputScaling parseLetterbox(const std::string& text) {
    // Shared by both calls of the lambda below: each number starts reading where the previous step
    // stopped.
    std::size_t position = 0;
    auto number = [&](std::uint64_t& value) {
        // The cast to unsigned char is needed because isspace and isdigit are undefined for
        // negative values, which a plain char can hold for non-ASCII text.
        while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        const std::size_t first = position;
        value = 0;
        // The range test stops the loop as soon as the value passes 32 bits, so the 64-bit value
        // cannot overflow however many digits follow. For 4294967296 the last digit takes the
        // value past the limit, and the return below refuses it.
        while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])) &&
               value <= UINT32_MAX)
            value = value * 10 + static_cast<std::uint64_t>(text[position++] - '0');
        // Without the first test, text with no digits would count as the number 0.
        return position > first && value <= UINT32_MAX;
    };
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // The order of the operands is the parser: each one moves position on for the next. In
    // "1920x1080" the width ends at position 4, the 'x' is consumed there, and the height runs
    // from 5 to the end at 9. "1920x 1080" passes, but "1920 x1080" fails at the blank before the
    // 'x', and a trailing blank fails the end test.
    const bool ok = number(width) && position < text.size() && text[position++] == 'x' && number(height) &&
                    position == text.size() && width != 0 && height != 0;
    if (!ok)
        QORLIB_THROW(ErrorCode::INVALID_FORMAT,
                     "size parameter has to be in form '<width>x<height>', got '" << text << "'");
    return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::unique_ptr<DecoderParameters> readParameters(const std::string& path, ClipKind kind) {
    const std::string content = QorLib::Input::readFile(path);
    const std::string extension = QorLib::getExtension(path);
    // JSON text goes to the parser that matches the clip's kind, with ProRes and compressed
    // sharing one. XML has a single entry point for both schemas.
    if (extension == ".json")
        return kind == ClipKind::raw ? QorLib::Sdk::ImageSdkRenderer::zorvrawParametersFromJson(content)
                                     : QorLib::Sdk::ImageSdkRenderer::zorvcoreParametersFromJson(content);
    if (extension == ".xml")
        return QorLib::Sdk::ImageSdkRenderer::parametersFromXml(content);
    QORLIB_THROW(
        ErrorCode::INVALID_FORMAT,
        "The parameters argument must be a .json file (conforming to parameters.schema.json) or a .xml "
        "file (conforming to either ZorvRawDecoderParameters.xsd or ZorvCoreParameters.xsd schema)");
}

// Looks only at the last operator: DRT LUTs followed by another operator give false. The test has
// two levels, since the operator must hold a ColorSpaceTransform, which in turn must hold
// CustomDrtLuts.
bool endsWithDrtLuts(const LookDescriptor& look) {
    // back() on an empty list is undefined, so this has to come first.
    if (look.operatorList.empty())
        return false;
    const auto* transform = std::get_if<QorLib::Sdk::ColorSpaceTransform>(&look.operatorList.back());
    return transform != nullptr && std::holds_alternative<QorLib::Sdk::CustomDrtLuts>(*transform);
}

// Serves embedded looks and look files alike. extraTransform may be true only when target is set,
// because the target is dereferenced without a test; setupParamsAndLook sets the two together.
// When it is false the look stays untouched, even if a target was named.
void applyTargetToLook(LookDescriptor& look, const std::optional<ColorSpace>& target, bool extraTransform) {
    if (!extraTransform)
        return;
    if (!endsWithDrtLuts(look))
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "target-colorspace argument is only valid for embedded looks with DRT LUTs");
    look.targetColorSpace = *target;
}

} // namespace

void refuseUnprocessable(const QorLib::StaticMetadata& metadata, std::string_view clip) {
    const TransferCurve curve = encodingOf(metadata).transferCurve;
    LookDescriptor look;
    // Only the curve is tested, not the primaries or white point. The metadata is searched for a
    // look only when the curve test fails, and the look found is dropped, since its presence is
    // all that matters here.
    if (curve == TransferCurve::Kurv3 || curve == TransferCurve::Kurv4 ||
        QorLib::Sdk::ImageSdkRenderer::tryGetEmbeddedLook(metadata, look))
        return;
    const ColorSpace recorded = recordedColor(metadata);
    QORLIB_THROW(
        ErrorCode::INVALID_FORMAT,
        "Clip " << clip << " cannot be processed: its colour space is "
                << recordedColorText(metadata, recorded)
                << " and it carries no look of its own. Only Kurv3-, Kurv4- or ZORVRAW-content can be "
                   "processed; copy and trim rewrap the clip as it is.");
}

// The order of the stages matters. Size and target both write into parameters, so these go to the
// renderer after both, and the look stage reads the curve override back from them. floatOutput
// counts only when the recipe names no target, and clip is used only in messages.
void setupParamsAndLook(QorLib::Sdk::ImageSdkRenderer& renderer, const Recipe& recipe,
                        const QorLib::StaticMetadata& metadata, bool floatOutput, std::string_view clip) {
    const ClipKind kind = kindOf(metadata);
    const bool prores = kind == ClipKind::prores;

    // Decoder parameters and flips.
    std::unique_ptr<DecoderParameters> parameters;
    if (recipe.parameters) {
        if (prores)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "The parameters argument cannot be specified for ProRes clips.");
        parameters = readParameters(*recipe.parameters, kind);
    } else if (kind == ClipKind::raw) {
        parameters = std::make_unique<QorLib::Sdk::ZorvRawDecoderParameters>();
    } else {
        // ProRes clips get an object too, although it is not handed to the renderer. The stages
        // below can then use the pointer without a null test.
        parameters = std::make_unique<QorLib::Sdk::ZorvCoreDecoderParameters>();
    }
    // With deflip both flags are cleared, even if the parameter file set them. Without it a value
    // from the file is kept and an unset one becomes an explicit false, so unset flags reach the
    // renderer only with deflip.
    if (recipe.deflip) {
        if (prores)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "The deflip argument cannot be specified for ProRes clips.");
        parameters->applyFlip.reset();
        parameters->applyFlop.reset();
    } else {
        parameters->applyFlip = parameters->applyFlip.value_or(false);
        parameters->applyFlop = parameters->applyFlop.value_or(false);
    }

    // Picture size.
    const auto& display = metadata.imageSize.displayRect;
    // Taken from the clip's display rectangle alone, without lens squeeze or input crop. It serves
    // the cases below where just one of width and height is given.
    const float aspect = static_cast<float>(display.width) / static_cast<float>(display.height);
    const bool outputSize = recipe.outputWidth || recipe.outputHeight;
    if (outputSize && recipe.letterboxSize) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "Letterbox-size and output-scaling cannot be used in combination.");
    } else if (recipe.letterboxSize) {
        if (prores)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "The letterbox-size argument cannot be specified for ProRes clips.");
        // A letterbox size does not replace scaling from the parameter file but refuses it, unlike
        // the output width and height below, which overwrite it with a warning.
        if (parameters->outputScaling)
            QORLIB_THROW(ErrorCode::INVALID_VALUE, "Failed to apply output size, as decoder parameters "
                                                   "already have outputScaling explicitly set.");
        parameters->outputScaling = parseLetterbox(*recipe.letterboxSize);
        parameters->fitAspectMode = QorLib::Sdk::FitAspectMode::boxed;
        // A factor of 1 means no squeeze, and it replaces a value from the parameter file. With
        // desqueeze the override stays as the parameters have it.
        if (!recipe.desqueeze)
            parameters->lensSqueezeOverride = 1.0f;
    } else if (recipe.desqueeze) {
        if (prores)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "The desqueeze argument cannot be specified for ProRes clips.");
        if (parameters->outputScaling)
            QORLIB_THROW(ErrorCode::INVALID_VALUE, "Failed to apply desqueeze, as decoder parameters already "
                                                   "have outputScaling explicitly set.");
        // When the parameters crop the input, the crop's display size is the base instead of the
        // clip's.
        std::int64_t width =
            parameters->inputCrop ? parameters->inputCrop->displayWidthOverride : display.width;
        std::int64_t height =
            parameters->inputCrop ? parameters->inputCrop->displayHeightOverride : display.height;
        // Stays 1, which changes neither side, when the metadata names no lens factor. A ratio of
        // 2/1 gives 2.0.
        float squeeze = 1.0f;
        if (metadata.descriptiveMetadataSets.lensDevice &&
            metadata.descriptiveMetadataSets.lensDevice->lensSqueezeFactor) {
            const QorLib::Rational ratio =
                QorLib::stringToRational(*metadata.descriptiveMetadataSets.lensDevice->lensSqueezeFactor);
            squeeze = static_cast<float>(ratio.numerator()) / static_cast<float>(ratio.denominator());
        }
        if (const auto* raw = parameters->toZorvRawDecoderParameters(); raw && raw->inputBinning) {
            width /= *raw->inputBinning == QorLib::Sdk::InputBinning::bin2x2   ? 2
                     : *raw->inputBinning == QorLib::Sdk::InputBinning::bin4x4 ? 4
                                                                               : 1;
        } else if (const auto* core = parameters->toZorvCoreDecoderParameters(); core && core->proxyMode) {
            using QorLib::Sdk::ZorvCoreProxyMode;
            width /= *core->proxyMode == ZorvCoreProxyMode::fullBase      ? 2
                     : *core->proxyMode == ZorvCoreProxyMode::halfBase    ? 4
                     : *core->proxyMode == ZorvCoreProxyMode::quarterBase ? 8
                                                                          : 1;
        }
        // The squeezed proportions are corrected by shrinking one side, never by enlarging the
        // other. With no binning or proxy mode, 2880x2160 at squeeze 2 becomes 2880x1080, and at
        // 0.5 it becomes 1440x2160.
        if (squeeze > 1.0f)
            height = roundAway(static_cast<double>(height) / squeeze);
        else if (squeeze < 1.0f)
            width = roundAway(static_cast<double>(width) * squeeze);
        parameters->outputScaling =
            QorLib::Sdk::OutputScaling{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }

    // With both values given the clip's aspect is not consulted. A letterbox size cannot get this
    // far together with either value, as that combination has thrown above.
    if (recipe.outputWidth && recipe.outputHeight) {
        if (parameters->outputScaling)
            logWarning("Output scaling in the parameter file is overwritten by --output-scaling values");
        if (recipe.desqueeze)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "The '--output-scaling' argument cannot be used in combination with '--desqueeze'.");
        parameters->outputScaling =
            QorLib::Sdk::OutputScaling{static_cast<std::uint32_t>(*recipe.outputWidth),
                                       static_cast<std::uint32_t>(*recipe.outputHeight)};
    } else if (recipe.outputWidth) {
        if (parameters->outputScaling)
            logWarning("Output scaling in the parameter file is overwritten by --output-width value");
        // The height follows from the aspect: for a 4096x2160 picture (1.8963) a width of 1000
        // gives 527.34, rounded to 527.
        parameters->outputScaling = QorLib::Sdk::OutputScaling{
            static_cast<std::uint32_t>(*recipe.outputWidth), roundAway(*recipe.outputWidth / aspect)};
    } else if (recipe.outputHeight) {
        if (parameters->outputScaling)
            logWarning("Output scaling in the parameter file is overwritten by --output-height value");
        // The same relation turned round: for that picture a height of 1000 gives a width of 1896.
        parameters->outputScaling = QorLib::Sdk::OutputScaling{
            roundAway(*recipe.outputHeight * aspect), static_cast<std::uint32_t>(*recipe.outputHeight)};
    }

    // Target colour space, and whether a conversion is needed to reach it.
    const ColorSpace encoding = encodingOf(metadata);
    const ColorSpace gmx4 = parse("GMX4/D65/Kurv4");
    const ColorSpace gmx3 = parse("GMX3/D65/Kurv3");
    // Unset means that no conversion was asked for. Each place below that sets extraTransform to
    // true has set this first.
    std::optional<ColorSpace> target;
    bool extraTransform = false;
    if (recipe.targetColorspace) {
        target = QorLib::fromString<ColorSpace>(*recipe.targetColorspace);
        if (!Supported::match(*target))
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "Invalid target colorspace: " << *recipe.targetColorspace);
        // ProRes clips are given no decoder parameters, so there is no curve override to take them
        // from one camera curve to the other.
        if (prores && ((encoding.transferCurve == TransferCurve::Kurv3 && *target == gmx4) ||
                       (encoding.transferCurve == TransferCurve::Kurv4 && *target == gmx3)))
            QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid ProRes input colorspace "
                                                       << text(encoding) << " for desired target colorspace "
                                                       << text(*target));
        // For raw clips the decoder itself can deliver either camera encoding through the curve
        // override, which replaces one from the parameter file. Any other target needs a
        // conversion after decoding.
        if (kind == ClipKind::raw) {
            auto* raw = parameters->toZorvRawDecoderParameters();
            if (*target == gmx4)
                raw->transferCurveOverride = TransferCurve::Kurv4;
            else if (*target == gmx3)
                raw->transferCurveOverride = TransferCurve::Kurv3;
            else
                extraTransform = true;
        } else {
            // GMX3 sets the flag as well, though the look stage builds no transform for it:
            // without a look in the recipe, the flag leads to the test that the clip already is
            // Kurv3.
            extraTransform = !(*target == gmx4);
        }
    } else if (floatOutput) {
        target = parse("AP0/D60/linear");
        logInfo("Defaulting to colorspace " + text(*target) + " for chosen output.");
        extraTransform = true;
    }

    // The curve override has to be in parameters by now.
    if (!prores)
        renderer.setDecoderParameters(*parameters);

    // Look.
    if (recipe.embeddedLook) {
        if (recipe.zorvLookFile)
            QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                         "Only one of embedded-look and zorv-look-file parameters can be specified.");
        LookDescriptor look;
        try {
            QorLib::Sdk::StaticSdkConverter::toLookDescriptor(metadata, look);
        } catch (const QorLib::ErrorValue& e) {
            // A look that is there but cannot be used (a CDL out of range) says why in the refusal itself.
            if (e.errorCode() != ErrorCode::INVALID_FORMAT)
                QORLIB_THROW(ErrorCode::INVALID_STATE, "Couldn't apply embedded look: " << e.msg());
            QORLIB_THROW(ErrorCode::INVALID_STATE,
                         "Couldn't apply embedded look, no valid embedded look found in metadata.");
        }
        applyTargetToLook(look, target, extraTransform);
        renderer.setLookDescriptor(look);
    } else if (recipe.zorvLookFile) {
        const std::string bytes = QorLib::Input::readFile(*recipe.zorvLookFile);
        // The parser is given a view of the string's memory, so bytes must stay alive and
        // unchanged during the call.
        LookDescriptor look = QorLib::Look::LookFile::parseZorvLook(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        // Only the last path component is kept: "looks/day" is stored as "day".
        look.lookFilename = std::filesystem::path(*recipe.zorvLookFile).filename().string();
        applyTargetToLook(look, target, extraTransform);
        // With a look from the recipe no separate transform is built; the look's closing DRT LUTs
        // have to cover the target.
        renderer.setLookDescriptor(look);
    } else if (extraTransform) {
        ColorSpace sourceSpace;
        if (kind == ClipKind::raw) {
            const auto* raw = parameters->toZorvRawDecoderParameters();
            // An override found here comes from the parameter file, since targets that set one do
            // not need the extra transform. It goes before the recorded curve because it decides
            // what the decoder delivers. Whatever is not Kurv4 counts as Kurv3, also for a raw
            // clip that records no curve.
            sourceSpace = raw->transferCurveOverride
                              ? (*raw->transferCurveOverride == TransferCurve::Kurv4 ? gmx4 : gmx3)
                              : (encoding.transferCurve == TransferCurve::Kurv4 ? gmx4 : gmx3);
        } else if (encoding.transferCurve == TransferCurve::Kurv3) {
            sourceSpace = gmx3;
        } else if (encoding.transferCurve == TransferCurve::Kurv4) {
            sourceSpace = gmx4;
        } else {
            refuseConversion(metadata, *target, clip);
        }
        // The look made here consists of the one transform from the source to the target space.
        if (!(*target == gmx3)) {
            LookDescriptor look;
            look.description = "ZorvImageSdk::ColorSpaceTransform";
            look.sourceColorSpace = sourceSpace;
            look.targetColorSpace = *target;
            look.operatorList.emplace_back(QorLib::Sdk::ColorSpaceTransform(*target));
            renderer.setLookDescriptor(look);
        } else if (encoding.transferCurve != TransferCurve::Kurv3) {
            // Of the clips that get here, only a compressed Kurv4 one is left to refuse: raw clips
            // reach GMX3 by override, ProRes was refused earlier, and other curves have no source
            // space.
            refuseConversion(metadata, *target, clip);
        }
    }
}

} // namespace QorCmd
