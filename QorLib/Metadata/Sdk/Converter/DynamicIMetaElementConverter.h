// Frame capture sets to and from the image SDK's metadata elements, once per frame on the render threads.
//
// Required values that are missing or do not convert fail with ErrorValue (INVALID_VALUE, the SDK's
// text); optional ones are left empty. Stateless: any thread may call it on elements of its own.
#pragma once

#include "Metadata/Sdk/Converter/StaticIMetaElementConverter.h"
#include "Metadata/Sdk/FrameCaptureSet.h"

namespace QorLib::Sdk {

namespace DynamicIMetaElementConverter {

MetaElementPtr toIMetaElement(const ZorvRawFrameCaptureSet& set);
MetaElementPtr toIMetaElement(const ZorvCoreFrameCaptureSet& set);
MetaElementPtr toIMetaElement(const UncompressedFrameCaptureSet& set);
MetaElementPtr toIMetaElement(const VideoFrameCaptureSet& set);

ZorvRawFrameCaptureSet toZorvRawFrameCaptureSet(const MetaElement& element);
ZorvCoreFrameCaptureSet toZorvCoreFrameCaptureSet(const MetaElement& element);
UncompressedFrameCaptureSet toUncompressedFrameCaptureSet(const MetaElement& element);
VideoFrameCaptureSet toVideoFrameCaptureSet(const MetaElement& element);

} // namespace DynamicIMetaElementConverter

} // namespace QorLib::Sdk
