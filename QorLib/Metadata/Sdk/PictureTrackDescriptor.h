// Picture-track descriptors as the image SDK sees a clip's pictures: the common part, the raw,
// compressed-codec, uncompressed and video kinds, and the two texture generations.
// Plain values: no validation, no reference to the SDK.
#pragma once

#include "Metadata/ClipSets.h"
#include "Metadata/ProcessingSets.h"
#include "Utils/PixelFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace QorLib::Sdk {

using Bytes = std::vector<std::uint8_t>;

// Pixel aspect ratio (the lens squeeze) as a fraction.
struct PixelAspectRatio {
    std::int64_t numerator = 1;
    std::int64_t denominator = 1;
    bool operator==(const PixelAspectRatio&) const = default;
};

struct TextureGen1 {
    bool temporalProcessingApplied = false;
    Processing::NoiseReductionMode noiseReductionMode = Processing::NoiseReductionMode::Off;
    std::optional<float> noiseReductionStrength;
    float imageSharpness = 0.0f;
    float imageDetail = 0.0f;
    bool operator==(const TextureGen1&) const = default;
};

struct TextureGen2 {
    bool temporalProcessingApplied = false;
    Bytes textureData;
    bool operator==(const TextureGen2&) const = default;
};

// Index 0 first generation, 1 second generation.
using Texture = std::variant<TextureGen1, TextureGen2>;

// Fields common to every picture track. The geometry fields are set by every maker of a record;
// they start at zero here only so a record is never read uninitialised.
struct GenericPictureTrackDescriptor {
    std::uint32_t storedWidth = 0;
    std::uint32_t storedHeight = 0;
    std::uint32_t sampledXOffset = 0;
    std::uint32_t sampledYOffset = 0;
    std::uint32_t sampledWidth = 0;
    std::uint32_t sampledHeight = 0;
    std::uint32_t displayXOffset = 0;
    std::uint32_t displayYOffset = 0;
    std::uint32_t displayWidth = 0;
    std::uint32_t displayHeight = 0;
    std::uint32_t clipStartFrameNumber = 0;
    Processing::ColorSpace colorSpace;
    std::optional<std::uint32_t> maxSampleValue;
    std::optional<std::uint32_t> exposureIndex;
    std::optional<std::uint8_t> flip;
    std::optional<std::uint8_t> flop;
    Bytes unitCalibrationData;
    PixelAspectRatio pixelAspectRatio;
    std::string sensorName;
    // JSON name of the image-processing generation ("ImageProcessingGen2").
    std::string imageProcessingModel;
    bool operator==(const GenericPictureTrackDescriptor&) const = default;
};

// The specific descriptors derive from the common part, which comes first; converters pass that
// part on its own as a GenericPictureTrackDescriptor. Their own imageProcessingModel hides the
// common one on purpose: the SDK element carries one property of that name and both are kept.
struct ZorvRawPictureTrackDescriptor : GenericPictureTrackDescriptor {
    std::string imageProcessingModel;
    Texture texture;
    std::string colorFilterArrayLayout;
    std::string colorimetricDataSet;
    std::string pictureEssenceCoding;
    std::string minimumRequiredImageProcessingVersion;
    std::optional<std::string> bitPackingType;
    std::optional<std::vector<Bytes>> tbccForwardDataSets;
    std::optional<std::vector<std::uint16_t>> tbccForwardFilterMap;
    std::optional<std::vector<Bytes>> imageProcessingModelParametersDataArray;
    bool operator==(const ZorvRawPictureTrackDescriptor&) const = default;
};

struct ZorvCorePictureTrackDescriptor : GenericPictureTrackDescriptor {
    std::string imageProcessingModel;
    std::string colorimetricDataSet;
    std::string minimumRequiredImageProcessingVersion;
    std::optional<std::vector<Bytes>> tbccForwardDataSets;
    std::optional<std::vector<std::uint16_t>> tbccForwardFilterMap;
    std::vector<Bytes> imageProcessingModelParametersDataArray;
    std::uint32_t baseImageStoredWidth = 0;
    std::uint32_t baseImageStoredHeight = 0;
    std::uint32_t baseImageSampledXOffset = 0;
    std::uint32_t baseImageSampledYOffset = 0;
    std::uint32_t baseImageSampledWidth = 0;
    std::uint32_t baseImageSampledHeight = 0;
    TextureGen2 textureGen2;
    bool operator==(const ZorvCorePictureTrackDescriptor&) const = default;
};

// The render chain's output, or an input that is neither raw, compressed-codec nor video.
struct UncompressedPictureTrackDescriptor : GenericPictureTrackDescriptor {
    PixelFormat pixelFormat = PixelFormat::None;
    std::optional<std::string> imageProcessingModel;
    std::optional<Texture> texture;
    std::optional<std::string> colorimetricDataSet;
    std::optional<std::string> videoRenderingVersion;
    std::optional<Processing::ColorSpace> sourceColorSpace;
    bool operator==(const UncompressedPictureTrackDescriptor&) const = default;
};

struct VideoPictureTrackDescriptor : GenericPictureTrackDescriptor {
    Clip::VideoCodec videoCodec = Clip::VideoCodec::ProRes422;
    bool operator==(const VideoPictureTrackDescriptor&) const = default;
};

} // namespace QorLib::Sdk
