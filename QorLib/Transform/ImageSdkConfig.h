// Per-clip configuration of the transform chain: which SDK transforms a clip needs, its default
// look, and the decoder parameters, look and output pixel format the front end asks for.
#pragma once

#include "Metadata/CameraMetadata.h"
#include "Metadata/Sdk/DecoderConstraints.h"
#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Metadata/Sdk/LookTransformConstraints.h"
#include "Metadata/Sdk/PixelFormatConverterParameters.h"
#include "Result.h"
#include "Transform/ChainFactories.h"
#include "Transform/ImageSdkStatic.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QorLib::Sdk {

// The chain works in rgb/float/interleaved: a decoder delivering anything else gets a converter
// behind it. Every change reconfigures the chain (ImageSdkStatic).
//
// All operations but lock, unlock and parametersFromXml expect the caller to hold the lock; the
// render facade and the render chain's read thread share one configuration. Failures are ErrorValue.
class ImageSdkConfig {
public:
    explicit ImageSdkConfig(TransformFactoryMaker makeFactory = makeChainFactory);
    ~ImageSdkConfig();
    ImageSdkConfig(const ImageSdkConfig&) = delete;
    ImageSdkConfig& operator=(const ImageSdkConfig&) = delete;

    // Chooses the slots for the clip's codec and takes its embedded look (or a plain conversion
    // from its Kurv3 or Kurv4 encoding to Rec.709) as the default look.
    void configure(const StaticMetadata& metadata);
    void clear();
    bool isConfigured() const;
    bool isValid() const;
    Result status() const;

    // Absent flip and flop take the decoder's defaults. When the new parameters change the
    // decoder's output so that the look no longer fits, a plain conversion look is moved to the
    // new source colour space, and any other look is dropped.
    void setDecoderParameters(const DecoderParameters& parameters);
    std::unique_ptr<DecoderParameters> getDefaultDecoderParameters() const;
    // The reason the parameters do not fit as a whole, or empty; never throws.
    std::string calcZorvRawConstraints(const ZorvRawDecoderParameters& parameters,
                                       ZorvRawDecoderConstraints& constraints);
    std::string calcZorvCoreConstraints(const ZorvCoreDecoderParameters& parameters,
                                        ZorvCoreDecoderConstraints& constraints);

    void setLookDescriptor(const LookDescriptor& look);
    std::optional<LookDescriptor> getLookDescriptor() const;
    bool hasLookDescriptor() const;
    void clearLookDescriptor();
    LookDescriptor getDefaultLookDescriptor() const;
    // Whether the look fits this clip, with its constraints; the chain keeps the look it had.
    bool calcLookConstraints(const LookDescriptor& look, LookTransformConstraints& constraints);

    // The float working formats need no output converter; any other format gets one.
    void setOutputPixelFormatParameters(const PixelFormatConverterParameters& parameters);
    // The converter's formats with the format the chain delivers without it appended as default.
    PixelFormatConverterConstraints getOutputPixelFormatConstraints() const;
    // Writes the chain's output picture description into the metadata.
    void getOutputDescriptor(StaticMetadata& metadata) const;

    void reportConfiguration() const;
    std::vector<TransformAbstractionPtr> createSdkAbstracts();

    void lock();
    void unlock();

    // Decoder parameters from the SDK's XML form, raw first, then compressed-codec.
    static std::unique_ptr<DecoderParameters> parametersFromXml(std::string_view xml);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace QorLib::Sdk
