// The rendered clip's pixel format and static metadata.
#include "Transform/RenderOutput.h"

#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/StaticSdkConverter.h"
#include "Result.h"
#include "Transform/ImageSdkConfig.h"

#include <algorithm>
#include <string>
#include <variant>

namespace QorLib::Sdk {

namespace {

// Works out what a sink is told about a render: the pixel format to write and the metadata of the
// rendered clip. Both buildOutputMetadata overloads copy the source's metadata, lay the output
// picture's description over it and then run describeRender, which corrects what rendering has
// changed. That order matters, because describeRender reads the pixel format and display rectangle
// from the merged result. For a configured chain, choose the format with setBestPixelFormat before
// building the metadata.
bool isMonochrome(PixelFormat format) {
    return format == PixelFormat::MonochromeUShort || format == PixelFormat::MonochromeFloat;
}

// The operator list must not be empty, as its front is read without a check; describeRender tests
// that first. Only the first operator is looked at: a Cdl there is copied, and with another kind
// the neutral values are written.
void markLookApplied(const LookDescriptor& look, Processing::Color& color) {
    color.lookApplied = true;
    if (const auto* cdl = std::get_if<Cdl>(&look.operatorList.front())) {
        color.cdl.cdlSlope = {cdl->slope[0], cdl->slope[1], cdl->slope[2]};
        color.cdl.cdlOffset = {cdl->offset[0], cdl->offset[1], cdl->offset[2]};
        color.cdl.cdlPower = {cdl->power[0], cdl->power[1], cdl->power[2]};
        color.cdl.cdlSaturation = cdl->saturation;
    } else {
        // Neutral CDL: slope 1, offset 0 and power 1 map 0.5 to (0.5 * 1 + 0) ^ 1 = 0.5, and
        // saturation 1 keeps the colour. Writing it also replaces CDL values left from the source.
        color.cdl.cdlSlope = {1.0, 1.0, 1.0};
        color.cdl.cdlOffset = {0.0, 0.0, 0.0};
        color.cdl.cdlPower = {1.0, 1.0, 1.0};
        color.cdl.cdlSaturation = 1.0;
    }
    // The LUTs are baked into the pictures now; describing them again would apply them twice.
    color.lut3D.clear();
    color.lut3DDesign.clear();
    color.lookInfo.lookNote = look.description;
    color.lookInfo.lookFilename = look.lookFilename;
    color.lookInfo.lookIntensity.reset();
    color.lookInfo.lookModified = false;
}

// Corrects an MXF description that is already there and does not create one. Without a pixel
// format the source's component depth stays.
void describeRenderedEssence(StaticMetadata& out) {
    if (!out.mxfMetadata) {
        return;
    }
    auto& native = out.mxfMetadata->nativePictureEssenceDescriptor;
    native.storedF2Offset.reset();
    native.displayF2Offset.reset();
    native.imageStartOffset.reset();
    native.imageEndOffset.reset();
    native.coded.reset();
    // The rendered pictures' colour is the render's; the labels of the source file no longer describe it.
    native.rawColorLabels = {};
    native.type = "coded";
    if (const auto format = out.application.pixelFormat) {
        // 254 is the MXF depth value for floating-point samples.
        native.componentDepth = isFloat(*format) ? 254u : 8u * bytesPerChannel(*format);
    }
}

// Left unreduced on purpose: readers take the text as display width by height.
std::string displayAspect(const StaticMetadata& out) {
    // Without a lens squeeze the factor stays 1/1, so 1920x1080 gives "1920/1080". A squeeze of
    // 2/1 on 2880x2160 gives 2880 * 2 over 2160 * 1, "5760/2160".
    std::int64_t squeezeNumerator = 1;
    std::int64_t squeezeDenominator = 1;
    const auto& lens = out.descriptiveMetadataSets.lensDevice;
    if (lens && lens->lensSqueezeFactor) {
        const Rational squeeze = stringToRational(*lens->lensSqueezeFactor);
        squeezeNumerator = squeeze.numerator();
        squeezeDenominator = squeeze.denominator();
    }
    const auto& display = out.imageSize.displayRect;
    const std::int64_t numerator = display.width * squeezeNumerator;
    const std::int64_t denominator = display.height * squeezeDenominator;
    // Stops a zero or negative denominator, from the display height or the squeeze, before it gets
    // into the text.
    if (denominator <= 0) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "denominator zero");
    }
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// Everything that follows the output picture's own description.
// A rendered picture is described by the image SDK with every camera set.
void describeRender(StaticMetadata& out, const std::optional<LookDescriptor>& look, std::int64_t frame) {
    // Has to come first: whiteBalance, color and processing are dereferenced below without a
    // check, even when the source had none of them.
    addEmptyCameraSets(out);
    // The frame is added to the start already present: a clip starting at 100 and rendered from
    // frame 25 starts at 125.
    out.clipInfo.clipStartFrameNumber += frame;
    // An unknown pixel format counts as colour, so white balance is marked as applied then too.
    if (!(out.application.pixelFormat && isMonochrome(*out.application.pixelFormat))) {
        out.whiteBalance->whiteBalanceApplied = true;
    }
    // With no look, or one without operators, the CDL, LUTs and look names stay as they are.
    if (look && !look->operatorList.empty()) {
        markLookApplied(*look, *out.color);
    }
    out.processing->imageProcessingModelParameterTables.reset();
    describeRenderedEssence(out);
    out.imageSize.displayRect.aspectRatio = displayAspect(out);
}

} // namespace

PixelFormat bestPixelFormat(const std::vector<PixelFormat>& sinkFormats,
                            const std::vector<PixelFormat>& offered) {
    // The sink's list drives the outer loop, so its order wins: a sink asking for A then B gets A
    // even when the converter offers B before A.
    for (const PixelFormat format : sinkFormats) {
        if (std::find(offered.begin(), offered.end(), format) != offered.end()) {
            return format;
        }
    }
    QORLIB_THROW(ErrorCode::INVALID_FORMAT,
                 "Couldn't find pixelFormat fitting both SDK output and TargetSink Input");
}

StaticMetadata buildOutputMetadata(const StaticMetadata& input,
                                   const UncompressedPictureTrackDescriptor& output,
                                   const std::optional<LookDescriptor>& look, std::int64_t frame) {
    // Works on a copy: the source's metadata is left alone, and fields that no later step touches
    // keep its values.
    StaticMetadata out = input;
    StaticSdkConverter::toStaticMetadata(output, out);
    describeRender(out, look, frame);
    return out;
}

void setBestPixelFormat(ImageSdkConfig& config, const Output::IClipSink& sink) {
    const auto offered = config.getOutputPixelFormatConstraints().targetPixelFormat.entries;
    // If no format fits, bestPixelFormat throws before the setter runs, so the configuration keeps
    // its previous choice.
    config.setOutputPixelFormatParameters({bestPixelFormat(sink.supportedPixelFormats(), offered)});
}

StaticMetadata buildOutputMetadata(const ImageSdkConfig& config, const StaticMetadata& input,
                                   std::int64_t frame) {
    StaticMetadata out = input;
    config.getOutputDescriptor(out);
    describeRender(out, config.getLookDescriptor(), frame);
    return out;
}

} // namespace QorLib::Sdk
