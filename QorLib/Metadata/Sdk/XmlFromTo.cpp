// Records to and from the image SDK's XML, through their element trees.
#include "Metadata/Sdk/XmlFromTo.h"

#include "Metadata/Sdk/Converter/DynamicIMetaElementConverter.h"
#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Result.h"

#include <ZorvImageSdk/Look/Names.h>
#include <ZorvImageSdk/Metadata/Structural.h>
#include <ZorvImageSdk/Metadata/Xml.h>
#include <ZorvImageSdk/Transform/Names.h>

#include <cstring>

namespace QorLib::Sdk {

namespace {

namespace Structural = ZorvImageSdk::Metadata::Structural::Elements;
using Static = StaticIMetaElementConverter;
using Dynamic = DynamicIMetaElementConverter;

template <typename T, typename ToElement> std::string toXmlWith(const T& record, ToElement toElement) {
    ZorvImageSdk::Types::StringWrapper text;
    {
        const MetaElementPtr root = toElement(record);
        text = ZorvImageSdk::Metadata::to_xml(root, false);
    }
    if (text.size() == 0)
        QORLIB_THROW(ErrorCode::UNKNOWN_ERROR, "to_xml failed");
    return std::string(text.data(), text.size());
}

// The element converters read whatever element they are given, and every field of a decoder's
// parameters is optional: without the root check any parsable text would read as any record, and
// the parameters of a compressed-codec decoder would come back as raw ones with their fields lost.
template <typename T, typename FromElement>
T fromXmlWith(std::string_view xml, const char* rootName, FromElement fromElement) {
    MetaElementPtr root;
    const ZorvImageSdk::Result result = ZorvImageSdk::Metadata::from_xml(xml.data(), xml.size(), root);
    if (!result)
        throw ErrorValue(ErrorCode::UNKNOWN_ERROR, result.msg(), __FILE__, __LINE__);
    if (std::strcmp(root->name(), rootName) != 0)
        QORLIB_THROW(ErrorCode::INVALID_VALUE,
                     "XML holds element '" << root->name() << "' where '" << rootName << "' is expected.");
    return fromElement(*root);
}

} // namespace

#define QORLIB_SDK_XML(T, ROOT, TO_ELEMENT, FROM_ELEMENT)                                                    \
    template <> std::string toXml<T>(const T& record) {                                                      \
        return toXmlWith(record, [](const T& r) { return TO_ELEMENT(r); });                                  \
    }                                                                                                        \
    template <> T fromXml<T>(std::string_view xml) {                                                         \
        return fromXmlWith<T>(xml, ROOT, [](const MetaElement& e) { return FROM_ELEMENT(e); });              \
    }

QORLIB_SDK_XML(ZorvRawPictureTrackDescriptor, Structural::zorvRawPictureTrackDescriptor(),
               Static::toIMetaElement, Static::toZorvRawPictureTrackDescriptor)
QORLIB_SDK_XML(ZorvCorePictureTrackDescriptor, Structural::zorvCorePictureTrackDescriptor(),
               Static::toIMetaElement, Static::toZorvCorePictureTrackDescriptor)
QORLIB_SDK_XML(UncompressedPictureTrackDescriptor, Structural::uncompressedPictureTrackDescriptor(),
               Static::toIMetaElement, Static::toUncompressedPictureTrackDescriptor)
QORLIB_SDK_XML(ZorvRawDecoderParameters,
               ZorvImageSdk::Transform::ZorvRawDecoder::Elements::zorvRawDecoderParameters(),
               Static::toIMetaElement, Static::toZorvRawDecoderParameters)
QORLIB_SDK_XML(ZorvCoreDecoderParameters,
               ZorvImageSdk::Transform::ZorvCoreDecoder::Elements::zorvCoreDecoderParameters(),
               Static::toIMetaElement, Static::toZorvCoreDecoderParameters)
QORLIB_SDK_XML(LookDescriptor, ZorvImageSdk::Look::Elements::lookDescriptor(), Static::toIMetaElement,
               Static::toLookDescriptor)
QORLIB_SDK_XML(PixelFormatConverterParameters,
               ZorvImageSdk::Transform::PixelFormatConverter::Elements::pixelFormatConverterParameters(),
               Static::toIMetaElement, Static::toPixelFormatConverterParameters)
QORLIB_SDK_XML(ZorvRawFrameCaptureSet, Structural::zorvRawFrameCaptureSet(), Dynamic::toIMetaElement,
               Dynamic::toZorvRawFrameCaptureSet)
QORLIB_SDK_XML(ZorvCoreFrameCaptureSet, Structural::zorvCoreFrameCaptureSet(), Dynamic::toIMetaElement,
               Dynamic::toZorvCoreFrameCaptureSet)
QORLIB_SDK_XML(UncompressedFrameCaptureSet, Structural::uncompressedFrameCaptureSet(),
               Dynamic::toIMetaElement, Dynamic::toUncompressedFrameCaptureSet)

#undef QORLIB_SDK_XML

} // namespace QorLib::Sdk
