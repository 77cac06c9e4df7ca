// The raw decoder's view of its input description and parameters, resolved into decode settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DecoderSetup.h"
#include "ZorvImageSdk/Transform/Pixel/RawDevelop.h"
#include "ZorvImageSdk/Transform/Pixel/RawPacking.h"

namespace ZorvImageSdk::Transform::RawDecoderSetup {

// Noise-reduction texts: "off", "dnz1" (temporal: blends the frames before) and "DNZ-2" (spatial).
enum class NoiseReduction { Off, Temporal, Spatial };

struct RawInput {
    DecoderSetup::PictureGeometry geometry;
    Pixel::RawPacking packing = Pixel::RawPacking::Packed12;
    // Largest photosite value of the coding (also for unpacked words).
    uint16_t maxValue = 4095;
    Pixel::CfaLayout layout = Pixel::CfaLayout::Rggb;
    Pixel::EncodingCurve curve = Pixel::EncodingCurve::Kurv4;
    std::optional<uint32_t> exposureIndex;
    // From the first-generation texture, when the picture has one.
    bool hasTexture = false;
    std::string noiseReductionMode;
    std::optional<float> noiseReductionStrength, sharpness, detail;
};

// Throws Result: MissingMetadata for an absent property, InvalidFormat for a coding, layout or
// curve the decoder does not handle.
RawInput readRawInput(const Metadata::IMetaElement& input);

struct RawParameters {
    DecoderSetup::CommonParameters common;
    std::optional<std::string> debayerMode;
    std::optional<std::array<uint32_t, 3>> finetune;
    std::optional<std::string> noiseReductionMode;
    std::optional<float> noiseReductionStrength, sharpness, detail;
    std::optional<std::string> transferCurve;
    std::optional<std::string> inputBinning;
    std::vector<std::pair<uint32_t, uint32_t>> maskedPixels; // x, y
};

// Throws Result (InvalidArgument) for another element name or a value that does not convert.
RawParameters readRawParameters(const Metadata::IMetaElement& parameters);

struct RawSettings {
    DecoderSetup::CommonSettings common; // crop in unbinned stored coordinates
    unsigned binning = 0;                // 2 x 2 steps: 0, 1 or 2
    bool quad = false;                   // the proxy debayer
    Pixel::EncodingCurve curve = Pixel::EncodingCurve::Kurv4;
    NoiseReduction noiseReduction = NoiseReduction::Off;
    float noiseReductionStrength = 0.5f;
    std::vector<std::pair<uint32_t, uint32_t>> maskedPixels;
};

// Mosaic size after `steps` 2 x 2 binnings, and the crop window in the binned mosaic.
uint32_t binnedMosaicSize(uint32_t size, unsigned steps);
DecoderSetup::Rect binnedCrop(const RawSettings& s);

// A failing result names the parameter that is out of range or not among its entries.
Result resolveRaw(const RawInput& in, const RawParameters& p, RawSettings& out);

SharedPtr<Metadata::Reflect::IMetaDescriptor> rawConstraints(const RawInput& in, const RawParameters& p);

// The description of the decoded picture (rgb float).
SharedPtr<Metadata::IMetaElement> rawOutputDescription(const Metadata::IMetaElement& input,
                                                       const RawInput& in, const RawSettings& s);

} // namespace ZorvImageSdk::Transform::RawDecoderSetup
