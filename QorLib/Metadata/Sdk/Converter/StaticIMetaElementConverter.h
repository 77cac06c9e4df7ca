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
#include "Metadata/Sdk/PictureTrackDescriptor.h"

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
};

} // namespace QorLib::Sdk
