// Dynamic metadata to frame capture sets and back.
#include "Metadata/Sdk/DynamicSdkConverter.h"

#include <cstdint>

namespace QorLib::Sdk::DynamicSdkConverter {

namespace {

// The SDK takes every value: a capture set the frame lacks gives its empty record's.
template <class Set> void fill(const DynamicMetadata& m, Set& set) {
    set.exposureIndex = static_cast<std::uint32_t>(orEmpty(m.sensorState).exposureIndex);
    set.ndFilterIndex = static_cast<std::uint16_t>(orEmpty(m.filter).ndFilterIndex);
    set.colorTemperature = static_cast<std::uint32_t>(orEmpty(m.whiteBalance).colorTemperature);
    set.tint = static_cast<float>(orEmpty(m.whiteBalance).whiteBalanceTint);
}

} // namespace

ZorvRawFrameCaptureSet toZorvRawFrameCaptureSet(const DynamicMetadata& m) {
    ZorvRawFrameCaptureSet set;
    fill(m, set);
    return set;
}

ZorvCoreFrameCaptureSet toZorvCoreFrameCaptureSet(const DynamicMetadata& m) {
    ZorvCoreFrameCaptureSet set;
    fill(m, set);
    return set;
}

UncompressedFrameCaptureSet toUncompressedFrameCaptureSet(const DynamicMetadata& m) {
    UncompressedFrameCaptureSet set;
    fill(m, set);
    set.pitch = static_cast<std::uint32_t>(m.pitch);
    return set;
}

VideoFrameCaptureSet toVideoFrameCaptureSet(const DynamicMetadata& m) {
    VideoFrameCaptureSet set;
    fill(m, set);
    return set;
}

void toDynamicMetadata(const UncompressedFrameCaptureSet& set, DynamicMetadata& m) {
    addEmptyCaptureSets(m); // the SDK's capture set describes every frame it renders
    m.sensorState->exposureIndex = set.exposureIndex;
    m.pitch = set.pitch;
    if (set.ndFilterIndex)
        m.filter->ndFilterIndex = *set.ndFilterIndex;
    if (set.colorTemperature)
        m.whiteBalance->colorTemperature = *set.colorTemperature;
    if (set.tint)
        m.whiteBalance->whiteBalanceTint = *set.tint;
    m.checksumDynamic.reset();
}

} // namespace QorLib::Sdk::DynamicSdkConverter
