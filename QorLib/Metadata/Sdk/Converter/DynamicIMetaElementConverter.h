// Frame capture sets to and from the image SDK's metadata elements, once per frame on the render threads.
//
// Required values that are missing or do not convert fail with ErrorValue (INVALID_VALUE, the SDK's
// text); optional ones are left empty. Stateless: any thread may call it on elements of its own.
#pragma once

#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/FrameCaptureSet.h"

namespace QorLib::Sdk {

class DynamicIMetaElementConverter {
public:
    static MetaElementPtr toIMetaElement(const ZorvRawFrameCaptureSet& set);
    static MetaElementPtr toIMetaElement(const ZorvCoreFrameCaptureSet& set);
    static MetaElementPtr toIMetaElement(const UncompressedFrameCaptureSet& set);
    static MetaElementPtr toIMetaElement(const VideoFrameCaptureSet& set);

    static ZorvRawFrameCaptureSet toZorvRawFrameCaptureSet(const MetaElement& element);
    static ZorvCoreFrameCaptureSet toZorvCoreFrameCaptureSet(const MetaElement& element);
    static UncompressedFrameCaptureSet toUncompressedFrameCaptureSet(const MetaElement& element);
    static VideoFrameCaptureSet toVideoFrameCaptureSet(const MetaElement& element);
};

} // namespace QorLib::Sdk
