// Per-clip configuration of the transform chain.
#include "Transform/ImageSdkConfig.h"

#include "Logger.h"
#include "Metadata/MetadataUtils.h"
#include "Metadata/Sdk/ColorSpace.h"
#include "Metadata/Sdk/StaticSdkConverter.h"
#include "Metadata/Sdk/StaticSdkConverterLook.h"
#include "Metadata/Sdk/XmlFromTo.h"
#include "ScopeGuard.h"

#include <ZorvImageSdk/Result.h>

#include <mutex>
#include <variant>

namespace QorLib::Sdk {

namespace {

using Id = TransformId;

// An absent default becomes a value-initialised T, so a numeric constraint without one yields 0
// and the callers can fill their structures without testing each member.
template <typename T> T valueOr0(const DefaultMinMax<T>& constraint) {
    return constraint.defaultValue.value_or(T{});
}

// The index is checked against the list before it is used: with three entries, a default index of
// 3 gives an empty result instead of a read past the end, just as a missing index does.
template <typename E> std::optional<E> defaultEntry(const PossibleValues<E>& values) {
    if (values.defaultIdx && *values.defaultIdx < values.entries.size()) {
        return values.entries[*values.defaultIdx];
    }
    return std::nullopt;
}

// Members both decoders share; squeeze and fit-aspect mode are the render facade's own.
void fillCommonDefaults(const DecoderConstraints& c, DecoderParameters& p) {
    p.inputCrop =
        InputCrop{valueOr0(c.inputCrop.displayWidthOverride), valueOr0(c.inputCrop.displayHeightOverride),
                  valueOr0(c.inputCrop.displayXOffsetOverride), valueOr0(c.inputCrop.displayYOffsetOverride)};
    p.outputScaling =
        OutputScaling{valueOr0(c.outputScaling.targetWidth), valueOr0(c.outputScaling.targetHeight)};
    // From here on the defaults are copied as they are, so one the decoder does not state stays
    // absent instead of turning into 0 or false as in the crop and scaling above.
    p.applyFlip = c.applyFlip.defaultValue;
    p.applyFlop = c.applyFlop.defaultValue;
    p.colorTemperatureOverride = c.colorTemperatureOverride.defaultValue;
    p.tintOverride = c.tintOverride.defaultValue;
    p.exposureIndexOverride = c.exposureIndexOverride.defaultValue;
}

std::unique_ptr<DecoderParameters> rawDefaults(const ZorvRawDecoderConstraints& c) {
    auto p = std::make_unique<ZorvRawDecoderParameters>();
    fillCommonDefaults(c, *p);
    // The override is set only when the constraints carry a texture section; otherwise it stays
    // absent, which is not the same as an override made of empty values.
    if (const auto& texture = c.textureGen1Override) {
        p->textureGen1Override = TextureGen1Override{defaultEntry(texture->noiseReductionModeOverride),
                                                     texture->noiseReductionStrengthOverride.defaultValue,
                                                     texture->sharpnessOverride.defaultValue,
                                                     texture->detailOverride.defaultValue};
    }
    p->transferCurveOverride = defaultEntry(c.transferCurveOverride);
    // The mode decides whether there is a debayer setting at all: without a default mode
    // p->debayer stays absent, even when the constraints hold fine-tune values.
    if (const auto mode = defaultEntry(c.debayer.mode)) {
        Debayer debayer{*mode, std::nullopt};
        if (const auto& dbq5 = c.debayer.dbq5SwParams) {
            debayer.dbq5SwParams = Dbq5SwParams{valueOr0(dbq5->finetuneRed), valueOr0(dbq5->finetuneGreen),
                                                valueOr0(dbq5->finetuneBlue)};
        }
        p->debayer = debayer;
    }
    p->inputBinning = defaultEntry(c.inputBinning);
    return p;
}

std::unique_ptr<DecoderParameters> coreDefaults(const ZorvCoreDecoderConstraints& c) {
    auto p = std::make_unique<ZorvCoreDecoderParameters>();
    fillCommonDefaults(c, *p);
    p->proxyMode = defaultEntry(c.proxyMode);
    return p;
}

// A plain conversion from the clip's camera encoding to Rec.709, for clips whose own look is
// missing or unusable.
LookDescriptor fallbackLook(const StaticMetadata& metadata) {
    LookDescriptor look;
    switch (orEmpty(metadata.color).sceneColorEncoding.sceneColorEncodingTransferCurve) {
    case Processing::TransferCurve::Kurv3:
        look.sourceColorSpace = SupportedColorSpaces::gmx3_d65_kurv3();
        break;
    case Processing::TransferCurve::Kurv4:
        look.sourceColorSpace = SupportedColorSpaces::gmx4_d65_kurv4();
        break;
    // This throw comes out of the handler in extractLook, so nothing catches it there and
    // configure fails with INVALID_FORMAT for a clip with neither a usable look nor one of the two
    // curves above.
    default:
        QORLIB_THROW(ErrorCode::INVALID_FORMAT, "Only Kurv3-, Kurv4- or ZORVRAW-content can be processed.");
    }
    look.targetColorSpace = SupportedColorSpaces::rec709_d65_bt1886();
    // The list holds exactly one built-in conversion, the shape that plainConversion recognises,
    // so adaptLook can later move this look to another source colour space.
    look.operatorList.push_back(ColorSpaceTransform(SupportedColorSpaces::rec709_d65_bt1886()));
    return look;
}

// Only ErrorValue leads to the fallback; any other exception passes through to the caller of
// configure. The look is built in a local, so a conversion that fails halfway leaves nothing of
// itself in the result.
LookDescriptor extractLook(const StaticMetadata& metadata) {
    try {
        LookDescriptor look;
        StaticSdkConverter::toLookDescriptor(metadata, look);
        return look;
    } catch (const ErrorValue& e) {
        QORLIB_LOG(LogLevel::Debug, "Error caught: " << e.msg());
        QORLIB_LOG(LogLevel::Info, "Cannot extract LookDescriptor from StaticMetadata. Falling back to plain "
                                   "colorspace conversion to 'Rec.709/D65/BT.1886' as embedded look.");
        return fallbackLook(metadata);
    }
}

// The conversion target of a look that is nothing but one conversion to a built-in colour space.
Processing::ColorSpace* plainConversion(LookDescriptor& look) {
    // The returned pointer leads into the look's own operator list, so the caller can change the
    // conversion in place, and it holds only as long as that list is neither changed nor
    // destroyed.
    if (look.operatorList.size() != 1) {
        return nullptr;
    }
    // Two variants are opened in turn: the first test asks whether the operator is a colour space
    // transform, the second whether that transform names a built-in colour space. Failing either
    // gives null.
    auto* transform = std::get_if<ColorSpaceTransform>(&look.operatorList.front());
    return transform ? std::get_if<Processing::ColorSpace>(transform) : nullptr;
}

// Turns a throwing calculation into text: the call's own string comes back unchanged, where empty
// means that the parameters fit, and an exception becomes a non-empty reason or its own message.
template <typename Call> std::string reasonOf(Call&& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const ZorvImageSdk::Result& e) {
        return e.msg();
    } catch (...) {
        return "Unknown exception while reading the decoder constraints.";
    }
}

} // namespace

struct ImageSdkConfig::Impl {
    explicit Impl(TransformFactoryMaker makeFactory) : chain(std::move(makeFactory)) {}

    ImageSdkStatic chain;
    // Null until configure has got past the validity check; isConfigured tests nothing but this
    // pointer. The look is kept apart from the chain, which gets a look only through
    // setLookDescriptor.
    std::unique_ptr<LookDescriptor> extractedLook;
    // Taken through lock and unlock by the callers, not by the methods of the class. It is not
    // recursive, so a method that locked it itself would block a caller that already holds it.
    std::mutex mutex;

    // Every branch gives the chain its input description first and then adds slots in processing
    // order. In this file addTransform gets false where another addTransform or a setParameters
    // follows, and true where the slot stands as the last step. An HDE clip, for example, adds HDE
    // with false and then the raw decoder with true.
    void chooseSlots(const StaticMetadata& metadata) {
        const Clip::VideoCodec codec = metadata.clipInfo.videoCodec;
        switch (codec) {
        case Clip::VideoCodec::ZorvcoreCbeStandard:
        case Clip::VideoCodec::ZorvcoreVbeStandard: {
            ZorvCorePictureTrackDescriptor descriptor;
            StaticSdkConverter::toZorvCorePictureTrackDescriptor(metadata, descriptor);
            chain.setInputMetadata(descriptor);
            chain.addTransform(Id::ZorvCoreDecoder, true);
            return;
        }
        case Clip::VideoCodec::ZorvrawHde:
        case Clip::VideoCodec::ZorvrawUncompressed: {
            ZorvRawPictureTrackDescriptor descriptor;
            StaticSdkConverter::toZorvRawPictureTrackDescriptor(metadata, descriptor);
            chain.setInputMetadata(descriptor);
            if (codec == Clip::VideoCodec::ZorvrawHde) {
                chain.addTransform(Id::HDE, false);
            }
            chain.addTransform(Id::ZorvRawDecoder, true);
            return;
        }
        default:
            break;
        }
        // Codecs that the switch lets through end here: ProRes gets a decoder and a converter to
        // the working format, the rest are treated as uncompressed and get no decoder slot.
        if (imageEssenceType(codec) == ImageEssenceType::ProRes) {
            VideoPictureTrackDescriptor descriptor;
            StaticSdkConverter::toVideoPictureTrackDescriptor(metadata, descriptor);
            chain.setInputMetadata(descriptor);
            chain.addTransform(Id::ProResDecoder, false);
            addWorkingFormatConverter();
            return;
        }
        UncompressedPictureTrackDescriptor descriptor;
        StaticSdkConverter::toUncompressedPictureTrackDescriptor(metadata, descriptor);
        chain.setInputMetadata(descriptor);
        // Pictures that already are in the working format need no converter, so such a clip ends
        // up without any slot of its own.
        if (metadata.application.pixelFormat != PixelFormat::RgbFloatInterleaved) {
            addWorkingFormatConverter();
        }
    }

    void addWorkingFormatConverter() {
        chain.addTransform(Id::PixelTransformIn, false);
        chain.setParameters(Id::PixelTransformIn,
                            PixelFormatConverterParameters{PixelFormat::RgbFloatInterleaved});
    }

    // Never throws: any failure means the look cannot be adapted.
    bool adaptLook() noexcept {
        try {
            auto look = chain.getParameters<LookDescriptor>();
            if (!look) {
                return false;
            }
            // The pointer leads into the local copy of the look. Changes made through it reach the
            // chain only with the setParameters call below.
            Processing::ColorSpace* conversion = plainConversion(*look);
            if (!conversion) {
                return false;
            }
            const Processing::ColorSpace decoded = chain.getOutputDescriptor(Id::ZorvRawDecoder).colorSpace;
            // A source space that already matches means the look fails for some other reason, and
            // moving it would change nothing. The caller then drops it.
            if (look->sourceColorSpace == decoded) {
                return false;
            }
            // Saved before the source space is overwritten, because the test below compares the
            // target with the primaries the look had before.
            const Processing::Primaries oldPrimaries = look->sourceColorSpace.primaries;
            look->sourceColorSpace = decoded;
            // A look that kept its primaries and changed only the curve goes on doing so. With
            // source and target both on primaries A and a decoder now delivering B, target and
            // operator move to B too; with a target on C, only the source changes.
            if (look->targetColorSpace.primaries == oldPrimaries) {
                look->targetColorSpace.primaries = decoded.primaries;
                conversion->primaries = decoded.primaries;
            }
            chain.setParameters(Id::LookTransform, *look);
            // The moved look may still not fit. A false result makes setDecoderParameters remove
            // the slot, so it does not matter that the changed look is already in the chain.
            return chain.isValid();
        } catch (...) {
            return false;
        }
    }
};

ImageSdkConfig::ImageSdkConfig(TransformFactoryMaker makeFactory)
    : impl_(std::make_unique<Impl>(std::move(makeFactory))) {}

ImageSdkConfig::~ImageSdkConfig() = default;

// Chain and default look are emptied first, so a clip whose slots cannot be chosen, or do not give
// a valid chain, leaves isConfigured false and nothing of the previous clip behind. The embedded
// look is only stored as the default here, not put into the chain.
void ImageSdkConfig::configure(const StaticMetadata& metadata) {
    impl_->chain.clear();
    impl_->extractedLook.reset();
    impl_->chooseSlots(metadata);
    if (!impl_->chain.isValid()) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Couldn't configure the SDK with the metadata provided.");
    }
    impl_->extractedLook = std::make_unique<LookDescriptor>();
    *impl_->extractedLook = extractLook(metadata);
}

void ImageSdkConfig::clear() {
    impl_->chain.clear();
    impl_->extractedLook.reset();
}

bool ImageSdkConfig::isConfigured() const {
    return static_cast<bool>(impl_->extractedLook);
}

bool ImageSdkConfig::isValid() const {
    return impl_->chain.isValid();
}

Result ImageSdkConfig::status() const {
    return impl_->chain.status();
}

void ImageSdkConfig::setDecoderParameters(const DecoderParameters& parameters) {
    auto& chain = impl_->chain;
    // Works on a clone, because absent flip and flop are filled in below and the caller's object
    // must stay as it is.
    const std::unique_ptr<DecoderParameters> copy = parameters.clone();
    if (!chain.hasTransform(Id::ZorvRawDecoder) && !chain.hasTransform(Id::ZorvCoreDecoder)) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "setDecoderParameters: no ZorvRaw or ZorvCore Transform.");
    }
    auto* raw = copy->toZorvRawDecoderParameters();
    auto* core = copy->toZorvCoreDecoderParameters();
    if (!raw && !core) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "parameters are not ZORVCORE nor ZORVRAW");
    }
    // The constraints are calculated only when at least one of the two is absent. Each is then
    // filled on its own: a caller who gives flip but not flop keeps his flip and gets just the
    // default flop.
    if (!copy->applyFlip || !copy->applyFlop) {
        DefaultMinMax<bool> flip;
        DefaultMinMax<bool> flop;
        if (raw) {
            ZorvRawDecoderConstraints constraints;
            chain.calcParametersConstraints(*raw, constraints);
            flip = constraints.applyFlip;
            flop = constraints.applyFlop;
        } else {
            ZorvCoreDecoderConstraints constraints;
            chain.calcParametersConstraints(*core, constraints);
            flip = constraints.applyFlip;
            flop = constraints.applyFlop;
        }
        if (!copy->applyFlip) {
            copy->applyFlip = flip.defaultValue;
        }
        if (!copy->applyFlop) {
            copy->applyFlop = flop.defaultValue;
        }
    }
    if (raw) {
        chain.setParameters(Id::ZorvRawDecoder, *raw);
    } else {
        chain.setParameters(Id::ZorvCoreDecoder, *core);
    }
    // The look is touched only when the raw decoder is valid and the look is not. If the decoder
    // itself rejects the parameters, the look stays and the caller finds the failure through
    // isValid and status.
    if (!chain.isValid() && chain.isValid(Id::ZorvRawDecoder) && !chain.isValid(Id::LookTransform)) {
        if (impl_->adaptLook()) {
            QORLIB_LOG(LogLevel::Debug, "Adapted LookDescriptor to match transfer curve");
        } else {
            QORLIB_LOG(LogLevel::Debug, "Removed non-applicable LookTransform");
            chain.removeTransform(Id::LookTransform);
        }
    }
}

// Only the raw and the core decoder have parameters to offer; a ProRes or uncompressed clip has
// neither slot and ends in INVALID_STATE, as does a chain that was cleared.
std::unique_ptr<DecoderParameters> ImageSdkConfig::getDefaultDecoderParameters() const {
    const auto& chain = impl_->chain;
    if (chain.hasTransform(Id::ZorvRawDecoder)) {
        return rawDefaults(chain.getConstraints<ZorvRawDecoderConstraints>());
    }
    if (chain.hasTransform(Id::ZorvCoreDecoder)) {
        return coreDefaults(chain.getConstraints<ZorvCoreDecoderConstraints>());
    }
    QORLIB_THROW(ErrorCode::INVALID_STATE, "Chain doesn't have any Render Parameters.");
}

std::string ImageSdkConfig::calcZorvRawConstraints(const ZorvRawDecoderParameters& parameters,
                                                   ZorvRawDecoderConstraints& constraints) {
    return reasonOf([&] { return impl_->chain.calcParametersConstraints(parameters, constraints); });
}

std::string ImageSdkConfig::calcZorvCoreConstraints(const ZorvCoreDecoderParameters& parameters,
                                                    ZorvCoreDecoderConstraints& constraints) {
    return reasonOf([&] { return impl_->chain.calcParametersConstraints(parameters, constraints); });
}

void ImageSdkConfig::setLookDescriptor(const LookDescriptor& look) {
    impl_->chain.addTransform(Id::LookTransform, false);
    impl_->chain.setParameters(Id::LookTransform, look);
}

std::optional<LookDescriptor> ImageSdkConfig::getLookDescriptor() const {
    if (!impl_->chain.hasTransform(Id::LookTransform)) {
        return std::nullopt;
    }
    return impl_->chain.getParameters<LookDescriptor>();
}

bool ImageSdkConfig::hasLookDescriptor() const {
    return impl_->chain.hasTransform(Id::LookTransform);
}

void ImageSdkConfig::clearLookDescriptor() {
    impl_->chain.removeTransform(Id::LookTransform);
}

// Returns a copy of the look stored by configure. Setting, adapting or clearing the chain's look
// does not change it, so a front end can go back to it at any time until the next configure or
// clear.
LookDescriptor ImageSdkConfig::getDefaultLookDescriptor() const {
    if (!impl_->extractedLook) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No input metadata set");
    }
    return *impl_->extractedLook;
}

bool ImageSdkConfig::calcLookConstraints(const LookDescriptor& look, LookTransformConstraints& constraints) {
    auto& chain = impl_->chain;
    // Has to be read before the slot is added; afterwards a look that was there could not be told
    // from the trial slot.
    const bool hadLook = chain.hasTransform(Id::LookTransform);
    try {
        chain.addTransform(Id::LookTransform, true);
    } catch (...) {
        // A reconfiguration that fails with the look slot in place is what this check finds out.
        if (!chain.hasTransform(Id::LookTransform)) {
            throw;
        }
    }
    // A slot added only for the check goes again on every way out, so that a failed check never
    // leaves a look in the chain that nobody asked for.
    ScopeGuard removeTrialSlot([&] {
        if (!hadLook) {
            chain.removeTransform(Id::LookTransform);
        }
    });
    // An empty reason means that the look fits. The result is worked out before the guard runs, so
    // the calculation still sees the trial slot. The look is only handed to the calculation and
    // does not become the slot's parameter.
    return chain.calcParametersConstraints(look, constraints).empty();
}

void ImageSdkConfig::setOutputPixelFormatParameters(const PixelFormatConverterParameters& parameters) {
    auto& chain = impl_->chain;
    // Choosing a working format also takes away a converter left from an earlier choice, so going
    // from an integer format back to float restores the direct output.
    if (parameters.targetPixelFormat == PixelFormat::MonochromeFloat ||
        parameters.targetPixelFormat == PixelFormat::RgbFloatInterleaved) {
        chain.removeTransform(Id::PixelTransformOut);
        return;
    }
    chain.addTransform(Id::PixelTransformOut, false);
    chain.setParameters(Id::PixelTransformOut, parameters);
}

// Although const, this changes the shared chain for a moment, so it needs the caller's lock just
// as the setters do.
PixelFormatConverterConstraints ImageSdkConfig::getOutputPixelFormatConstraints() const {
    auto& chain = impl_->chain;
    PixelFormatConverterConstraints constraints;
    {
        const bool hadConverter = chain.hasTransform(Id::PixelTransformOut);
        // Set up before the slot is added, so that an addTransform that throws is undone as well.
        // The enclosing block ends before the loop below, which must see the chain without the
        // trial converter.
        ScopeGuard removeTrialSlot([&] {
            if (!hadConverter) {
                chain.removeTransform(Id::PixelTransformOut);
            }
        });
        chain.addTransform(Id::PixelTransformOut, true);
        constraints = chain.getConstraints<PixelFormatConverterConstraints>();
    }
    // The order runs from the end of the chain to its start, so the first slot found is the one
    // that feeds the output. For an HDE clip without a look that is the raw decoder, not HDE in
    // front of it.
    for (const Id feeding : {Id::LookTransform, Id::PixelTransformIn, Id::ProResDecoder, Id::ZorvCoreDecoder,
                             Id::ZorvRawDecoder, Id::HDE}) {
        if (chain.hasTransform(feeding)) {
            auto& formats = constraints.targetPixelFormat;
            formats.entries.push_back(chain.getOutputDescriptor(feeding).pixelFormat);
            // The index is that of the entry just appended: five converter formats become six,
            // with index 5 as the default.
            formats.defaultIdx = formats.entries.size() - 1;
            return constraints;
        }
    }
    QORLIB_THROW(ErrorCode::INVALID_STATE, "No viable transform for default pixel format");
}

void ImageSdkConfig::getOutputDescriptor(StaticMetadata& metadata) const {
    StaticSdkConverter::toStaticMetadata(impl_->chain.getOutputDescriptor(), metadata);
}

void ImageSdkConfig::reportConfiguration() const {
    impl_->chain.reportConfiguration();
}

std::vector<TransformAbstractionPtr> ImageSdkConfig::createSdkAbstracts() {
    return impl_->chain.createSdkAbstracts();
}

// The caller must pair this with unlock on the same thread and must not call it twice in a row, as
// the mutex is not recursive. Holding it over several calls makes them one step for other threads.
void ImageSdkConfig::lock() {
    impl_->mutex.lock();
}

void ImageSdkConfig::unlock() {
    impl_->mutex.unlock();
}

// A text that fails as raw parameters is tried as core parameters. When both fail, the exception
// of the second attempt reaches the caller and that of the first is lost.
std::unique_ptr<DecoderParameters> ImageSdkConfig::parametersFromXml(std::string_view xml) {
    try {
        return std::make_unique<ZorvRawDecoderParameters>(fromXml<ZorvRawDecoderParameters>(xml));
    } catch (const std::exception&) {
        return std::make_unique<ZorvCoreDecoderParameters>(fromXml<ZorvCoreDecoderParameters>(xml));
    }
}

} // namespace QorLib::Sdk
