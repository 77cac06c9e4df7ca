// The render facade: configuration and render chain under one lock, parameter fitting and devices.
#include "Transform/ImageSdkRenderer.h"
#include "Logger.h"
#include "Metadata/EnumText.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/JsonFromTo.h"
#include "Metadata/Sdk/Letterbox.h"
#include "Metadata/Sdk/StaticSdkConverterLook.h"
#include "Transform/ImageSdkConfig.h"
#include "Transform/ImageSdkRenderChain.h"
#include "Transform/ImageSdkTransformChain.h"
#include "Json/JsonSchemaStore.h"
#include "Json/SchemaLookup.h"

#include <ZorvImageSdk/Device.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QorLib::Sdk {

namespace Z = ZorvImageSdk;

namespace {

// Both ends count as inside, so a value equal to a limit stays. With limits 10 and 20, 5 becomes
// 10, 25 becomes 20 and 20 is kept. The range's default value plays no part here.
template <typename T> void clampInto(T& value, const DefaultMinMax<T>& range) {
    if (value < range.minValue)
        value = range.minValue;
    else if (value > range.maxValue)
        value = range.maxValue;
}

// Inclusive at both ends like clampInto, so a value that clampInto moved to a limit passes this
// test.
template <typename T> bool inRange(T value, const DefaultMinMax<T>& range) {
    return value >= range.minValue && value <= range.maxValue;
}

// A value not among the allowed entries becomes the default entry (the first without a default).
template <typename E> void checkAgainst(E& value, const PossibleValues<E>& allowed) {
    // An empty list is taken as no restriction, so the value stays as it is. This also keeps the
    // indexing below from reaching into an empty list.
    if (allowed.entries.empty() ||
        std::find(allowed.entries.begin(), allowed.entries.end(), value) != allowed.entries.end())
        return;
    // A default index past the end falls back to the first entry: with three entries, index 5
    // selects entry 0.
    const std::uint64_t index = allowed.defaultIdx.value_or(0);
    value = allowed.entries[index < allowed.entries.size() ? index : 0];
}

// The squeeze comes from the clip's lens metadata. A clip without a lens record, or with one that
// has no factor, counts as unsqueezed, 1.0.
float lensSqueeze(const StaticMetadata& metadata) {
    const auto& lens = metadata.descriptiveMetadataSets.lensDevice;
    if (!lens || !lens->lensSqueezeFactor)
        return 1.0f;
    const Rational squeeze = stringToRational(*lens->lensSqueezeFactor);
    // Both parts become float before the division, as an integer division would cut 13/10 down to
    // 1 instead of 1.3.
    return static_cast<float>(squeeze.numerator()) / static_cast<float>(squeeze.denominator());
}

// Assigns through the concrete type, because an assignment through the base reference would leave
// out the fields of the derived class. Both arguments must be of the same kind: the source's
// converted pointer is used without a test. A clone of the target meets this.
void assignParameters(DecoderParameters& target, const DecoderParameters& source) {
    if (auto* raw = target.toZorvRawDecoderParameters())
        *raw = *source.toZorvRawDecoderParameters();
    else if (auto* core = target.toZorvCoreDecoderParameters())
        *core = *source.toZorvCoreDecoderParameters();
    else
        target = source;
}

// Holds the configuration's lock for a scope, so that it is released on an early return and also
// when QORLIB_THROW or a called method leaves the scope by an exception.
class ConfigLock {
public:
    explicit ConfigLock(ImageSdkConfig& config) : m_config(config) { m_config.lock(); }
    ~ConfigLock() { m_config.unlock(); }
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

private:
    ImageSdkConfig& m_config;
};

// P decides which kind of parameters the text is read as. The text is checked against the schema
// first, and is converted to P only when that check reports no errors.
template <typename P> std::unique_ptr<DecoderParameters> parametersFromJson(std::string_view json) {
    std::vector<std::string> errors;
    JsonValidation::validateJson(json, JsonSchemaLookup::parametersName(), false, errors);
    // The validation errors are joined into one exception, one per line, so that the caller sees
    // them together and not just the first.
    if (!errors.empty()) {
        std::string message;
        for (const auto& error : errors)
            message += error + "\n";
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, message);
    }
    return std::make_unique<P>(fromJson<P>(json));
}

} // namespace

// Both members are used by the facade's methods. The helpers take no lock themselves; the public
// methods that call them hold ConfigLock around the calls.
struct ImageSdkRenderer::Impl {
    ImageSdkConfig config;
    // The chain is given a reference to config, so config must stay declared above it: members are
    // built in this order and destroyed in reverse, which lets the configuration outlive the
    // chain.
    ImageSdkRenderChain chain{config};

    // Crop or letterbox as the parameters' fit-aspect mode asks; the letterbox is all zero unless boxed.
    Letterbox applyFitAspect(DecoderParameters& parameters) {
        Letterbox letterbox;
        // Returns before the input metadata is asked for, so parameters without a fit mode can be
        // set while there is no clip source. The other modes need one, since getInputMetadata
        // throws INVALID_STATE without it.
        if (!parameters.fitAspectMode || *parameters.fitAspectMode == FitAspectMode::none)
            return letterbox;
        const StaticMetadata& input = chain.getInputMetadata();
        if (*parameters.fitAspectMode == FitAspectMode::cropped) {
            // When calcCrop yields nothing, the crop already in the parameters stays.
            if (const auto crop = calcCrop(input, parameters))
                parameters.inputCrop = *crop;
        } else if (*parameters.fitAspectMode == FitAspectMode::boxed) {
            letterbox = calcBox(input, parameters);
            // The decoder is asked for the inner picture alone; the outer size travels in the
            // returned letterbox. For an inner 1920x800 in an outer 1920x1080, the output scaling
            // becomes 1920x800.
            parameters.outputScaling = OutputScaling{letterbox.innerWidth, letterbox.innerHeight};
        }
        return letterbox;
    }

    // Fills the constraints for these parameters and returns the SDK's complaint; callers read an
    // empty text as acceptance. The constraints must be of the same kind as the parameters,
    // because the converted pointers are dereferenced untested.
    std::string measure(const DecoderParameters& parameters, DecoderConstraints& constraints) {
        if (const auto* raw = parameters.toZorvRawDecoderParameters())
            return config.calcZorvRawConstraints(*raw, *constraints.toZorvRawDecoderConstraints());
        return config.calcZorvCoreConstraints(*parameters.toZorvCoreDecoderParameters(),
                                              *constraints.toZorvCoreDecoderConstraints());
    }

    // Runs after measure, because it adjusts the scaling limits measured there to the fit mode.
    // The result tells whether the requested output size lies within the adjusted limits; the
    // other parameters are not judged here.
    bool fittedConstraints(const DecoderParameters& parameters, DecoderConstraints& constraints) {
        const StaticMetadata& input = chain.getInputMetadata();
        const float squeeze = lensSqueeze(input);
        constraints.lensSqueezeOverride = DefaultMinMax<float>{squeeze, 0.5f, 2.0f};
        // The leading 0 is the index of the default entry, so none is the default mode.
        constraints.fitAspectMode = PossibleValues<FitAspectMode>{
            0, {FitAspectMode::none, FitAspectMode::boxed, FitAspectMode::cropped}};
        // Without a fit mode the measured size limits stay untouched and the requested size is not
        // tested here, which leaves the verdict to measure.
        if (!parameters.fitAspectMode)
            return true;
        auto& width = constraints.outputScaling.targetWidth;
        auto& height = constraints.outputScaling.targetHeight;
        if (*parameters.fitAspectMode == FitAspectMode::cropped) {
            if (const auto crop = calcCrop(input, parameters)) {
                // The fitted crop is compared with the area it was cut from: the requested crop if
                // there is one, otherwise the clip's whole display rectangle.
                const auto referenceWidth = parameters.inputCrop
                                                ? std::int64_t{parameters.inputCrop->displayWidthOverride}
                                                : input.imageSize.displayRect.width;
                const auto referenceHeight = parameters.inputCrop
                                                 ? std::int64_t{parameters.inputCrop->displayHeightOverride}
                                                 : input.imageSize.displayRect.height;
                // At most one side gets a lower limit taken from the crop limits, the width being
                // tested first. If 4096x2160 is cropped to 3840x2160, 3840 is below 4096, so the
                // least output width becomes the least crop width and the height limits stay.
                if (crop->displayWidthOverride < referenceWidth)
                    width.minValue = constraints.inputCrop.displayWidthOverride.minValue;
                else if (crop->displayHeightOverride < referenceHeight)
                    height.minValue = constraints.inputCrop.displayHeightOverride.minValue;
            }
        } else if (*parameters.fitAspectMode == FitAspectMode::boxed) {
            const Letterbox box = calcBox(input, parameters);
            // A wider outer frame means bars at the sides, a taller one bars above and below. The
            // upper limit is replaced on the barred side alone; with equal inner and outer sizes
            // both limits stay.
            if (box.outerWidth > box.innerWidth)
                width.maxValue = 8192;
            else if (box.outerHeight > box.innerHeight)
                height.maxValue = 8192;
            // The least size follows the squeeze within the range the decoder renders: a lens record or an
            // override can hold any factor, and an unchecked one overflowed the size.
            const float rendered = std::clamp(squeeze, constraints.lensSqueezeOverride.minValue,
                                              constraints.lensSqueezeOverride.maxValue);
            // A squeeze above 1 raises the least width, one below 1 the least height: a least
            // width of 200 at 2.0 becomes 400, and a least height of 200 at 0.5 also becomes 400.
            // Fractions are cut off, and a factor of exactly 1 changes neither.
            if (rendered > 1.0f)
                width.minValue = static_cast<std::uint32_t>(static_cast<float>(width.minValue) * rendered);
            else if (rendered < 1.0f)
                height.minValue = static_cast<std::uint32_t>(static_cast<float>(height.minValue) / rendered);
        }
        // Must come after the adjustments above, since it tests against the changed limits.
        // Parameters without an output size pass.
        if (parameters.outputScaling && (!inRange(parameters.outputScaling->targetHeight, height) ||
                                         !inRange(parameters.outputScaling->targetWidth, width)))
            return false;
        return true;
    }

    // Changes the parameters in place to meet constraints from measure and fittedConstraints.
    // Overrides that are not set stay unset, apart from the debayer fine-tuning that correctRaw
    // can fill in. Each value is treated by itself, so the caller measures the combined result
    // again.
    void correct(DecoderParameters& parameters, const DecoderConstraints& constraints) {
        if (auto& crop = parameters.inputCrop) {
            clampInto(crop->displayWidthOverride, constraints.inputCrop.displayWidthOverride);
            clampInto(crop->displayHeightOverride, constraints.inputCrop.displayHeightOverride);
            clampInto(crop->displayXOffsetOverride, constraints.inputCrop.displayXOffsetOverride);
            clampInto(crop->displayYOffsetOverride, constraints.inputCrop.displayYOffsetOverride);
        }
        if (auto& scaling = parameters.outputScaling) {
            const auto& width = constraints.outputScaling.targetWidth;
            const auto& height = constraints.outputScaling.targetHeight;
            // With a fit mode each side may be clamped alone, even if that changes the shape,
            // because applyFitAspect adapts the crop or the box to the new size afterwards.
            if (parameters.fitAspectMode && *parameters.fitAspectMode != FitAspectMode::none) {
                clampInto(scaling->targetWidth, width);
                clampInto(scaling->targetHeight, height);
            } else if (width.defaultValue && height.defaultValue) {
                // One side out of range is enough to replace both, otherwise the shape would
                // change. A request of 1000x500 with a default width of 1920 has the ratio 2 and
                // becomes 1920x960.
                if (!inRange(scaling->targetWidth, width) || !inRange(scaling->targetHeight, height)) {
                    // Keeps the requested shape at the SDK's default width.
                    const float ratio =
                        static_cast<float>(scaling->targetWidth) / static_cast<float>(scaling->targetHeight);
                    scaling->targetWidth = *width.defaultValue;
                    scaling->targetHeight = static_cast<std::uint32_t>(
                        std::lround(static_cast<float>(*width.defaultValue) / ratio));
                    // The derived height can itself miss the limits. Here the limit wins over the
                    // requested shape.
                    clampInto(scaling->targetHeight, height);
                }
            } else {
                // Without a default width and height there is no base to scale from, so each side
                // is clamped alone and the shape may change.
                clampInto(scaling->targetWidth, width);
                clampInto(scaling->targetHeight, height);
                QORLIB_LOG(LogLevel::Warning, "Missing scaling default values from SDK");
            }
        }
        if (parameters.colorTemperatureOverride)
            clampInto(*parameters.colorTemperatureOverride, constraints.colorTemperatureOverride);
        if (parameters.tintOverride)
            clampInto(*parameters.tintOverride, constraints.tintOverride);
        if (parameters.exposureIndexOverride)
            clampInto(*parameters.exposureIndexOverride, constraints.exposureIndexOverride);

        // The fields above are shared by both kinds; what follows is specific to one. The
        // constraints must match the parameters' kind, which calculateDecoderConstraints verifies
        // before it calls this.
        if (auto* raw = parameters.toZorvRawDecoderParameters())
            correctRaw(*raw, *constraints.toZorvRawDecoderConstraints());
        else if (auto* core = parameters.toZorvCoreDecoderParameters(); core && core->proxyMode)
            checkAgainst(*core->proxyMode, constraints.toZorvCoreDecoderConstraints()->proxyMode);
    }

    // Handles the fields that only the raw parameters have. Values are clamped or replaced, but
    // settings the constraints do not offer are removed altogether.
    static void correctRaw(ZorvRawDecoderParameters& raw, const ZorvRawDecoderConstraints& constraints) {
        if (raw.textureGen1Override) {
            // Constraints without a texture entry offer no limits to clamp to, so the whole
            // override is dropped.
            if (!constraints.textureGen1Override) {
                raw.textureGen1Override.reset();
            } else {
                auto& texture = *raw.textureGen1Override;
                const auto& limits = *constraints.textureGen1Override;
                if (texture.noiseReductionStrengthOverride)
                    clampInto(*texture.noiseReductionStrengthOverride, limits.noiseReductionStrengthOverride);
                if (texture.sharpnessOverride)
                    clampInto(*texture.sharpnessOverride, limits.sharpnessOverride);
                if (texture.detailOverride)
                    clampInto(*texture.detailOverride, limits.detailOverride);
            }
        }
        if (raw.transferCurveOverride)
            checkAgainst(*raw.transferCurveOverride, constraints.transferCurveOverride);
        if (raw.debayer) {
            checkAgainst(raw.debayer->mode, constraints.debayer.mode);
            if (const auto& fine = constraints.debayer.dbq5SwParams) {
                // Fine-tuning values that are present are clamped colour by colour; missing ones
                // are created below, because the constraints offer them.
                if (auto& params = raw.debayer->dbq5SwParams) {
                    clampInto(params->finetuneRed, fine->finetuneRed);
                    clampInto(params->finetuneGreen, fine->finetuneGreen);
                    clampInto(params->finetuneBlue, fine->finetuneBlue);
                } else {
                    // Zeros are the fallback. They are replaced only when all three defaults
                    // exist, so a partial set of defaults is never mixed with zeros.
                    params = Dbq5SwParams{0, 0, 0};
                    if (fine->finetuneRed.defaultValue && fine->finetuneGreen.defaultValue &&
                        fine->finetuneBlue.defaultValue)
                        *params =
                            Dbq5SwParams{*fine->finetuneRed.defaultValue, *fine->finetuneGreen.defaultValue,
                                         *fine->finetuneBlue.defaultValue};
                    else
                        QORLIB_LOG(LogLevel::Warning, "Missing fine-tuning default values from SDK");
                }
            } else {
                // The constraints offer no fine-tuning, so values left in the parameters are
                // removed.
                raw.debayer->dbq5SwParams.reset();
            }
        }
        if (raw.inputBinning)
            checkAgainst(*raw.inputBinning, constraints.inputBinning);
        if (auto& mask = raw.userPixelMask) {
            const auto& position = constraints.userPixelMask.pixelCoordinate;
            // A coordinate outside the limits is removed rather than clamped, as clamping would
            // mask a different pixel. The mask itself stays set even when its list ends up empty.
            std::erase_if(mask->pixelCoordinate, [&](const PixelCoordinate& p) {
                return !inRange(p.xPos, position.xPos) || !inRange(p.yPos, position.yPos);
            });
        }
    }
};

ImageSdkRenderer::ImageSdkRenderer() : m_impl(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
ImageSdkRenderer::~ImageSdkRenderer() = default;

void ImageSdkRenderer::setClipSource(std::shared_ptr<Input::IClipSource> source) {
    m_impl->chain.setClipSource(std::move(source));
}

// The configuration is emptied first, under the lock; the empty source then clears the chain's
// pipeline. The inner scope ends the lock before the chain is called.
void ImageSdkRenderer::clear() {
    {
        ConfigLock lock(m_impl->config);
        m_impl->config.clear();
    }
    m_impl->chain.setClipSource(nullptr);
}

bool ImageSdkRenderer::isConfigured() const {
    ConfigLock lock(m_impl->config);
    return m_impl->config.isConfigured();
}

bool ImageSdkRenderer::isValid() const {
    ConfigLock lock(m_impl->config);
    return m_impl->config.isValid();
}

void ImageSdkRenderer::setDecoderParameters(const DecoderParameters& parameters) {
    // The fit-aspect step writes a crop or an output size into the parameters. Working on a clone
    // keeps these derived values out of the caller's object.
    std::unique_ptr<DecoderParameters> copy = parameters.clone();
    {
        ConfigLock lock(m_impl->config);
        // Comes first because it can throw for lack of a clip source; the chain's letterbox and
        // the configuration are then still unchanged.
        const Letterbox letterbox = m_impl->applyFitAspect(*copy);
        // Set on each call, also when it is all zero, so that changing from boxed to another mode
        // removes the earlier bars.
        m_impl->chain.setLetterbox(letterbox);
        m_impl->config.setDecoderParameters(*copy);
    }
    // Requested after the new values are stored. Without it the chain would have no notice that
    // the letterbox and parameters changed.
    m_impl->chain.reconfigure();
}

void ImageSdkRenderer::setLookDescriptor(const LookDescriptor& look) {
    {
        ConfigLock lock(m_impl->config);
        m_impl->config.setLookDescriptor(look);
    }
    // The look is already stored when the chain is told to reconfigure, so the next configuration
    // finds the new one.
    m_impl->chain.reconfigure();
}

void ImageSdkRenderer::clearLookDescriptor() {
    {
        ConfigLock lock(m_impl->config);
        m_impl->config.clearLookDescriptor();
    }
    m_impl->chain.reconfigure();
}

void ImageSdkRenderer::getOutputMetadata(StaticMetadata& out) const {
    m_impl->chain.getOutputMetadata(out);
}

void ImageSdkRenderer::getFinalMetadata(StaticMetadata& out) const {
    m_impl->chain.getFinalMetadata(out);
}

std::unique_ptr<DecoderParameters> ImageSdkRenderer::getDefaultDecoderParameters() const {
    ConfigLock lock(m_impl->config);
    // Read before the defaults are fetched, so a missing clip source ends the call with
    // INVALID_STATE.
    const StaticMetadata& input = m_impl->chain.getInputMetadata();
    auto parameters = m_impl->config.getDefaultDecoderParameters();
    // The squeeze and the fit mode are set on top of the configuration's defaults, so both are
    // present in the result: the clip's own squeeze, or 1.0, and no fitting.
    parameters->lensSqueezeOverride = lensSqueeze(input);
    parameters->fitAspectMode = FitAspectMode::none;
    return parameters;
}

LookDescriptor ImageSdkRenderer::getDefaultLookDescriptor() const {
    ConfigLock lock(m_impl->config);
    return m_impl->config.getDefaultLookDescriptor();
}

// Returned by value: the result is built before the lock is released, and the caller can keep it
// afterwards.
std::optional<LookDescriptor> ImageSdkRenderer::getLookDescriptor() const {
    ConfigLock lock(m_impl->config);
    return m_impl->config.getLookDescriptor();
}

// True means the parameters fit and were left alone. False means they went through correction and
// the corrected set was accepted. If even that set is refused, the caller's values are put back
// and INVALID_ARGUMENT is thrown. The constraints describe the parameters as they were requested,
// not as corrected.
bool ImageSdkRenderer::calculateDecoderConstraints(DecoderParameters& parameters,
                                                   DecoderConstraints& constraints) {
    // The kinds are compared before the lock is taken and before measure, which dereferences the
    // converted constraints without a test.
    const bool raw = parameters.toZorvRawDecoderParameters() != nullptr;
    if (raw && !constraints.toZorvRawDecoderConstraints())
        QORLIB_THROW(ErrorCode::INVALID_STATE,
                     "Error fixing SDK parameters: constraints are no ZORVRAW constraints");
    if (!raw && !constraints.toZorvCoreDecoderConstraints())
        QORLIB_THROW(ErrorCode::INVALID_STATE,
                     "Error fixing SDK parameters: constraints are no ZORVCORE constraints");
    ConfigLock lock(m_impl->config);
    // The text of this first complaint is not reported; a refusal just leads to the correction
    // below.
    bool fits = m_impl->measure(parameters, constraints).empty();
    // Called even when measure has already refused, because it also completes the constraints that
    // the caller gets and that correct works from.
    if (!m_impl->fittedConstraints(parameters, constraints))
        fits = false;
    // Debayer settings that lack the fine-tuning offered by the constraints count as not fitting,
    // so that correct gets the chance to fill it in.
    if (const auto* rawParameters = parameters.toZorvRawDecoderParameters();
        rawParameters && rawParameters->debayer && !rawParameters->debayer->dbq5SwParams &&
        constraints.toZorvRawDecoderConstraints()->debayer.dbq5SwParams)
        fits = false;
    if (fits)
        return true;

    // Taken before the correction, so that a failed attempt can be undone.
    const std::unique_ptr<DecoderParameters> kept = parameters.clone();
    m_impl->correct(parameters, constraints);

    std::unique_ptr<DecoderParameters> candidate = parameters.clone();
    // The candidate gets the same fit-aspect step as in setDecoderParameters, so what is measured
    // is what would be configured. It is done on a clone to keep the derived crop or size out of
    // the caller's parameters; the returned letterbox is not needed.
    m_impl->applyFitAspect(*candidate);
    std::unique_ptr<DecoderConstraints> fresh;
    if (raw)
        fresh = std::make_unique<ZorvRawDecoderConstraints>();
    else
        fresh = std::make_unique<ZorvCoreDecoderConstraints>();
    // Measured into separate constraints, which leaves the adjusted ranges in the caller's object
    // intact.
    const std::string message = m_impl->measure(*candidate, *fresh);
    if (!message.empty()) {
        // Restored before the throw, so the caller never gets back a half-corrected set.
        assignParameters(parameters, *kept);
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT,
                     "The parameters candidate does not meet the SDK constraint: " << message);
    }
    return false;
}

bool ImageSdkRenderer::calculateLookParametersConstraints(const LookDescriptor& look,
                                                          LookTransformConstraints& constraints) {
    ConfigLock lock(m_impl->config);
    return m_impl->config.calcLookConstraints(look, constraints);
}

void ImageSdkRenderer::reportConfiguration() const {
    ConfigLock lock(m_impl->config);
    m_impl->config.reportConfiguration();
}

Result ImageSdkRenderer::status() const {
    return m_impl->config.status();
}

void ImageSdkRenderer::registerAsyncErrorHandler(std::shared_ptr<IAsyncErrorHandler> handler) {
    m_impl->chain.registerAsyncErrorHandler(std::move(handler));
}

void ImageSdkRenderer::setRenderDevice(Platform platform, std::uint32_t deviceIndex, void* deviceHandle) {
    m_impl->chain.setRenderDevice(platform, deviceIndex, deviceHandle);
}

void ImageSdkRenderer::setRenderTarget(std::shared_ptr<Output::IClipSink> sink,
                                       std::shared_ptr<IMemAllocator> allocator) {
    m_impl->chain.setRenderTarget(std::move(sink), std::move(allocator));
}

void ImageSdkRenderer::pushRenderRequest(std::uint64_t first, std::uint64_t count, std::int64_t step) {
    m_impl->chain.pushRenderRequest(first, count, step);
}

void ImageSdkRenderer::clearRenderQueue() {
    m_impl->chain.clearRenderQueue();
}

// Blocks without ConfigLock held; otherwise anything that needs the configuration lock would stall
// until the frames are done.
void ImageSdkRenderer::waitForRender() {
    m_impl->chain.waitForRender();
}

std::unique_ptr<DecoderParameters> ImageSdkRenderer::parametersFromXml(std::string_view xml) {
    return ImageSdkConfig::parametersFromXml(xml);
}

std::unique_ptr<DecoderParameters> ImageSdkRenderer::zorvrawParametersFromJson(std::string_view json) {
    return parametersFromJson<ZorvRawDecoderParameters>(json);
}

std::unique_ptr<DecoderParameters> ImageSdkRenderer::zorvcoreParametersFromJson(std::string_view json) {
    return parametersFromJson<ZorvCoreDecoderParameters>(json);
}

Platform ImageSdkRenderer::bestRenderPlatform() {
    // The order of the list is the preference: with both Cuda and OpenCl available, Cuda is
    // returned. The CPU is the fallback and is not queried.
    for (const Platform platform : {Platform::Cuda, Platform::Metal, Platform::OpenCl})
        if (Z::deviceManager().isPlatformAvailable(toSdkPlatform(platform)))
            return platform;
    return Platform::Cpu;
}

// Picks the highest ranking among the devices not excluded. Rankings of 10, 30 and 30 give index
// 1, as a tie keeps the earlier device. Index 0 is also the answer when there is no device or none
// qualifies, so the result alone does not prove that a device exists.
std::uint32_t ImageSdkRenderer::bestRenderDevice(Platform platform) {
    const Z::Types::UUID id = toSdkPlatform(platform);
    const std::uint32_t count = Z::deviceManager().deviceCount(id);
    std::uint32_t best = 0;
    std::uint64_t bestRanking = 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        Z::Platform::DeviceProperties properties;
        // The structure starts zeroed for each device, so if the query fills in nothing, the
        // ranking is 0 and the device cannot be chosen.
        std::memset(&properties, 0, sizeof(properties));
        Z::deviceManager().deviceProperties(id, index, properties);
        if (!properties.excluded && properties.ranking > bestRanking) {
            bestRanking = properties.ranking;
            best = index;
        }
    }
    return best;
}

// Each device is created just to read its name. If one cannot be created the listing ends with an
// exception, and the lines written before it remain in the stream.
void ImageSdkRenderer::listDevices(std::ostream& out, Platform platform) {
    const Z::Types::UUID id = toSdkPlatform(platform);
    const std::uint32_t count = Z::deviceManager().deviceCount(id);
    out << "'" << toString(platform) << "' platform has " << count << " available device(s):\n";
    for (std::uint32_t index = 0; index < count; ++index) {
        Z::SharedPtr<Z::Platform::IComputeDevice> device;
        const Z::Result made = Z::deviceManager().createDevice(id, index, device);
        if (!made || !device)
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "error creating device: " << made.msg());
        out << "Device[" << index << "]: " << device->name() << "\n";
    }
}

bool ImageSdkRenderer::tryGetEmbeddedLook(const StaticMetadata& metadata, LookDescriptor& look) {
    try {
        // The converter signals a missing or unusable look by an exception, which is turned into
        // false here, so callers can probe a clip without handling errors.
        StaticSdkConverter::toLookDescriptor(metadata, look);
        return true;
    } catch (const ErrorValue& e) {
        // No look at all is common and said by the callers; a look that is there but cannot be used (a CDL
        // out of range) is told here, or the callers would only say that the clip has none.
        if (e.errorCode() != ErrorCode::INVALID_FORMAT)
            QORLIB_LOG(LogLevel::Warning, "The clip's embedded look cannot be used. " << e.msg());
        return false;
    } catch (...) {
        // Exceptions of other types also count as no look, but without a log entry.
        return false;
    }
}

} // namespace QorLib::Sdk
