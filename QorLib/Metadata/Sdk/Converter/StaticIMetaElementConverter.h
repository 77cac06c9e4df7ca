// Picture-track descriptors to and from the image SDK's metadata-element trees, and the colour-space,
// texture and common-part elements that the decoder-parameter and look converters reuse.
//
// Readers take the listed properties and children from whatever element they are given (its own
// name is not checked). A required property that is missing or does not convert, a missing colour
// space, a raw element without texture and an enum text without a value fail with ErrorValue
// (INVALID_VALUE; the SDK's own message where the SDK found the fault): the SDK's Result never
// leaves these functions, so callers' handlers for standard exceptions see every failure.
// Writers make a new tree owned by the caller; optional fields are written only when they hold a value.
#pragma once

#include "Metadata/ProcessingSets.h"
#include "Metadata/Sdk/DecoderParameters.h"
#include "Metadata/Sdk/LookDescriptor.h"
#include "Metadata/Sdk/PictureTrackDescriptor.h"
#include "Metadata/Sdk/PixelFormatConverterParameters.h"

#include <ZorvImageSdk/Metadata/MetaElement.h>
#include <ZorvImageSdk/SharedPtr.h>

namespace QorLib::Sdk {

using MetaElement = ZorvImageSdk::Metadata::IMetaElement;
using MetaElementPtr = ZorvImageSdk::SharedPtr<ZorvImageSdk::Metadata::IMetaElement>;

class StaticIMetaElementConverter {
public:
    static ZorvRawPictureTrackDescriptor toZorvRawPictureTrackDescriptor(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const ZorvRawPictureTrackDescriptor& descriptor);

    static ZorvCorePictureTrackDescriptor toZorvCorePictureTrackDescriptor(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const ZorvCorePictureTrackDescriptor& descriptor);

    static UncompressedPictureTrackDescriptor
    toUncompressedPictureTrackDescriptor(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const UncompressedPictureTrackDescriptor& descriptor);

    static VideoPictureTrackDescriptor toVideoPictureTrackDescriptor(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const VideoPictureTrackDescriptor& descriptor);

    // Building blocks shared with the decoder-parameter and look converters.

    // The three colour-space texts (primaries, white point, transfer curve), all required.
    static Processing::ColorSpace toColorSpace(const MetaElement& element);
    // A colour-space element under the name the caller gives (colorSpace, sourceColorSpace, ...).
    static MetaElementPtr toIMetaElement(const Processing::ColorSpace& colorSpace, const char* elementName);

    static TextureGen1 toTextureGen1(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const TextureGen1& texture);
    static TextureGen2 toTextureGen2(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const TextureGen2& texture);

    // The common part: read into out (other fields of out are left alone), written onto element.
    static void toGenericPictureDescriptor(const MetaElement& element, GenericPictureTrackDescriptor& out);
    static void toIMetaElementGeneric(const GenericPictureTrackDescriptor& descriptor, MetaElement& element);

    // Decoder and pixel-format converter parameters (DecoderParametersElementConverter.cpp).
    // lensSqueezeOverride and fitAspectMode have no element: they are neither written nor read.
    static ZorvRawDecoderParameters toZorvRawDecoderParameters(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const ZorvRawDecoderParameters& parameters);
    static ZorvCoreDecoderParameters toZorvCoreDecoderParameters(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const ZorvCoreDecoderParameters& parameters);
    // A missing targetPixelFormat fails in the pixel-format text conversion (INVALID_VALUE).
    static PixelFormatConverterParameters toPixelFormatConverterParameters(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const PixelFormatConverterParameters& parameters);
    // The part both decoders share: read into out (fields not found keep their value), written onto element.
    static void toDecoderParameters(const MetaElement& element, DecoderParameters& out);
    static void decoderParametersToIMetaElement(const DecoderParameters& parameters,
                                                const MetaElementPtr& element);
    static InputCrop toInputCrop(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const InputCrop& crop);
    static OutputScaling toOutputScaling(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const OutputScaling& scaling);
    static Debayer toDebayer(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const Debayer& debayer);
    static Dbq5SwParams toDbq5SwParams(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const Dbq5SwParams& params);
    static TextureGen1Override toTextureGen1Override(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const TextureGen1Override& override);
    // The coordinate element holds yPos before xPos.
    static PixelCoordinate toPixelCoordinate(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const PixelCoordinate& pixel);
    static UserPixelMask toUserPixelMask(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const UserPixelMask& mask);

    // Looks (LookElementConverter.cpp). The operator list keeps its order both ways; lookFilename
    // has no element. An operator element of an unknown name, a short CDL or matrix list and a
    // missing required child fail with INVALID_VALUE.
    static LookDescriptor toLookDescriptor(const MetaElement& element);
    static MetaElementPtr toIMetaElement(const LookDescriptor& look);
};

} // namespace QorLib::Sdk
