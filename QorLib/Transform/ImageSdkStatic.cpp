// The transform chain's factories, their configuration and the abstractions made from them.
#include "Transform/ImageSdkStatic.h"

#include "Input/ProResDecoder/ProResDecoderImpl.h"
#include "Logger.h"
#include "Metadata/EnumText.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/ParameterConstraints.h"
#include "ScopeGuard.h"
#include "Transform/ProResDecoder/ProResDecoderAbstraction.h"

#include <ZorvImageSdk/Metadata/PropertyCast.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Metadata/Xml.h>

#include <cstring>

namespace QorLib::Sdk {

namespace {

namespace Sdk = ZorvImageSdk;
using ConstElementPtr = Sdk::SharedPtr<const Sdk::Metadata::IMetaElement>;
using Converter = StaticIMetaElementConverter;

// Which slots take a parameter type, and the one slot it is read and tried on.
template <typename P> struct IdTraits;
// Ties the type to one slot: setParameters asks accepts whether an id may take it, getParameters
// reads the slot's element through read, and calcParametersConstraints runs its trial there. The
// primary template has no body, so a type without a specialization does not compile.
template <> struct IdTraits<ZorvRawDecoderParameters> {
    static constexpr TransformId slot = TransformId::ZorvRawDecoder;
    static bool accepts(TransformId id) { return id == slot; }
    static ZorvRawDecoderParameters read(const MetaElement& e) {
        return Converter::toZorvRawDecoderParameters(e);
    }
};
template <> struct IdTraits<ZorvCoreDecoderParameters> {
    static constexpr TransformId slot = TransformId::ZorvCoreDecoder;
    static bool accepts(TransformId id) { return id == slot; }
    static ZorvCoreDecoderParameters read(const MetaElement& e) {
        return Converter::toZorvCoreDecoderParameters(e);
    }
};
template <> struct IdTraits<LookDescriptor> {
    static constexpr TransformId slot = TransformId::LookTransform;
    static bool accepts(TransformId id) { return id == slot; }
    static LookDescriptor read(const MetaElement& e) { return Converter::toLookDescriptor(e); }
};
// The one type that two slots take. Setting works for PixelTransformIn and PixelTransformOut, but
// reading back and trying go to PixelTransformOut alone, so getParameters throws when only
// PixelTransformIn is filled.
template <> struct IdTraits<PixelFormatConverterParameters> {
    static constexpr TransformId slot = TransformId::PixelTransformOut;
    static bool accepts(TransformId id) { return id == TransformId::PixelTransformIn || id == slot; }
    static PixelFormatConverterParameters read(const MetaElement& e) {
        return Converter::toPixelFormatConverterParameters(e);
    }
};

// Finds the slot from the constraints type alone, since getConstraints is called without a
// parameters type that could name it.
template <typename C> struct ConstraintsSlot;
template <> struct ConstraintsSlot<ZorvRawDecoderConstraints> {
    static constexpr TransformId slot = TransformId::ZorvRawDecoder;
};
template <> struct ConstraintsSlot<ZorvCoreDecoderConstraints> {
    static constexpr TransformId slot = TransformId::ZorvCoreDecoder;
};
template <> struct ConstraintsSlot<LookTransformConstraints> {
    static constexpr TransformId slot = TransformId::LookTransform;
};
template <> struct ConstraintsSlot<PixelFormatConverterConstraints> {
    static constexpr TransformId slot = TransformId::PixelTransformOut;
};

// The check has to come before the cast, because the vector's operator[] does no range check of
// its own.
std::size_t slotIndex(TransformId id) {
    transformName(id); // refuses ids beyond the table
    return static_cast<std::size_t>(id);
}

// A null element is skipped without a word, so a factory that holds no parameters leaves no line
// in the log.
void logXml(const ConstElementPtr& element) {
    if (element) {
        QORLIB_LOG(LogLevel::Info, Sdk::Metadata::to_xml(element, false).str());
    }
}

} // namespace

struct ImageSdkStatic::Impl {
    TransformFactoryMaker makeFactory;
    // Indexed by TransformId, and the index order is also the order in which pictures pass through
    // the chain. The size stays fixed; a null pointer means that the transform is not part of the
    // chain.
    std::vector<TransformFactoryPtr> factories = std::vector<TransformFactoryPtr>(transformSlotCount);
    // Kept between passes, because every reconfiguration starts again from the clip's own
    // metadata.
    ConstElementPtr inputMetadata;
    UncompressedPictureTrackDescriptor outputDescriptor;
    // Outcome of the last configuration pass. It starts out as success, which is why isValid also
    // asks for a filled slot.
    Result status;

    const TransformFactoryPtr& slot(TransformId id) const { return factories[slotIndex(id)]; }

    // The slot keeps ownership. The reference must not be held across removeTransform or clear,
    // which reset the pointer.
    Sdk::Transform::ITransformFactory& required(TransformId id) const {
        const auto& factory = slot(id);
        if (!factory) {
            QORLIB_THROW(ErrorCode::INVALID_STATE, "Transform " << transformName(id) << " not present");
        }
        return *factory;
    }

    bool anyFilled() const {
        for (const auto& factory : factories) {
            if (factory) {
                return true;
            }
        }
        return false;
    }

    TransformId lastFilled() const {
        // The test compares before it decrements, so the body sees transformSlotCount - 1 down to
        // 0 and the unsigned index never wraps inside it.
        for (std::size_t i = transformSlotCount; i-- > 0;) {
            if (factories[i]) {
                return static_cast<TransformId>(i);
            }
        }
        QORLIB_THROW(ErrorCode::INVALID_STATE, "No factory present");
    }

    // Failures end in two ways. An ErrorValue is stored in status and thrown on, so isValid stays
    // false after the caller has caught it; a mismatch between slots is only stored, and the call
    // returns normally.
    void reconfigure() {
        try {
            configureSlots();
        } catch (const ErrorValue& e) {
            status = e;
            throw;
        }
    }

    // Walks the filled slots in order and hands each factory's first output capability to the next
    // one as its input metadata. With three slots filled, the second is set from the first's
    // capability, the third from the second's, and the third's becomes the output descriptor.
    void configureSlots() {
        // Emptied first, so that a pass that stops early does not leave the descriptor of the
        // previous configuration behind.
        outputDescriptor = UncompressedPictureTrackDescriptor{};
        ConstElementPtr current = inputMetadata;
        for (std::size_t i = 0; i < transformSlotCount; ++i) {
            const auto& factory = factories[i];
            if (!factory) {
                continue;
            }
            const char* name = transformName(static_cast<TransformId>(i));
            const Sdk::Result accepted = factory->setMetadata(std::move(current));
            // Makes the pointer null whatever the call did with its argument, so nothing old is
            // carried on to the next slot.
            current.reset();
            if (!accepted) {
                QORLIB_THROW(ErrorCode::INVALID_STATE,
                             "Invalid metadata for factory " << name << ": " << accepted.msg());
            }
            // A factory can accept the metadata and still not fit it with its present parameters.
            // This is recorded rather than thrown, so a caller can go on to set other parameters,
            // which starts a new pass. Slots after this one are not reached and keep what an
            // earlier pass gave them.
            if (const Sdk::Result fits = factory->status(); !fits) {
                status =
                    Result(ErrorCode::INVALID_STATE,
                           (StringFormat() << "Mismatch in factory " << name << ": " << fits.msg()).str(),
                           __FILE__, __LINE__);
                return;
            }
            Sdk::SharedPtr<Sdk::Metadata::IMetaElement> capability;
            if (const Sdk::Result given = factory->outputCapability(0, capability); !given) {
                QORLIB_THROW(ErrorCode::INVALID_STATE, "Factory " << name
                                                                  << " did not return output capability:\n"
                                                                  << given.msg());
            }
            current = std::move(capability);
        }
        // Only an uncompressed picture can be converted to the descriptor. If the chain ends in
        // another kind of element, the descriptor stays empty and the pass still counts as a
        // success.
        if (current &&
            std::strcmp(current->name(),
                        Sdk::Metadata::Structural::Elements::uncompressedPictureTrackDescriptor()) == 0) {
            outputDescriptor = Converter::toUncompressedPictureTrackDescriptor(*current);
        }
        // Reached only when every filled slot has accepted its input, so it also wipes the failure
        // of an earlier pass.
        status = Result();
    }

    // The new metadata is stored before the pass, so it stays in place even when the pass throws,
    // and the next reconfiguration uses it.
    template <typename Descriptor> void setInput(const Descriptor& descriptor) {
        inputMetadata = Converter::toIMetaElement(descriptor);
        reconfigure();
    }
};

ImageSdkStatic::ImageSdkStatic(TransformFactoryMaker makeFactory) : impl_(std::make_unique<Impl>()) {
    impl_->makeFactory = std::move(makeFactory);
}

ImageSdkStatic::~ImageSdkStatic() = default;

// The four overloads differ only in the element their descriptor converts to. Each runs a full
// pass over the slots already filled, so metadata and transforms can be set in either order.
void ImageSdkStatic::setInputMetadata(const ZorvRawPictureTrackDescriptor& descriptor) {
    impl_->setInput(descriptor);
}
void ImageSdkStatic::setInputMetadata(const ZorvCorePictureTrackDescriptor& descriptor) {
    impl_->setInput(descriptor);
}
void ImageSdkStatic::setInputMetadata(const UncompressedPictureTrackDescriptor& descriptor) {
    impl_->setInput(descriptor);
}
void ImageSdkStatic::setInputMetadata(const VideoPictureTrackDescriptor& descriptor) {
    impl_->setInput(descriptor);
}

// Adding a transform that is already there changes nothing: its factory keeps its parameters and
// no pass is run. With reconfigure false, status and output descriptor still describe the chain as
// it was, so a call that reconfigures has to follow the last addition.
void ImageSdkStatic::addTransform(TransformId id, bool reconfigure) {
    auto& factory = impl_->factories[slotIndex(id)];
    if (factory) {
        return;
    }
    // A missing maker and a maker that returns null end in the same error. The slot is then still
    // empty, so the call can be repeated.
    factory = impl_->makeFactory ? impl_->makeFactory(id) : TransformFactoryPtr{};
    if (!factory) {
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Couldn't create factory for transform " << transformName(id));
    }
    if (reconfigure) {
        impl_->reconfigure();
    }
}

// The neighbours are joined by the new pass: the next filled slot now gets its metadata from the
// one before the gap. The parameters go with the factory, so adding the transform again starts
// from a new one.
void ImageSdkStatic::removeTransform(TransformId id) {
    impl_->factories[slotIndex(id)].reset();
    impl_->reconfigure();
}

bool ImageSdkStatic::hasTransform(TransformId id) const {
    return static_cast<bool>(impl_->slot(id));
}

template <typename P> void ImageSdkStatic::setParameters(TransformId id, const P& parameters) {
    // Checked before the slot is looked up, so a LookDescriptor sent to a decoder slot gives this
    // error whether or not that slot is filled.
    if (!IdTraits<P>::accepts(id)) {
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "Invalid id for ParametersType");
    }
    const MetaElementPtr element = Converter::toIMetaElement(parameters);
    auto& factory = impl_->required(id);
    // A refusal throws before the pass, so status and output descriptor stay as they were.
    if (const Sdk::Result set = factory.setParameters(element); !set) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "Could not set Parameters for factory " << transformName(id)
                                                                                       << ":\n"
                                                                                       << set.msg());
    }
    // The whole chain is run again, because new parameters can change this factory's output and
    // with it the input of the slots behind it.
    impl_->reconfigure();
}

// An empty optional means that the transform is present but holds no parameters; a transform that
// is absent throws INVALID_STATE instead.
template <typename P> std::optional<P> ImageSdkStatic::getParameters() const {
    const ConstElementPtr element = impl_->required(IdTraits<P>::slot).parameters();
    if (!element) {
        return std::nullopt;
    }
    return IdTraits<P>::read(*element);
}

template <typename P, typename C>
std::string ImageSdkStatic::calcParametersConstraints(const P& parameters, C& constraints) {
    // The trial runs on the chain's real factory, so the slot must be filled. No pass is started,
    // and the chain's status and output descriptor do not change.
    constexpr TransformId id = IdTraits<P>::slot;
    auto& factory = impl_->required(id);
    const ConstElementPtr current = factory.parameters();
    // A copy, so that nothing the trial does to the factory's own element can reach what is put
    // back later. It is null when the factory had no parameters, and the type check below is then
    // skipped.
    const ConstElementPtr kept = current ? ConstElementPtr(current->copy()) : ConstElementPtr{};
    const MetaElementPtr trial = Converter::toIMetaElement(parameters);
    if (kept && std::strcmp(kept->name(), trial->name()) != 0) {
        QORLIB_THROW(ErrorCode::INVALID_ARGUMENT, "Parameters type for transform "
                                                      << transformName(id)
                                                      << " does not match provided parameters type.");
    }
    // The factory gets its own parameters back on every way out, also when it refuses the trial
    // or its constraints cannot be read: a later configuration must not run on parameters that
    // were only tried.
    ScopeGuard restore([&] { (void)factory.setParameters(kept); });
    if (const Sdk::Result set = factory.setParameters(trial); !set) {
        QORLIB_THROW(ErrorCode::INVALID_VALUE, "Invalid parameters: " << set.msg());
    }
    std::string reason;
    // Parameters that do not fit are no error here. The reason goes back as text, an empty string
    // means they fit, and the constraints are read in both cases, so the caller can use them for a
    // correction.
    if (const Sdk::Result fits = factory.status(); !fits) {
        reason = fits.msg();
    }
    // Has to run while the trial parameters are still set, since constraints can depend on them;
    // the guard puts the old ones back only on leaving the function.
    constraints = parametersConstraints<C>(factory);
    return reason;
}

// Reads the constraints for the parameters the factory holds now; calcParametersConstraints does
// so for parameters that are only being tried.
template <typename C> C ImageSdkStatic::getConstraints() const {
    return parametersConstraints<C>(impl_->required(ConstraintsSlot<C>::slot));
}

bool ImageSdkStatic::isValid() const {
    return impl_->anyFilled() && static_cast<bool>(impl_->status);
}

// Asks the factory itself, not the stored status, and counts an empty slot as valid. One slot can
// therefore be valid while the chain as a whole is not.
bool ImageSdkStatic::isValid(TransformId id) const {
    const auto& factory = impl_->slot(id);
    return !factory || factory->status().success();
}

// The reference points into this object and the next pass overwrites its target, so a caller that
// needs the values for longer has to copy them.
const UncompressedPictureTrackDescriptor& ImageSdkStatic::getOutputDescriptor() const {
    if (!isValid()) {
        QORLIB_THROW(ErrorCode::INVALID_STATE,
                     "Processing chain is not configured properly: " << impl_->status.msg());
    }
    return impl_->outputDescriptor;
}

// Needs only this one factory to be ready, so the output of an early slot can be read even when a
// later slot does not match.
UncompressedPictureTrackDescriptor ImageSdkStatic::getOutputDescriptor(TransformId id) const {
    const auto& factory = impl_->required(id);
    if (const Sdk::Result ready = factory.status(); !ready) {
        QORLIB_THROW(ErrorCode::INVALID_STATE,
                     "Factory " << transformName(id) << " not ready: " << ready.msg());
    }
    Sdk::SharedPtr<Sdk::Metadata::IMetaElement> capability;
    if (const Sdk::Result given = factory.outputCapability(0, capability); !given || !capability) {
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR,
                     "No outputCap for factory " << transformName(id) << ": " << given.msg());
    }
    return Converter::toUncompressedPictureTrackDescriptor(*capability);
}

void ImageSdkStatic::reportConfiguration() const {
    if (!isValid()) {
        QORLIB_LOG(LogLevel::Info, "Processing chain is not yet configured!");
        return;
    }
    QORLIB_LOG(LogLevel::Info, "Metadata:");
    logXml(impl_->inputMetadata);
    QORLIB_LOG(LogLevel::Info, "Parameters:");
    for (const auto& factory : impl_->factories) {
        if (factory) {
            logXml(factory->parameters());
        }
    }
    // The isValid check above has made sure that a slot is filled, so lastFilled cannot throw
    // here.
    Sdk::SharedPtr<Sdk::Metadata::IMetaElement> capability;
    (void)impl_->slot(impl_->lastFilled())->outputCapability(0, capability);
    QORLIB_LOG(LogLevel::Info, "Capability:");
    logXml(capability);
}

// Gives one abstraction per filled slot, in chain order and without gaps, so a position in the
// result is not a TransformId. If one fails, the exception releases those already made.
std::vector<TransformAbstractionPtr> ImageSdkStatic::createSdkAbstracts() {
    if (!isValid()) {
        QORLIB_THROW(ErrorCode::INVALID_STATE, "ImageSdkStatic::createSdkAbstracts: invalid state");
    }
    std::vector<TransformAbstractionPtr> abstractions;
    for (const auto& factory : impl_->factories) {
        if (!factory) {
            continue;
        }
        Sdk::SharedPtr<Sdk::Metadata::IMetaElement> capability;
        if (!factory->outputCapability(0, capability) || !capability) {
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "ImageSdkStatic::createSdkAbstracts: unknown SDK error 1");
        }
        TransformAbstractionPtr abstraction;
        // Uses capability 0, the same one configureSlots passed on, so each transform delivers
        // what the next was configured to receive.
        if (!factory->createTransform(*capability, abstraction) || !abstraction) {
            QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "ImageSdkStatic::createSdkAbstracts: unknown SDK error 2");
        }
        abstractions.push_back(std::move(abstraction));
    }
    // A ProRes picture that only changes its pixel format on the way out (to the working format and from
    // it to the output's, no look) can leave the decoder in the output's format: no round trip through
    // float.
    const bool formatsOnly = impl_->slot(TransformId::ProResDecoder) &&
                             impl_->slot(TransformId::PixelTransformOut) &&
                             abstractions.size() == (impl_->slot(TransformId::PixelTransformIn) ? 3u : 2u);
    // The count is what rules out a look or another transform: decoder, input and output converter
    // make 3, and a look would make it 4. Without the input converter the decoder and output
    // converter make 2.
    if (formatsOnly) {
        // The front entry is the decoder only as long as its slot comes before the converters'. If
        // the cast gives null, the chain is returned as it is.
        auto* proRes = dynamic_cast<ProResDecoder::ProResDecoderAbstraction*>(abstractions.front().get());
        Sdk::SharedPtr<Sdk::Metadata::IMetaElement> capability;
        std::string text;
        if (proRes && impl_->slot(TransformId::PixelTransformOut)->outputCapability(0, capability) &&
            capability &&
            Sdk::Metadata::property_get(*capability, Sdk::Metadata::Structural::Properties::pixelFormat(),
                                        text)) {
            try {
                const PixelFormat format = fromString<PixelFormat>(text);
                // This is only an offer to the decoder: the converters stay in the returned list,
                // whose length does not change. A format with a size of 0 bytes per pixel is not
                // offered.
                if (Input::ProResDecoderImpl::bytesPerPixel(format) != 0 &&
                    format != PixelFormat::AycbcrUShortInterleaved)
                    proRes->offerDirectOutput(format);
            } catch (const std::exception&) {
                // A format the library has no name for stays with the converter.
            }
        }
    }
    return abstractions;
}

Result ImageSdkStatic::status() const {
    return impl_->status;
}

// The factory maker is kept, so the chain can be filled again with addTransform. Until then
// isValid is false, although the status reads as success.
void ImageSdkStatic::clear() {
    for (auto& factory : impl_->factories) {
        factory.reset();
    }
    impl_->inputMetadata.reset();
    impl_->status = Result();
}

// The template bodies are in this source file, so other sources can link only against the types
// listed here. A new parameters type needs an IdTraits specialization and its own lines in these
// lists.
template void ImageSdkStatic::setParameters(TransformId, const ZorvRawDecoderParameters&);
template void ImageSdkStatic::setParameters(TransformId, const ZorvCoreDecoderParameters&);
template void ImageSdkStatic::setParameters(TransformId, const LookDescriptor&);
template void ImageSdkStatic::setParameters(TransformId, const PixelFormatConverterParameters&);
template std::optional<ZorvRawDecoderParameters> ImageSdkStatic::getParameters() const;
template std::optional<ZorvCoreDecoderParameters> ImageSdkStatic::getParameters() const;
template std::optional<LookDescriptor> ImageSdkStatic::getParameters() const;
template std::optional<PixelFormatConverterParameters> ImageSdkStatic::getParameters() const;
// The template would take any pairing of parameters and constraints; this list fixes which
// constraints belong to which parameters.
template std::string ImageSdkStatic::calcParametersConstraints(const ZorvRawDecoderParameters&,
                                                               ZorvRawDecoderConstraints&);
template std::string ImageSdkStatic::calcParametersConstraints(const ZorvCoreDecoderParameters&,
                                                               ZorvCoreDecoderConstraints&);
template std::string ImageSdkStatic::calcParametersConstraints(const LookDescriptor&,
                                                               LookTransformConstraints&);
template std::string ImageSdkStatic::calcParametersConstraints(const PixelFormatConverterParameters&,
                                                               PixelFormatConverterConstraints&);
// A new constraints type also needs a ConstraintsSlot specialization, or its line here does not
// compile.
template ZorvRawDecoderConstraints ImageSdkStatic::getConstraints() const;
template ZorvCoreDecoderConstraints ImageSdkStatic::getConstraints() const;
template LookTransformConstraints ImageSdkStatic::getConstraints() const;
template PixelFormatConverterConstraints ImageSdkStatic::getConstraints() const;

} // namespace QorLib::Sdk
