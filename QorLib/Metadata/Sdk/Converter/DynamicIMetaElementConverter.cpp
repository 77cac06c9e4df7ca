// Frame capture sets to and from metadata elements.
#include "Metadata/Sdk/Converter/DynamicIMetaElementConverter.h"

#include "Metadata/Sdk/Converter/PropertyAccess.h"
#include "Metadata/Sdk/Keys.h"
#include "Metadata/Sdk/SdkError.h"

#include <ZorvImageSdk/Metadata/Structural.h>

#include <cstdint>

namespace QorLib::Sdk {

namespace {

namespace Meta = ZorvImageSdk::Metadata;
namespace P = ZorvImageSdk::Metadata::Structural::Properties;
namespace E = ZorvImageSdk::Metadata::Structural::Elements;
using namespace ElementAccess;

// The raw and compressed-codec sets share their fields and differ only in the element name.
template <class Set> MetaElementPtr fullSetElement(const Set& captureSet, const char* elementName) {
    // The four fields are plain values and are all written, zeros included, because readFullSet
    // requires every one of them. A field added here needs its counterpart there.
    MetaElementPtr element = Meta::makeMetaElement(elementName);
    set(*element, P::exposureIndex(), captureSet.exposureIndex);
    set(*element, P::ndFilterIndex(), captureSet.ndFilterIndex);
    set(*element, P::colorTemperature(), captureSet.colorTemperature);
    set(*element, P::tint(), captureSet.tint);
    return element;
}

// callSdk sits inside the template, so the public methods that use it need no wrapper of their
// own. The set is returned only when all four reads succeed; a failure never hands out a
// half-filled one.
template <class Set> Set readFullSet(const MetaElement& element) {
    return callSdk([&] {
        Set set;
        set.exposureIndex = required<std::uint32_t>(element, P::exposureIndex());
        set.ndFilterIndex = required<std::uint16_t>(element, P::ndFilterIndex());
        set.colorTemperature = required<std::uint32_t>(element, P::colorTemperature());
        set.tint = required<float>(element, P::tint());
        return set;
    });
}

// Shared by the uncompressed and video sets, where these three fields may be empty. A tint of 0 is
// set and therefore written; an empty tint leaves no property.
template <class Set> void setOptionals(MetaElement& element, const Set& set) {
    setIfPresent(element, P::ndFilterIndex(), set.ndFilterIndex);
    setIfPresent(element, P::colorTemperature(), set.colorTemperature);
    setIfPresent(element, P::tint(), set.tint);
}

// The counterpart of setOptionals. A value that is missing or does not convert raises no error, so
// the reader cannot tell these two cases apart.
template <class Set> void readOptionals(const MetaElement& element, Set& set) {
    optional(element, P::ndFilterIndex(), set.ndFilterIndex);
    optional(element, P::colorTemperature(), set.colorTemperature);
    optional(element, P::tint(), set.tint);
}

} // namespace

// The element name is the only thing that tells a raw set from a core one, as the fields are the
// same.
MetaElementPtr DynamicIMetaElementConverter::toIMetaElement(const ZorvRawFrameCaptureSet& set) {
    return fullSetElement(set, E::zorvRawFrameCaptureSet());
}

MetaElementPtr DynamicIMetaElementConverter::toIMetaElement(const ZorvCoreFrameCaptureSet& set) {
    return fullSetElement(set, E::zorvCoreFrameCaptureSet());
}

// Exposure index and pitch are always written because the reader requires them; the rest goes
// through setOptionals.
MetaElementPtr DynamicIMetaElementConverter::toIMetaElement(const UncompressedFrameCaptureSet& captureSet) {
    MetaElementPtr element = Meta::makeMetaElement(E::uncompressedFrameCaptureSet());
    set(*element, P::exposureIndex(), captureSet.exposureIndex);
    set(*element, P::pitch(), captureSet.pitch);
    setOptionals(*element, captureSet);
    return element;
}

MetaElementPtr DynamicIMetaElementConverter::toIMetaElement(const VideoFrameCaptureSet& captureSet) {
    // This name comes from QorElements, while the other sets take theirs from the SDK's structural
    // names.
    MetaElementPtr element = Meta::makeMetaElement(QorElements::videoFrameCaptureSet());
    set(*element, P::exposureIndex(), captureSet.exposureIndex);
    setOptionals(*element, captureSet);
    return element;
}

// The element's own name is not checked: a core set element would be read just as well, so the
// caller must pick the method that fits.
ZorvRawFrameCaptureSet DynamicIMetaElementConverter::toZorvRawFrameCaptureSet(const MetaElement& element) {
    return readFullSet<ZorvRawFrameCaptureSet>(element);
}

ZorvCoreFrameCaptureSet DynamicIMetaElementConverter::toZorvCoreFrameCaptureSet(const MetaElement& element) {
    return readFullSet<ZorvCoreFrameCaptureSet>(element);
}

UncompressedFrameCaptureSet
DynamicIMetaElementConverter::toUncompressedFrameCaptureSet(const MetaElement& element) {
    return callSdk([&] {
        UncompressedFrameCaptureSet set;
        set.exposureIndex = required<std::uint32_t>(element, P::exposureIndex());
        set.pitch = required<std::uint32_t>(element, P::pitch());
        // Stays inside callSdk with the required reads, so the set is complete before it is
        // returned.
        readOptionals(element, set);
        return set;
    });
}

// Only the exposure index is required. An element holding nothing else gives a set whose three
// optional fields are empty.
VideoFrameCaptureSet DynamicIMetaElementConverter::toVideoFrameCaptureSet(const MetaElement& element) {
    return callSdk([&] {
        VideoFrameCaptureSet set;
        set.exposureIndex = required<std::uint32_t>(element, P::exposureIndex());
        readOptionals(element, set);
        return set;
    });
}

} // namespace QorLib::Sdk
