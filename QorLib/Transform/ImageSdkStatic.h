// The transform chain's factories in seven fixed slots: the clip's picture description passed from
// slot to slot, parameters applied, read and tried, and the configured chain handed out as SDK
// transform abstractions.
#pragma once

#include "Metadata/Sdk/DecoderConstraints.h"
#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Metadata/Sdk/LookTransformConstraints.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"
#include "Metadata/Sdk/PixelFormatConverterParameters.h"
#include "Result.h"
#include "Transform/ChainFactories.h"
#include "Transform/TransformId.h"

#include <ZorvImageSdk/SharedPtr.h>
#include <ZorvImageSdk/Transform/TransformAbstraction.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QorLib::Sdk {

using TransformAbstractionPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Transform::ITransformAbstraction>;

// Every change (input metadata, slots, parameters) configures the whole chain again from slot 0:
// each filled slot gets the previous slot's output capability 0 as its input. A factory that
// rejects the combination leaves a mismatch status instead of an exception; the chain then stays
// usable but refuses its output description and abstractions until a later change fits again.
//
// Parameter types and their slots: ZorvRawDecoderParameters 1, ZorvCoreDecoderParameters 2,
// LookDescriptor 5, PixelFormatConverterParameters 4 and 6 (read and tried on 6, the output converter).
//
// Failures are ErrorValue; not thread-safe (the chain configuration's lock guards it).
class ImageSdkStatic {
public:
    explicit ImageSdkStatic(TransformFactoryMaker makeFactory = makeChainFactory);
    ~ImageSdkStatic();
    ImageSdkStatic(const ImageSdkStatic&) = delete;
    ImageSdkStatic& operator=(const ImageSdkStatic&) = delete;

    // The clip's picture as the first slot's input; reconfigures.
    void setInputMetadata(const ZorvRawPictureTrackDescriptor& descriptor);
    void setInputMetadata(const ZorvCorePictureTrackDescriptor& descriptor);
    void setInputMetadata(const UncompressedPictureTrackDescriptor& descriptor);
    void setInputMetadata(const VideoPictureTrackDescriptor& descriptor);

    // Fills an empty slot with a new factory and reconfigures when asked; a filled slot is left
    // exactly as it is, parameters included, and nothing is reconfigured.
    void addTransform(TransformId id, bool reconfigure);
    void removeTransform(TransformId id);
    bool hasTransform(TransformId id) const;

    // P is one of the four parameter types; the slot must accept it and be filled. Reconfigures.
    template <typename P> void setParameters(TransformId id, const P& parameters);
    // What the type's slot holds; empty when its factory holds no parameters.
    template <typename P> std::optional<P> getParameters() const;
    // Tries the parameters on the type's slot and fills their constraints; the text is empty when
    // the factory accepts them as a whole, else its reason. The factory keeps its own parameters
    // whatever happens, and the chain is not reconfigured.
    template <typename P, typename C>
    std::string calcParametersConstraints(const P& parameters, C& constraints);
    // The constraints the type's slot reports for its current input and parameters.
    template <typename C> C getConstraints() const;

    // False with no slot filled or after a mismatch.
    bool isValid() const;
    // True for an empty slot; else whether its factory reports success.
    bool isValid(TransformId id) const;

    // The last slot's output; INVALID_STATE while the chain is not valid.
    const UncompressedPictureTrackDescriptor& getOutputDescriptor() const;
    // One slot's output capability 0 as a picture description.
    UncompressedPictureTrackDescriptor getOutputDescriptor(TransformId id) const;

    // Input metadata, parameters and final capability to the log at info level.
    void reportConfiguration() const;
    // One abstraction per filled slot, in processing order.
    std::vector<TransformAbstractionPtr> createSdkAbstracts();

    Result status() const;
    // Empties every slot and the input metadata; the status is success again.
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace QorLib::Sdk
