// Frame capture sets: the per-frame values the image SDK needs, one record per kind of picture.
#pragma once

#include <cstdint>
#include <optional>

namespace QorLib::Sdk {

struct ZorvRawFrameCaptureSet {
    std::uint32_t exposureIndex = 0;
    std::uint16_t ndFilterIndex = 0;
    std::uint32_t colorTemperature = 0;
    float tint = 0.0f;
    bool operator==(const ZorvRawFrameCaptureSet&) const = default;
};

// Same fields as the raw set; only the element name differs.
struct ZorvCoreFrameCaptureSet {
    std::uint32_t exposureIndex = 0;
    std::uint16_t ndFilterIndex = 0;
    std::uint32_t colorTemperature = 0;
    float tint = 0.0f;
    bool operator==(const ZorvCoreFrameCaptureSet&) const = default;
};

// What a rendered sample reports; pitch is the output image's row pitch.
struct UncompressedFrameCaptureSet {
    std::uint32_t exposureIndex = 0;
    std::optional<std::uint16_t> ndFilterIndex;
    std::optional<std::uint32_t> colorTemperature;
    std::optional<float> tint;
    std::uint32_t pitch = 0;
    bool operator==(const UncompressedFrameCaptureSet&) const = default;
};

struct VideoFrameCaptureSet {
    std::uint32_t exposureIndex = 0;
    std::optional<std::uint16_t> ndFilterIndex;
    std::optional<std::uint32_t> colorTemperature;
    std::optional<float> tint;
    bool operator==(const VideoFrameCaptureSet&) const = default;
};

} // namespace QorLib::Sdk
